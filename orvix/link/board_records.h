// The records a board reports and accepts, with explicit little-endian
// codecs. Fields the program does not interpret ("kept") are carried byte
// for byte so a read, edit and write round trip returns them unchanged.
//
// BoardSettings holds the board's password: never log it or put it in a
// message; no text form of the record is provided for that reason.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvix {

struct DeviceInfo {
    static constexpr size_t kSize = 32;
    uint32_t osDate = 0;
    uint32_t appDate = 0;
    uint32_t ramSize = 0;
    uint32_t romSize = 0;
    uint32_t machineNumber = 0;
    uint32_t modelCode = 0;
    int16_t osVersion = 0;
    int16_t appVersion = 0;
    uint8_t maxColumns = 0;
    uint8_t maxRows = 0;
    uint8_t capabilities = 0;
    uint8_t variant = 0;

    std::vector<uint8_t> Encode() const;
    // false (record untouched) unless `bytes` holds exactly kSize bytes.
    bool Decode(std::span<const uint8_t> bytes);
    // Older boards report no storage and no no-accident function.
    void Complete();
    bool operator==(const DeviceInfo&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.osDate, v.appDate, v.ramSize, v.romSize, v.machineNumber, v.modelCode, v.osVersion, v.appVersion,
           v.maxColumns, v.maxRows, v.capabilities, v.variant);
    }
};

struct BoardSettings {
    static constexpr size_t kSize = 116;
    int16_t width = 0;
    int16_t height = 0;
    uint16_t openTime = 0;
    uint16_t closeTime = 0;
    uint16_t imageFormat = 0;
    uint8_t moduleType = 0;
    uint8_t colourBits = 0;
    uint8_t kept12 = 0;
    uint8_t brightness = 0;
    uint8_t openCloseOn = 0;
    uint8_t soundOn = 0;
    uint8_t passwordOn = 0;
    uint8_t remoteOn = 0;
    std::array<uint8_t, 2> kept18{};
    std::array<uint8_t, 16> password{};  // zero-terminated text
    uint32_t baudRate = 0;
    uint8_t runMode = 0;
    uint8_t videoSignalDiff = 0;
    std::array<uint8_t, 2> kept42{};
    uint16_t moduleZeroPoint = 0;
    uint16_t moduleContrast = 0;
    uint16_t moduleGamma = 0;
    uint16_t moduleIntensity = 0;
    std::array<uint8_t, 4> kept52{};
    uint16_t videoBrightness = 0;
    uint16_t videoContrast = 0;
    uint16_t videoSaturation = 0;
    uint16_t videoHue = 0;
    uint8_t videoInput = 0;
    uint8_t videoScale = 0;
    std::array<uint8_t, 2> kept66{};
    uint16_t moduleRed = 0;
    uint16_t moduleGreen = 0;
    uint16_t moduleBlue = 0;
    uint16_t moduleExtra = 0;
    uint16_t videoLeft = 0;
    uint16_t videoTop = 0;
    uint16_t videoRight = 0;
    uint16_t videoBottom = 0;
    std::array<uint8_t, 5> kept84{};
    int8_t blockLimit = 0;
    int16_t blockWidth = 0;
    int16_t blockHeight = 0;
    int16_t blockCountX = 0;
    int16_t blockCountY = 0;
    std::array<uint8_t, 10> kept98{};
    uint8_t modem56k = 0;
    uint8_t norFlash = 0;
    uint8_t bootDelay = 0;
    std::array<uint8_t, 5> kept111{};

    std::vector<uint8_t> Encode() const;
    bool Decode(std::span<const uint8_t> bytes);  // exactly kSize bytes
    std::string PasswordText() const;
    void SetPasswordText(const std::string& text);  // at most 8 characters are kept
    bool operator==(const BoardSettings&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.width, v.height, v.openTime, v.closeTime, v.imageFormat);
        io(v.moduleType, v.colourBits, v.kept12, v.brightness, v.openCloseOn, v.soundOn, v.passwordOn, v.remoteOn);
        io(v.kept18, v.password, v.baudRate, v.runMode, v.videoSignalDiff, v.kept42);
        io(v.moduleZeroPoint, v.moduleContrast, v.moduleGamma, v.moduleIntensity, v.kept52);
        io(v.videoBrightness, v.videoContrast, v.videoSaturation, v.videoHue, v.videoInput, v.videoScale, v.kept66);
        io(v.moduleRed, v.moduleGreen, v.moduleBlue, v.moduleExtra);
        io(v.videoLeft, v.videoTop, v.videoRight, v.videoBottom, v.kept84);
        io(v.blockLimit, v.blockWidth, v.blockHeight, v.blockCountX, v.blockCountY, v.kept98);
        io(v.modem56k, v.norFlash, v.bootDelay, v.kept111);
    }
};

