#include "board_records.h"

#include "platform/byte_io.h"

#include <ctime>

namespace orvix {

namespace {
template <size_t N>
void Put(ByteWriter& w, const std::array<uint8_t, N>& a) { w.bytes(a.data(), N); }
template <size_t N>
void Get(ByteReader& r, std::array<uint8_t, N>& a) { r.bytes(a.data(), N); }
} // namespace

// DeviceInfo --------------------------------------------------------------

std::vector<uint8_t> DeviceInfo::Encode() const {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u32(osDate); w.u32(appDate); w.u32(ramSize); w.u32(romSize);
    w.u32(machineNumber); w.u32(modelCode);
    w.s16(osVersion); w.s16(appVersion);
    w.u8(maxColumns); w.u8(maxRows); w.u8(capabilities); w.u8(variant);
    return out;
}

bool DeviceInfo::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSize) return false;
    ByteReader r(bytes);
    DeviceInfo d;
    d.osDate = r.u32(); d.appDate = r.u32(); d.ramSize = r.u32(); d.romSize = r.u32();
    d.machineNumber = r.u32(); d.modelCode = r.u32();
    d.osVersion = r.s16(); d.appVersion = r.s16();
    d.maxColumns = r.u8(); d.maxRows = r.u8(); d.capabilities = r.u8(); d.variant = r.u8();
    if (!r.ok()) return false;
    *this = d;
    return true;
}

void DeviceInfo::Complete() {
    if (appVersion < 204 && capabilities > 1) capabilities = 0;
}

// BoardSettings -----------------------------------------------------------

std::vector<uint8_t> BoardSettings::Encode() const {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.s16(width); w.s16(height); w.u16(openTime); w.u16(closeTime); w.u16(imageFormat);
    w.u8(moduleType); w.u8(colourBits); w.u8(kept12); w.u8(brightness);
    w.u8(openCloseOn); w.u8(soundOn); w.u8(passwordOn); w.u8(remoteOn);
    Put(w, kept18); Put(w, password);
    w.u32(baudRate);
    w.u8(runMode); w.u8(videoSignalDiff); Put(w, kept42);
    w.u16(moduleZeroPoint); w.u16(moduleContrast); w.u16(moduleGamma); w.u16(moduleIntensity);
    Put(w, kept52);
    w.u16(videoBrightness); w.u16(videoContrast); w.u16(videoSaturation); w.u16(videoHue);
    w.u8(videoInput); w.u8(videoScale); Put(w, kept66);
    w.u16(moduleRed); w.u16(moduleGreen); w.u16(moduleBlue); w.u16(moduleExtra);
    w.u16(videoLeft); w.u16(videoTop); w.u16(videoRight); w.u16(videoBottom);
    Put(w, kept84);
    w.s8(blockLimit); w.s16(blockWidth); w.s16(blockHeight); w.s16(blockCountX); w.s16(blockCountY);
    Put(w, kept98);
    w.u8(modem56k); w.u8(norFlash); w.u8(bootDelay);
    Put(w, kept111);
    return out;
}

bool BoardSettings::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSize) return false;
    ByteReader r(bytes);
    BoardSettings s;
    s.width = r.s16(); s.height = r.s16(); s.openTime = r.u16(); s.closeTime = r.u16(); s.imageFormat = r.u16();
    s.moduleType = r.u8(); s.colourBits = r.u8(); s.kept12 = r.u8(); s.brightness = r.u8();
    s.openCloseOn = r.u8(); s.soundOn = r.u8(); s.passwordOn = r.u8(); s.remoteOn = r.u8();
    Get(r, s.kept18); Get(r, s.password);
    s.baudRate = r.u32();
    s.runMode = r.u8(); s.videoSignalDiff = r.u8(); Get(r, s.kept42);
    s.moduleZeroPoint = r.u16(); s.moduleContrast = r.u16(); s.moduleGamma = r.u16(); s.moduleIntensity = r.u16();
    Get(r, s.kept52);
    s.videoBrightness = r.u16(); s.videoContrast = r.u16(); s.videoSaturation = r.u16(); s.videoHue = r.u16();
    s.videoInput = r.u8(); s.videoScale = r.u8(); Get(r, s.kept66);
    s.moduleRed = r.u16(); s.moduleGreen = r.u16(); s.moduleBlue = r.u16(); s.moduleExtra = r.u16();
    s.videoLeft = r.u16(); s.videoTop = r.u16(); s.videoRight = r.u16(); s.videoBottom = r.u16();
    Get(r, s.kept84);
    s.blockLimit = r.s8(); s.blockWidth = r.s16(); s.blockHeight = r.s16(); s.blockCountX = r.s16();
    s.blockCountY = r.s16();
    Get(r, s.kept98);
    s.modem56k = r.u8(); s.norFlash = r.u8(); s.bootDelay = r.u8();
    Get(r, s.kept111);
    if (!r.ok() || r.remaining() != 0) return false;
    *this = s;
    return true;
}

