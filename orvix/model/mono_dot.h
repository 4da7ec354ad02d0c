// The one-bit board picture (ImageFormat Mono): a dot is lit when the top
// bit of any channel of its colour is set. The board data compile, the
// simulation and every preview light their dots by this one rule, so what
// a preview or the simulated board shows is what the board data hold.
#pragma once

#include <cstdint>

namespace orvix {

constexpr bool MonoDotLit(uint8_t r, uint8_t g, uint8_t b) { return ((r | g | b) & 0x80) != 0; }

} // namespace orvix
