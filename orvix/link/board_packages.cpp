/*
 * Maps a controller's model code to the names of its update files, tells whether a file on disk is
 * newer than what the board runs, checks files and sends their bytes. For a send, UpdateModeFor
 * picks the mode from the link kind, LoadPackage or LoadProgramFile reads and checks the whole
 * file, and SendPackageData passes the resulting bytes to the board. The loaders fill `data` only
 * on success, so a refused file leaves the caller's buffer as it was. The name functions share one
 * model table, and the transfer works through the flags of the frame's protocol object.
 */
#include "board_packages.h"

#include "link_frame.h"
#include "platform/file_io.h"
#include "platform/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace orvix {

// Fields are little-endian: the date in bytes 4 to 7, the version in 12 and 13; bytes 8 to 11 are
// not read. Bytes 96 00 (hex) at offset 12 give version 150. A span that is too short leaves the
// fields unchanged.
bool PackageHeader::Decode(std::span<const uint8_t> b) {
    if (b.size() < kSize) return false;
    std::memcpy(magic.data(), b.data(), 4);
    // The top byte is made unsigned before the shift, because 0x80 or more shifted by 24 does not
    // fit a signed int.
    buildDate = static_cast<int32_t>(b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24));
    version = static_cast<int16_t>(b[12] | (b[13] << 8));
    return true;
}

