// Board pictures (".kif" contents, scenario resources): the header and
// pixels are split, written back to the same bytes, and converted into
// every display format. (The display format is the program's own setting,
// checked where it is read, so it is not taken from the input.)
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "orvix/render/board_image.h"
#include "orvix/render/image_format.h"
#include "orvix/render/pixel_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    const std::span<const uint8_t> bytes(data, size);
    BoardImage image;
    if (!ParseBoardImage(bytes, image)) return 0;
    const std::vector<uint8_t> again = SerializeBoardImage(image);
    if (again.size() > size || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    PixelBuffer source;
    // A header may claim a source of up to the pixel buffer's limit (512 MiB),
    // which is made and zeroed whatever the data hold; the unit tests cover
    // that limit, and here it would only make the fuzzer slow.
    const uint64_t claimed = uint64_t(image.header.width) * image.header.height *
                             BoardImageFrameCount(image.header.timing) * 4;
    if (claimed > (uint64_t(1) << 20)) return 0;
    for (uint16_t display : kImageFormatsInListOrder) (void)ConvertBoardImage(source, image.header, image.pixels, display);
    return 0;
}