struct SpecialInfo {
    static constexpr size_t kSize = 32;
    uint16_t kind = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t cellCount = 0;
    uint8_t noAccidentBoard = 0;
    std::array<uint8_t, 5> kept9{};
    int16_t appType = 0;
    std::array<uint8_t, 16> kept16{};

    std::vector<uint8_t> Encode() const;
    bool Decode(std::span<const uint8_t> bytes);  // exactly kSize bytes
    bool operator==(const SpecialInfo&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.kind, v.width, v.height, v.cellCount, v.noAccidentBoard, v.kept9, v.appType, v.kept16);
    }
};

struct FontInfo {
    static constexpr size_t kSize = 16;
    uint32_t fontVersion = 0;
    std::array<uint32_t, 3> reserved{};

    std::vector<uint8_t> Encode() const;
    bool Decode(std::span<const uint8_t> bytes);
    bool operator==(const FontInfo&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.fontVersion, v.reserved);
    }
};

struct NoAccidentRecord {
    static constexpr size_t kSize = 48;
    int32_t targetLow = 0, targetHigh = 0;
    int32_t achievedLow = 0, achievedHigh = 0;
    int32_t incrementLow = 0, incrementHigh = 0;
    uint32_t expectedDate = 0;
    uint32_t startDate = 0;
    uint32_t unit = 0;
    uint32_t updateDate = 0;
    uint32_t reserved40 = 0;
    uint32_t reserved44 = 0;

    std::vector<uint8_t> Encode() const;
    bool Decode(std::span<const uint8_t> bytes);
    // Target 240000 hours, achieved 0, increase 24, dates `today` (yymmdd).
    static NoAccidentRecord Defaults(uint32_t today);
    bool operator==(const NoAccidentRecord&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.targetLow, v.targetHigh, v.achievedLow, v.achievedHigh, v.incrementLow, v.incrementHigh);
        io(v.expectedDate, v.startDate, v.unit, v.updateDate, v.reserved40, v.reserved44);
    }
};

struct DepartmentRecord {
    static constexpr size_t kSize = 64;
    std::array<uint8_t, 32> name{};  // zero-terminated text
    int32_t target = 0;
    int32_t achieved = 0;
    int32_t increment = 0;
    int32_t expectedDate = 0;
    int32_t startDate = 0;
    int32_t unit = 0;
    int32_t updateDate = 0;
    std::array<uint8_t, 4> kept60{};

    std::vector<uint8_t> Encode() const;
    bool Decode(std::span<const uint8_t> bytes);
    // A name without a zero byte in its 32 bytes is cut to 31.
    void TerminateName() { if (std::find(name.begin(), name.end(), 0) == name.end()) name[31] = 0; }
    bool operator==(const DepartmentRecord&) const = default;
    template <class Io, class Self>
    static constexpr void Fields(Io& io, Self& v) {
        io(v.name, v.target, v.achieved, v.increment, v.expectedDate, v.startDate, v.unit, v.updateDate, v.kept60);
    }
};

inline constexpr size_t kDepartmentCount = 32;
inline constexpr size_t kBoardDepartmentCount = 20;
using DepartmentTable = std::array<DepartmentRecord, kDepartmentCount>;
DepartmentTable DefaultDepartmentTable(uint32_t today);
std::vector<uint8_t> EncodeDepartmentTable(const DepartmentTable& table);
bool DecodeDepartmentTable(std::span<const uint8_t> bytes, DepartmentTable& table);  // 2048 bytes

// The length of a BoardSettings reply on a serial link.
bool IsDcModel(uint32_t modelCode);
size_t BoardSettingsSerialLength(int16_t appVersion, uint32_t modelCode);

// A settings reply of `bytes.size()` bytes (36, 40, 76 or 116) read over
// the serial link: the bytes become the start of the record, the rest comes
// from the defaults, then the completion rules for the board's version and
// model run. The result replaces `out`.
BoardSettings SettingsFromSerialReply(std::span<const uint8_t> bytes, int16_t appVersion, uint32_t modelCode);
// A full 116-byte network reply with the network completion rules.
BoardSettings SettingsFromNetReply(std::span<const uint8_t> bytes, int16_t appVersion);
// Block layout defaults when blockLimit reads below 1 (every read).
void CompleteBlockLayout(BoardSettings& s);

// A SpecialInfo reply of 16 or 32 bytes; the missing tail reads as zero.
SpecialInfo SpecialInfoFromReply(std::span<const uint8_t> bytes);

// BCD time packing of open and close times.
uint16_t PackBcdTime(int hour, int minute);
void UnpackBcdTime(uint16_t packed, int& hour, int& minute);

} // namespace orvix