std::string BoardSettings::PasswordText() const {
    size_t n = 0;
    while (n < password.size() && password[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(password.data()), n);
}

void BoardSettings::SetPasswordText(const std::string& text) {
    password.fill(0);
    for (size_t i = 0; i < text.size() && i < 8; ++i) password[i] = static_cast<uint8_t>(text[i]);
}

bool IsDcModel(uint32_t modelCode) { return modelCode >= 0xDC00 && modelCode <= 0xDCFF; }

size_t BoardSettingsSerialLength(int16_t appVersion, uint32_t modelCode) {
    if (IsDcModel(modelCode)) return 116;
    if (appVersion <= 128) return 36;
    if (appVersion <= 170) return 40;
    if (appVersion <= 182) return 76;
    return 116;
}

void CompleteBlockLayout(BoardSettings& s) {
    if (s.blockLimit < 1) {
        s.blockLimit = 8;
        s.blockWidth = 16;
        s.blockHeight = 16;
        s.blockCountX = 1;
        s.blockCountY = 1;
    }
}

namespace {

void OldCalibrationDefaults(BoardSettings& s) {
    s.runMode = 0;
    s.videoSignalDiff = 0;
    s.kept42 = {0, 0};
    s.moduleZeroPoint = s.moduleContrast = s.moduleGamma = s.moduleIntensity = 100;
    s.videoBrightness = s.videoContrast = s.videoSaturation = s.videoHue = 100;
    s.videoInput = 3;
    s.videoScale = 4;
    s.kept66 = {0, 0};
    s.moduleRed = s.moduleGreen = s.moduleBlue = 100;
    s.moduleExtra = 0;
}

} // namespace

BoardSettings SettingsFromSerialReply(std::span<const uint8_t> bytes, int16_t appVersion, uint32_t modelCode) {
    // The tail that an older board does not send comes from the defaults,
    // never from the record of a board read before.
    std::vector<uint8_t> full(BoardSettings::kSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), full.size()), full.begin());
    BoardSettings s;
    s.Decode(full);
    if (!IsDcModel(modelCode)) {
        if (appVersion <= 128) s.baudRate = 115200;
        if (appVersion <= 170) {
            OldCalibrationDefaults(s);
            s.videoLeft = 10; s.videoTop = 10; s.videoRight = 90; s.videoBottom = 90;
        } else if (appVersion <= 182) {
            OldCalibrationDefaults(s);
            s.kept52 = {0, 0, 0, 0};
            s.videoLeft = 0; s.videoTop = 0; s.videoRight = 712; s.videoBottom = 478;
        } else if (appVersion <= 343) {
            s.bootDelay = 0;
        }
    }
    CompleteBlockLayout(s);
    return s;
}

BoardSettings SettingsFromNetReply(std::span<const uint8_t> bytes, int16_t appVersion) {
    BoardSettings s;
    std::vector<uint8_t> full(BoardSettings::kSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), full.size()), full.begin());
    s.Decode(full);
    if (appVersion < 344) s.bootDelay = 0;
    CompleteBlockLayout(s);
    return s;
}

// SpecialInfo -------------------------------------------------------------

std::vector<uint8_t> SpecialInfo::Encode() const {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u16(kind); w.u16(width); w.u16(height); w.u16(cellCount);
    w.u8(noAccidentBoard); Put(w, kept9); w.s16(appType); Put(w, kept16);
    return out;
}

bool SpecialInfo::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSize) return false;
    ByteReader r(bytes);
    SpecialInfo s;
    s.kind = r.u16(); s.width = r.u16(); s.height = r.u16(); s.cellCount = r.u16();
    s.noAccidentBoard = r.u8(); Get(r, s.kept9); s.appType = r.s16(); Get(r, s.kept16);
    if (!r.ok()) return false;
    *this = s;
    return true;
}