namespace {

using Range = std::pair<uint32_t, uint32_t>;

// The controllers that have an OS package (ranges inclusive).
constexpr Range kOsModels[] = {
    {0xA002, 0xA003}, {0xA007, 0xA007}, {0xA00A, 0xA00A}, {0xA00C, 0xA00C}, {0xA00E, 0xA00F}, {0xA014, 0xA014},
    {0xA018, 0xA018}, {0xA01A, 0xA01A}, {0xA022, 0xA022}, {0xA026, 0xA026}, {0xA028, 0xA028}, {0xA02D, 0xA02E},
    {0xA030, 0xA030}, {0xA034, 0xA034}, {0xA038, 0xA039}, {0xA03B, 0xA03B}, {0xA03D, 0xA040}, {0xA04A, 0xA04B},
    {0xA04E, 0xA051}, {0xA059, 0xA059}, {0xA05E, 0xA060}, {0xA063, 0xA063}, {0xA144, 0xA144}, {0xA149, 0xA14A},
    {0xA201, 0xA202}, {0xA249, 0xA249}, {0xA24C, 0xA24C}, {0xA264, 0xA264}, {0xD10A, 0xD10A}, {0xD10C, 0xD10C},
    {0xD114, 0xD114}, {0xD11C, 0xD11C}, {0xD205, 0xD206}, {0xDA00, 0xDA00}, {0xDA02, 0xDA04}, {0xDA11, 0xDA11},
    {0xDB01, 0xDB04}, {0xDB08, 0xDB0B}, {0xDB0D, 0xDB12}, {0xDB14, 0xDB15}, {0xDB17, 0xDB18}, {0xDB1A, 0xDB1A},
    {0xDB1D, 0xDB1D}, {0xDB22, 0xDB23}, {0xDB25, 0xDB26}, {0xDB29, 0xDB2C}, {0xDB31, 0xDB31}, {0xDB34, 0xDB37},
    {0xDB39, 0xDB3A}, {0xDB3C, 0xDB3E}, {0xDB40, 0xDB42}, {0xDC02, 0xDC02}, {0xDC10, 0xDC10}, {0xDC42, 0xDC42},
    {0xDC53, 0xDC53}, {0xDC5A, 0xDC5A}, {0xDC5C, 0xDC5E}, {0xDC60, 0xDC60}, {0xDC63, 0xDC63}, {0xDC6C, 0xDC6D},
    {0xDCC1, 0xDCC1}, {0xDF02, 0xDF02}, {0xDF0B, 0xDF0B}, {0xDF2C, 0xDF2C}, {0xDF61, 0xDF61}, {0xE205, 0xE205},
    {0xE208, 0xE208}, {0xE218, 0xE218}, {0xE21A, 0xE21C}, {0xE220, 0xE220}, {0xE225, 0xE225}, {0xE229, 0xE22A},
    {0xE22C, 0xE22D}, {0xE22F, 0xE22F}, {0xE231, 0xE232}, {0xE236, 0xE236}, {0xE23E, 0xE23F}, {0xE269, 0xE269},
    {0xE285, 0xE285}, {0xE289, 0xE28A},
};

// Both ends of a range count: 0xA03E lies in {0xA03D, 0xA040}, while 0xA03C falls between two
// entries and has no package. AppFamily and FontGroup depend on this table too, through
// HasAppPackage.
bool HasOsPackage(uint32_t m) {
    return std::any_of(std::begin(kOsModels), std::end(kOsModels),
                       [m](const Range& r) { return m >= r.first && m <= r.second; });
}
// 0xDC05 is the one model with an application package but no OS package.
bool HasAppPackage(uint32_t m) { return HasOsPackage(m) || m == 0xDC05; }
bool In(uint32_t m, std::initializer_list<uint32_t> list) { return std::find(list.begin(), list.end(), m) != list.end(); }

// The result is an index into kNames of GetAppPackageName, so the numbers and that array must
// change together. Models without a package leave first with 0, which lets the later tests use
// wide masks: an unlisted 0xDC99 never reaches the 0xDC00 test.
int AppFamily(uint32_t m) {
    if (!HasAppPackage(m)) return 0;
    if (m >= 0xA002 && m <= 0xA144 && !In(m, {0xA149, 0xA14A})) return 1;
    if (In(m, {0xA149, 0xA201, 0xA202, 0xA249, 0xA24C})) return 2;
    if (In(m, {0xA14A, 0xA264})) return 3;
    if ((m & 0xFF00) == 0xD100) return 4;
    if ((m & 0xFF00) == 0xD200) return 5;
    if ((m & 0xFF00) == 0xDA00) return 6;
    // Must come before the 0xDB00 test, which would also match this model and give it the general
    // DB package.
    if (m == 0xDB2A) return 8;
    if ((m & 0xFF00) == 0xDB00) return 7;
    if ((m & 0xFF00) == 0xDC00) return 9;
    if ((m & 0xFF00) == 0xDF00) return 10;
    if ((m & 0xFF00) == 0xE200) return 11;
    return 0;
}

// An index into kNames of GetFontPackageName. Families can share a font: 0xD1xx and 0xDFxx both
// give group 3, 0xDAxx and 0xDBxx both give group 5.
int FontGroup(uint32_t m) {
    if (!HasAppPackage(m)) return 0;
    // Tested before the 0xA000 mask, which covers these two models as well.
    if (In(m, {0xA038, 0xA039})) return 2;
    if ((m & 0xF000) == 0xA000) return 1;
    if ((m & 0xFF00) == 0xD100 || (m & 0xFF00) == 0xDF00) return 3;
    if ((m & 0xFF00) == 0xD200) return 4;
    if ((m & 0xFF00) == 0xDA00 || (m & 0xFF00) == 0xDB00) return 5;
    if ((m & 0xFF00) == 0xDC00) return 6;
    if ((m & 0xFF00) == 0xE200) return 7;
    return 0;
}

// Does no bounds check: the caller must hold at least `at` + 4 bytes.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

// Reads at most `limit` bytes more than needed to tell a file is too large.
bool ReadLimited(const std::string& path, std::vector<uint8_t>& out, bool& tooLarge) {
    tooLarge = false;
    std::FILE* f = OpenRegularFileStream(path);
    if (!f) return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.insert(out.end(), buf, buf + n);
        // Tested after each buffer, so `out` can pass the limit by at most one buffer of 64 KB; a
        // file of exactly kMaxPackageBytes is still accepted. Stopping here is not a read error,
        // so the function returns true and callers must test `tooLarge` as well.
        if (out.size() > kMaxPackageBytes) {
            tooLarge = true;
            break;
        }
    }
    // The error state has to be read before fclose ends the stream.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace

std::string GetAppPackageName(const DeviceInfo& d) {
    static const char* const kNames[] = {"", "AppA0.kpp", "AppA2.kpp", "AppA3.kpp", "AppD1.kpp", "AppD2.kpp", "AppDA.kpp",
                                         "AppDB.kpp", "AppDB2A.kpp", "AppDC.kpp", "AppDF.kpp", "AppE2.kpp"};
    return kNames[AppFamily(d.modelCode)];
}

std::string GetOsPackageName(const DeviceInfo& d) {
    if (!HasOsPackage(d.modelCode)) return "";
    // Model 0xA249 therefore gives "OsA201.kpp", and 0xA002 gives "OsA002.kpp".
    const uint32_t code = d.modelCode == 0xA249 ? 0xA201 : d.modelCode;  // one OS for both
    char buf[32];
    std::snprintf(buf, sizeof buf, "Os%04X.kpp", static_cast<unsigned>(code));
    return buf;
}

std::string GetFontPackageName(const DeviceInfo& d) {
    static const char* const kNames[] = {"", "FontA0.kpk", "FontA038.kpk", "FontD1.kpk", "FontD2.kpk",
                                         "FontDB.kpk", "FontDC.kpk", "FontE2.kpk"};
    return kNames[FontGroup(d.modelCode)];
}

bool IsPackageNewer(int which, const std::string& path, const DeviceInfo& d, const FontInfo& font,
                    PackageHeader* headerOut, uint32_t* fontVersionOut) {
    // A 0xD205 board with an OS below 153 gets false for all three kinds; 0xDC02 and 0xDC10 get it
    // for application and OS only, so their fonts are still compared.
    const bool oldD205 = d.modelCode == 0xD205 && d.osVersion < 153;
    if (which == PACKAGE_FONT) {
        if (oldD205) return false;
    } else if (d.modelCode == 0xDC02 || d.modelCode == 0xDC10 || oldD205) {
        return false;
    }
    std::vector<uint8_t> head;
    std::FILE* f = OpenRegularFileStream(path);
    if (!f) return false;
    head.resize(PackageHeader::kSize);
    const size_t n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    // Returns before either output is written, so the caller's values stay as they were.
    if (n < PackageHeader::kSize) return false;
    if (which == PACKAGE_FONT) {
        const uint32_t v = static_cast<uint32_t>(I32At(head, 12));
        if (fontVersionOut) *fontVersionOut = v;
        // The lowest bit is ignored on both sides: 101 against a board's 100 is not newer, 102
        // against 101 is.
        return (v & ~1u) > (font.fontVersion & ~1u);
    }
    PackageHeader h;
    h.Decode(head);
    // Handed out before the magic is tested, so a caller can receive a header even when the answer
    // is false.
    if (headerOut) *headerOut = h;
    const char* want = which == PACKAGE_APP ? "QTAP" : "QTOS";
    if (std::memcmp(h.magic.data(), want, 4) != 0) return false;
    const int32_t boardDate = static_cast<int32_t>(which == PACKAGE_APP ? d.appDate : d.osDate);
    const int16_t boardVersion = which == PACKAGE_APP ? d.appVersion : d.osVersion;
    // Either one is enough: a package with an older date but version 151 is newer than a board at
    // 150.
    return h.buildDate > boardDate || h.version > boardVersion;
}

std::string PackageProblemText(PackageProblem p) {
    switch (p) {
    case PackageProblem::None: return "";
    case PackageProblem::Unreadable: return LoadResString(IDS_PACKAGE_UNREADABLE);
    case PackageProblem::TooShort: return LoadResString(IDS_PACKAGE_TOO_SHORT);
    case PackageProblem::TooLarge: return LoadResString(IDS_PACKAGE_TOO_LARGE);
    case PackageProblem::WrongMagic: return LoadResString(IDS_PACKAGE_WRONG_MAGIC);
    case PackageProblem::OtherModel: return LoadResString(IDS_PACKAGE_OTHER_MODEL);
    }
    return "";
}

// Takes the file by value so that the header can be cut off in place and the rest moved out
// without a second copy.
PackageProblem CheckPackage(std::vector<uint8_t> file, int which, int mode, std::vector<uint8_t>& data) {
    if (file.size() > kMaxPackageBytes) return PackageProblem::TooLarge;
    if (file.size() < PackageHeader::kSize) return PackageProblem::TooShort;
    // Font files and network files are not tested for a magic; only their size is checked.
    if (which != PACKAGE_FONT && mode != UPDATE_NETWORK) {
        const char* want = which == PACKAGE_APP ? "QTAP" : "QTOS";
        if (std::memcmp(file.data(), want, 4) != 0) return PackageProblem::WrongMagic;
    }
    // A header alone would leave nothing to send. With 1016 bytes, the erase below leaves 1000.
    if (mode == UPDATE_SERIAL_PACKAGE && file.size() == PackageHeader::kSize) return PackageProblem::TooShort;
    if (mode == UPDATE_SERIAL_PACKAGE) file.erase(file.begin(), file.begin() + PackageHeader::kSize);
    data = std::move(file);
    return PackageProblem::None;
}

PackageProblem LoadPackage(const std::string& path, int which, int mode, std::vector<uint8_t>& data) {
    bool tooLarge = false;
    std::vector<uint8_t> file;
    if (!ReadLimited(path, file, tooLarge)) return PackageProblem::Unreadable;
    if (tooLarge) return PackageProblem::TooLarge;
    return CheckPackage(std::move(file), which, mode, data);
}

PackageProblem LoadProgramFile(const std::string& path, const DeviceInfo& d, std::vector<uint8_t>& data) {
    bool tooLarge = false;
    std::vector<uint8_t> file;
    if (!ReadLimited(path, file, tooLarge)) return PackageProblem::Unreadable;
    if (tooLarge) return PackageProblem::TooLarge;
    // Also guarantees the three bytes that `starts` compares without a length check of its own.
    if (file.size() < PackageHeader::kSize) return PackageProblem::TooShort;
    const bool dc = (d.modelCode & 0xFF00) == 0xDC00;
    auto starts = [&](const std::array<uint8_t, 3>& m) { return std::equal(m.begin(), m.end(), file.begin()); };
    // The magic of the other family gives OtherModel, so the user learns that the file is real but
    // made for another controller. On success the magic stays in the data.
    if (!starts(dc ? PROGRAM_FILE_MAGIC_DC : PROGRAM_FILE_MAGIC))
        return starts(dc ? PROGRAM_FILE_MAGIC : PROGRAM_FILE_MAGIC_DC) ? PackageProblem::OtherModel
                                                                        : PackageProblem::WrongMagic;
    data = std::move(file);
    return PackageProblem::None;
}

std::string NetworkPackagePath(const std::string& fontFolder, const std::string& packagePath) {
    const size_t slash = packagePath.find_last_of("/\\");
    std::string title = slash == std::string::npos ? packagePath : packagePath.substr(slash + 1);
    // Searched in the title only, so a dot in a folder name cannot cut the path. "/p/AppA0.kpp"
    // with folder "/fonts" gives "/fonts/AppA0.kpk".
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos) title.resize(dot);
    std::string folder = fontFolder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + title + ".kpk";
}

