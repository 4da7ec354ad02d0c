// The SD-card format: the card formatted FAT32 and given the three files a
// board expects, each filled with 0xFF: "ksdh.inf" (8 blocks of 512 bytes)
// and "ksd0.ksd", "ksd1.ksd" (160 MiB each on a card of at most 512 MiB,
// 320 MiB on a larger one). Success only when the formatter reported it,
// the volume reads back as FAT32, it has room for the files and every
// write went through. Headless: the format dialog and orvix-compile ask
// first and show the outcome.
#pragma once

#include "platform/card_media.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvix {

inline constexpr uint32_t kSdSmallCardBlocks = 327680;  // 160 MiB
inline constexpr uint32_t kSdLargeCardBlocks = 655360;  // 320 MiB
inline constexpr uint32_t kSdHeaderBlocks = 8;
// The outcome of a format as the person reads it, in the interface
// language.
std::string SdFormatSuccessText();
std::string SdFormatFailureText();

// Blocks of each of the two large files for a card of this many bytes.
uint32_t SdFormatBlocks(uint64_t totalBytes);

struct SdCardFile {
    std::string name;
    uint32_t blocks = 0;
};
std::vector<SdCardFile> SdFormatFiles(uint32_t blocks);

enum class SdFormatCode { Ok, FormatFailed, NotFat32, NoRoom, WriteFailed, Cancelled };

struct SdFormatResult {
    SdFormatCode code = SdFormatCode::Ok;
    std::string why;
};

struct SdFormatCallbacks {
    // The status line ("Drive : %s => Formatting...", "Create %s", ...).
    std::function<void(const std::string&)> status;
    // Position in blocks of 0 .. 2 x blocks + 9; false cancels.
    std::function<bool(uint64_t position)> progress;
};

SdFormatResult FormatSdCard(ICardMedium& card, const std::string& driveName, const SdFormatCallbacks& callbacks = {});

// The failure box's text: the failure and, on the next line, why (the card,
// the program that formats it, the file that could not be made).
std::string SdFormatFailureMessage(const SdFormatResult& result);

// The drive, its label and size, in the question asked before a format.
std::string SdFormatQuestion(ICardMedium& card);

} // namespace orvix
