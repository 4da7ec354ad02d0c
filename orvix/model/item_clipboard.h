// The editor's own clipboard format, "CBF_ORVIX": one block of typed item
// records that Cut, Copy and Paste move between scenarios (also between two
// running programs). Pictures, movies and RTF files travel as their paths.
//
// Block, little-endian: u32 magic "OC01", u32 record count, u32 bytes used
// (header included), u32 0; then the records, each u16 "CH", u16 item type,
// u32 record length (header included) and the item's fields by type. A
// clipboard string is the string's bytes and zeros up to (length + 4)
// rounded down to a multiple of 4. The fixed blocks are those of the
// scenario file, written by the same codecs.
#pragma once

#include "scenario_item.h"

#include <cstdint>
#include <span>
#include <vector>

namespace orvix {

inline constexpr uint32_t CLIPBOARD_MAGIC = 0x3130434F;  // "OC01"
inline constexpr uint16_t CLIPBOARD_RECORD_TAG = 0x4843;  // "CH"
inline constexpr size_t kClipboardHeaderBytes = 16;
inline constexpr size_t kClipboardRecordHeaderBytes = 8;
inline constexpr const char* kClipboardFormatName = "CBF_ORVIX";

// Whether items of this type can go to the clipboard (every type but the
// character line).
bool HasClipboardForm(uint16_t type);

// The block of the items at `indexes`, in that order. The encoding stops at
// an index outside `items` or an item without a clipboard form; the records
// before it stay. `encoded` (optional) receives the indexes that made it
// into the block. The block is as large as its content.
std::vector<uint8_t> EncodeItemsToClipboard(const std::vector<ScenarioItem>& items, const std::vector<int>& indexes,
                                            std::vector<int>* encoded = nullptr);

// Whether `data` starts a clipboard block (the magic word is there).
bool IsClipboardBlock(std::span<const uint8_t> data);

struct ClipboardPaste {
    std::vector<ScenarioItem> items;  // the records decoded, in order
    // False when a record was refused (wrong tag, a length outside the data,
    // fields that do not fill their record exactly, a string whose padding
    // does not end with a zero, an unknown type); the items before it are
    // kept.
    bool complete = true;
};

// Decodes a block read from the clipboard. Nothing is read outside `data`
// nor outside a record's own length; a bad record ends the decoding.
ClipboardPaste DecodeClipboardBlock(std::span<const uint8_t> data);

} // namespace orvix