SpecialInfo SpecialInfoFromReply(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> full(SpecialInfo::kSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), full.size()), full.begin());
    SpecialInfo s;
    s.Decode(full);
    return s;
}

// FontInfo ----------------------------------------------------------------

std::vector<uint8_t> FontInfo::Encode() const {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u32(fontVersion);
    for (auto v : reserved) w.u32(v);
    return out;
}

bool FontInfo::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSize) return false;
    ByteReader r(bytes);
    FontInfo f;
    f.fontVersion = r.u32();
    for (auto& v : f.reserved) v = r.u32();
    if (!r.ok()) return false;
    *this = f;
    return true;
}

// NoAccidentRecord --------------------------------------------------------

std::vector<uint8_t> NoAccidentRecord::Encode() const {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.s32(targetLow); w.s32(targetHigh); w.s32(achievedLow); w.s32(achievedHigh);
    w.s32(incrementLow); w.s32(incrementHigh);
    w.u32(expectedDate); w.u32(startDate); w.u32(unit); w.u32(updateDate);
    w.u32(reserved40); w.u32(reserved44);
    return out;
}

bool NoAccidentRecord::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSize) return false;
    ByteReader r(bytes);
    NoAccidentRecord n;
    n.targetLow = r.s32(); n.targetHigh = r.s32(); n.achievedLow = r.s32(); n.achievedHigh = r.s32();
    n.incrementLow = r.s32(); n.incrementHigh = r.s32();
    n.expectedDate = r.u32(); n.startDate = r.u32(); n.unit = r.u32(); n.updateDate = r.u32();
    n.reserved40 = r.u32(); n.reserved44 = r.u32();
    if (!r.ok()) return false;
    *this = n;
    return true;
}

NoAccidentRecord NoAccidentRecord::Defaults(uint32_t today) {
    NoAccidentRecord n;
    n.targetLow = 240000;
    n.incrementLow = 24;
    n.expectedDate = n.startDate = n.updateDate = today;
    return n;
}

// DepartmentRecord --------------------------------------------------------

std::vector<uint8_t> DepartmentRecord::Encode() const {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    Put(w, name);
    w.s32(target); w.s32(achieved); w.s32(increment); w.s32(expectedDate); w.s32(startDate);
    w.s32(unit); w.s32(updateDate);
    Put(w, kept60);
    return out;
}

bool DepartmentRecord::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() != kSize) return false;
    ByteReader r(bytes);
    DepartmentRecord d;
    Get(r, d.name);
    d.target = r.s32(); d.achieved = r.s32(); d.increment = r.s32(); d.expectedDate = r.s32();
    d.startDate = r.s32(); d.unit = r.s32(); d.updateDate = r.s32();
    Get(r, d.kept60);
    if (!r.ok()) return false;
    *this = d;
    return true;
}

DepartmentTable DefaultDepartmentTable(uint32_t today) {
    DepartmentTable t{};
    for (auto& d : t) {
        static const char kName[] = "station";
        std::copy(kName, kName + sizeof kName - 1, d.name.begin());
        d.target = 12000;
        d.increment = 24;
        d.expectedDate = d.startDate = d.updateDate = static_cast<int32_t>(today);
    }
    return t;
}

std::vector<uint8_t> EncodeDepartmentTable(const DepartmentTable& table) {
    std::vector<uint8_t> out;
    for (const auto& d : table) {
        auto b = d.Encode();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

bool DecodeDepartmentTable(std::span<const uint8_t> bytes, DepartmentTable& table) {
    if (bytes.size() != kDepartmentCount * DepartmentRecord::kSize) return false;
    DepartmentTable t{};
    for (size_t i = 0; i < kDepartmentCount; ++i)
        t[i].Decode(bytes.subspan(i * DepartmentRecord::kSize, DepartmentRecord::kSize));
    table = t;
    return true;
}

// Helpers -----------------------------------------------------------------

uint32_t TodayYymmdd() {
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    return static_cast<uint32_t>((tm.tm_year % 100) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

uint16_t PackBcdTime(int hour, int minute) {
    return static_cast<uint16_t>(((hour / 10) * 16 + hour % 10) * 256 + (minute / 10) * 16 + minute % 10);
}

void UnpackBcdTime(uint16_t packed, int& hour, int& minute) {
    hour = ((packed >> 12) & 0xF) * 10 + ((packed >> 8) & 0xF);
    minute = ((packed >> 4) & 0xF) * 10 + (packed & 0xF);
}

} // namespace orvix
