/*
 * Prepares a card for a board in one pass: it sizes the data files from the capacity, formats,
 * reads the file system back, checks the room and fills the files in turn. A failing step returns
 * at once with its code and reason, so later steps can build on the earlier ones. The text
 * functions word the question and the outcome.
 */
#include "orvix/compiler/sd_format.h"

#include "orvix/compiler/compile_strings.h"
#include "platform/reasons.h"
#include "platform/resources.h"

namespace orvix {

uint32_t SdFormatBlocks(uint64_t totalBytes) {
    // The shift drops the fraction of a MiB: 512.9 MiB counts as 512 and gets the small files, 513
    // MiB the large ones.
    return (totalBytes >> 20) <= 512 ? kSdSmallCardBlocks : kSdLargeCardBlocks;
}

std::vector<SdCardFile> SdFormatFiles(uint32_t blocks) {
    return {{"ksdh.inf", kSdHeaderBlocks}, {"ksd0.ksd", blocks}, {"ksd1.ksd", blocks}};
}

SdFormatResult FormatSdCard(ICardMedium& card, const std::string& driveName, const SdFormatCallbacks& cb) {
    auto status = [&](const std::string& s) {
        if (cb.status) cb.status(s);
    };
    const uint32_t blocks = SdFormatBlocks(card.TotalBytes());
    status(FillText(TableText(IDS_SD_FORMAT_DRIVE, "Drive : %s => Formatting..."), {driveName}));
    SdFormatResult r;
    if (!card.FormatFat32(r.why)) return {SdFormatCode::FormatFailed, r.why};
    const std::string type = card.FileSystem();
    if (type != "FAT32") return {SdFormatCode::NotFat32, ReasonText(Reason::CardNotFat32, {type})};

    const std::vector<SdCardFile> files = SdFormatFiles(blocks);
    uint64_t need = 0;
    for (const SdCardFile& f : files) need += uint64_t(f.blocks) * 512;
    // Read after the format, when the old contents no longer take room. A small card needs (8 + 2
    // x 327680) x 512 = 335548416 bytes.
    const uint64_t free = card.FreeBytes();
    if (free < need)
        return {SdFormatCode::NoRoom, ReasonText(Reason::CardTooSmall, {free, need})};
    uint64_t position = 0;
    for (const SdCardFile& f : files) {
        status(FillText(TableText(IDS_SD_FORMAT_CREATE, "Create %s"), {f.name}));
        const uint64_t base = position;
        // FillFile counts bytes within one file, the callback blocks over all three: on a small
        // card ksd1.ksd starts at 8 + 327680 = 327688.
        auto progress = [&](uint64_t done) { return !cb.progress || cb.progress(base + done / 512); };
        std::string why;
        // A false return without a reason is taken as a cancel, one with a reason as a failed
        // write.
        if (!card.FillFile(f.name, uint64_t(f.blocks) * 512, 0xFF, progress, why))
            return {why.empty() ? SdFormatCode::Cancelled : SdFormatCode::WriteFailed, why.empty() ? why : f.name + ": " + why};
        position += f.blocks;
    }
    status(TableText(IDS_SD_FORMAT_DONE, "Completed Format"));
    return r;
}

std::string SdFormatSuccessText() { return TableText(IDS_SD_FORMAT_SUCCESS, "Successed to format SD card. "); }

std::string SdFormatFailureText() { return TableText(IDS_SD_FORMAT_FAILURE, "Failed to format SD card. "); }

std::string SdFormatFailureMessage(const SdFormatResult& result) {
    std::string text = SdFormatFailureText();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!result.why.empty()) text += "\n" + result.why;
    return text;
}

std::string SdFormatQuestion(ICardMedium& card) {
    std::string text = LoadResString(IDS_SD_FORMAT_ASK);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, card.Describe());
    return text;
}

} // namespace orvix
