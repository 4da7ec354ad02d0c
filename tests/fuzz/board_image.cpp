// Board pictures (".kif" contents, scenario resources): the header and
// pixels are split, written back to the same bytes, and converted into
// every display format, plus one display code no board has.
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
    // A header may claim a source of up to the pixel buffer's limit (512 MiB);
    // such a picture is converted into one format only, so one input stays
    // well inside a second.
    const uint64_t claimed = uint64_t(image.header.width) * image.header.height *
                             BoardImageFrameCount(image.header.timing) * 4;
    if (claimed > (uint64_t(32) << 20)) {
        (void)ConvertBoardImage(source, image.header, image.pixels, kImageFormatsInListOrder[size % IMAGE_FORMAT_COUNT]);
        return 0;
    }
    for (uint16_t display : kImageFormatsInListOrder) (void)ConvertBoardImage(source, image.header, image.pixels, display);
    (void)ConvertBoardImage(source, image.header, image.pixels, 0x7777);
    return 0;
}
