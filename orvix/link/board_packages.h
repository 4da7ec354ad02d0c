// The board's software packages: application and OS packages (".kpp",
// a 16-byte header "QTAP"/"QTOS"), font packages (".kpk", version at 12),
// the program files of the transfer dialog (three magic bytes), which
// package belongs to which controller, whether one is newer than what the
// board runs, and the transfer of one to a board. A file is checked whole
// before anything goes to the board; only the board's confirmed end is
// success.
#pragma once

#include "board_records.h"
#include "board_protocol.h"
#include "for_each_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

enum PackageKind : int { PACKAGE_APP = 0, PACKAGE_OS = 1, PACKAGE_FONT = 2 };

// How a package goes to the board.
enum UpdateMode : int {
    UPDATE_SERIAL_PACKAGE = 0,  // application or OS over a serial kind: without its header
    UPDATE_SERIAL_WHOLE = 1,    // font over a serial kind: the whole file
    UPDATE_NETWORK = 2,         // any package over the network: the ".kpk" of the font folder
};

struct PackageHeader {
    static constexpr size_t kSize = 16;
    std::array<char, 4> magic{};
    int32_t buildDate = 0;  // yymmdd
    int16_t version = 0;    // hundredths
    bool Decode(std::span<const uint8_t> bytes);  // at least kSize bytes
};

inline constexpr std::array<uint8_t, 3> PROGRAM_FILE_MAGIC = {0x15, 0x94, 0x8D};
inline constexpr std::array<uint8_t, 3> PROGRAM_FILE_MAGIC_DC = {0x14, 0xA3, 0xDC};
// Larger files are no package of any board.
inline constexpr size_t kMaxPackageBytes = 32u << 20;

// Package file names (no folder) by controller model; "" for a model that
// has none.
std::string GetAppPackageName(const DeviceInfo& device);
std::string GetOsPackageName(const DeviceInfo& device);
std::string GetFontPackageName(const DeviceInfo& device);

// Whether the package at `path` is newer than what the board runs; the
// header read (application, OS) or the font version is left in `header` /
// `fontVersion`. A file that cannot be read is never newer.
bool IsPackageNewer(int which, const std::string& path, const DeviceInfo& device, const FontInfo& font,
                    PackageHeader* header = nullptr, uint32_t* fontVersion = nullptr);

// Texts of a refused package and of one a one-way link cannot confirm.
inline constexpr unsigned IDS_PACKAGE_UNREADABLE = 61780;
inline constexpr unsigned IDS_PACKAGE_TOO_SHORT = 61781;
inline constexpr unsigned IDS_PACKAGE_TOO_LARGE = 61782;
inline constexpr unsigned IDS_PACKAGE_WRONG_MAGIC = 61783;
inline constexpr unsigned IDS_PACKAGE_OTHER_MODEL = 61784;
inline constexpr unsigned IDS_PACKAGE_UNCONFIRMED = 61785;

// Why a file is refused before sending.
enum class PackageProblem {
    None,
    Unreadable,   // missing or cannot be read
    TooShort,     // under 16 bytes (or empty)
    TooLarge,
    WrongMagic,   // not a package of this kind
    OtherModel,   // a program file made for another controller family
};
std::string PackageProblemText(PackageProblem problem);

// Reads and checks a package for `mode` (`which` says application, OS or
// font); `data` holds the bytes to send on success.
PackageProblem LoadPackage(const std::string& path, int which, int mode, std::vector<uint8_t>& data);
// The same checks over bytes already read.
PackageProblem CheckPackage(std::vector<uint8_t> file, int which, int mode, std::vector<uint8_t>& data);
// Reads and checks a program file for the transfer dialog against the
// board's model.
PackageProblem LoadProgramFile(const std::string& path, const DeviceInfo& device, std::vector<uint8_t>& data);

// The file of a network update: the package's title with ".kpk" in the
// font package folder.
std::string NetworkPackagePath(const std::string& fontFolder, const std::string& packagePath);

// Steps of a package transfer that failed (the update dialog's codes).
enum PackageStep : int {
    PKG_OK = 0,
    PKG_FILE = 1,      // refused before sending
    PKG_PREPARE = 2,
    PKG_HEADER = 3,
    PKG_DATA = 4,
    PKG_END = 5,       // no confirmed end (no reply, or refused)
    PKG_NETWORK = 6,   // the network transfer failed
    // Sent over a one-way link: no end reply can confirm it, so it is not
    // reported as done.
    PKG_UNCONFIRMED = 7,
};

// Sends the bytes of a checked package to the current target: download
// header, blocks, end on the serial kinds; the network transfer (and the
// link opened again) otherwise. Clears the exchange-active flag on every
// exit. `recoveryExhausted` tells a sender that ran out of recovery rounds.
// The update window sends with the from-offset policy (one try per block);
// the program transfer window passes the file sender's. `targetResult`
// gets what the board made of it as a TargetResult (refused, silent, the
// line lost, confirmed or sent without a confirmation).
int SendPackageData(CLinkFrame& frame, const std::vector<uint8_t>& data, const TransferProgress& progress,
                    bool* recoveryExhausted = nullptr, const BlockSenderPolicy& policy = BlockSenderPolicy::From(0),
                    int* targetResult = nullptr);

// How a package goes to the board over the link kind of `protocol`.
int UpdateModeFor(const CBoardProtocol& protocol, int which);

// Bytes per second, in 64 bits; 0 for no elapsed time.
uint64_t TransferRate(uint64_t bytes, uint64_t elapsedMs);

} // namespace orvix
