// libFuzzer target over the rich-text reader and layout: any bytes, from a
// file or the clipboard, give a result code and never a crash or a hang.
// Seeds: tests/fuzz/corpus/rtf_renderer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvix/render/rtf_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvix::CRtfRenderer renderer;
    const int loaded = renderer.Load(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)loaded;
    renderer.SetMinWidth(size > 0 ? data[0] : 0);
    renderer.SetTopOffset(size > 1 ? int(int8_t(data[1])) : 0);
    renderer.SetCharWidthPercent(size > 2 ? data[2] : 0);
    renderer.Render();
    renderer.GetText();
    return 0;
}