int SendPackageData(CLinkFrame& frame, const std::vector<uint8_t>& data, const TransferProgress& progress,
                    bool* recoveryExhausted, const BlockSenderPolicy& policy, int* targetResult) {
    CBoardProtocol& p = frame.m_protocol;
    if (recoveryExhausted) *recoveryExhausted = false;
    int result = TARGET_CONFIRMED;
    // Runs on every return, after the return expression has set `result`, so each exit only
    // assigns `result` and names its step. A Cancel that arrives after a confirmed end does not
    // change the result.
    struct Clear {
        CBoardProtocol& p;
        int& result;
        int* out;
        ~Clear() {
            p.m_bExchangeActive = false;
            // A Cancel ended the wait that failed: not the board's silence.
            if (out) *out = result != TARGET_CONFIRMED && p.m_bCancelRequested ? TARGET_CANCELLED : result;
        }
    } clear{p, result, targetResult};
    // A board that does not take the download's start has not answered it
    // (or answered it garbled, or its line went away), as for every command
    // packet.
    auto unanswered = [&] { return NoValidReplyResult(frame); };
    p.SetBusy(true);
    // The network path does not use `policy`, and `recoveryExhausted` stays false on it.
    if (p.m_nLinkKind == LINK_NETWORK) {
        if (const int sent = p.NetSendData(progress, data, 11); sent != SEND_OK) {
            result = TargetResultOfSend(frame, sent);
            return PKG_NETWORK;
        }
        // The board restarts its connection after a package.
        frame.OpenLink(0, 0);
        return PKG_OK;
    }
    // The comma stores the target's result first and then returns the step code.
    if (!p.PrepareTransfer()) return result = unanswered(), PKG_PREPARE;
    if (!p.BeginTransfer(static_cast<uint32_t>(data.size()))) return result = unanswered(), PKG_HEADER;
    const int sent = p.SendBlocks(data, policy, progress);
    if (sent != SEND_OK) {
        if (recoveryExhausted) *recoveryExhausted = sent == SEND_STILL_MISSING;
        result = TargetResultOfSend(frame, sent);
        return PKG_DATA;
    }
    const int end = p.EndTransfer();
    result = TargetResultAfterLoss(frame, TargetResultOfEnd(end));
    // Three outcomes are kept apart: stored is PKG_OK, a link that cannot confirm is
    // PKG_UNCONFIRMED, and any other end is PKG_END.
    if (end == END_UNCONFIRMED) return PKG_UNCONFIRMED;
    return end == END_STORED ? PKG_OK : PKG_END;
}

// The link kind decides first: over the network a font is UPDATE_NETWORK too.
int UpdateModeFor(const CBoardProtocol& p, int which) {
    if (p.m_nLinkKind == LINK_NETWORK) return UPDATE_NETWORK;
    return which == PACKAGE_FONT ? UPDATE_SERIAL_WHOLE : UPDATE_SERIAL_PACKAGE;
}

uint64_t TransferRate(uint64_t bytes, uint64_t elapsedMs) {
    if (elapsedMs == 0) return 0;
    // Splitting off the remainder avoids computing bytes * 1000, which could overflow for huge
    // counts. 2500 bytes in 400 ms give 6 * 1000 + 100 * 1000 / 400 = 6250.
    return bytes / elapsedMs * 1000 + (bytes % elapsedMs) * 1000 / elapsedMs;
}

} // namespace orvix
