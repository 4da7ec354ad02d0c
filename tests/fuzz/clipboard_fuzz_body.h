// What the clipboard fuzzer and the corpus replay do with one input: decode
// it as a clipboard block, copy what was decoded again and check that the
// second block decodes to the same items. Returns the number of items kept.
#pragma once

#include "orvix/model/item_clipboard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace orvix {

inline int FuzzClipboardInput(const uint8_t* data, size_t size) {
    const ClipboardPaste first = DecodeClipboardBlock(std::span<const uint8_t>(data, size));
    std::vector<int> all;
    for (size_t i = 0; i < first.items.size(); ++i) all.push_back(static_cast<int>(i));
    const std::vector<uint8_t> again = EncodeItemsToClipboard(first.items, all);
    const ClipboardPaste second = DecodeClipboardBlock(again);
    if (!second.complete || second.items != first.items) std::abort();
    return static_cast<int>(first.items.size());
}

}  // namespace orvix
