// The sample pictures of the effect preview, carried inside the program:
// "IDR_JPG_SAMPLE" and "IDR_JPG_TORVANE" (JPEG files).
#pragma once

#include <cstdint>
#include <span>

namespace orvix {

// The bytes of the named sample; empty for an unknown name.
std::span<const uint8_t> FindPreviewSample(const char* name);

}  // namespace orvix
