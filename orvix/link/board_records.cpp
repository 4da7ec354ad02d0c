/*
 * Converts board records between packed bytes and structs, and fills in values that older boards
 * do not report. Encoding and decoding share each record's field list, so the two directions
 * cannot drift apart. The reply functions pad short input with zeros to the full record size,
 * decode it, and for settings then apply rules chosen by version and finally the block layout. A
 * DeviceInfo is decoded and completed in separate calls, and its version and model code are the
 * kind of values the settings functions take as arguments.
 */
#include "board_records.h"

#include "platform/record_fields.h"

#include <ctime>

namespace orvix {

// Each record lists its fields once (board_records.h); both directions walk
// that list and its width is checked against the record's size here.
static_assert(FieldBytes<DeviceInfo>() == DeviceInfo::kSize);
static_assert(FieldBytes<BoardSettings>() == BoardSettings::kSize);
static_assert(FieldBytes<SpecialInfo>() == SpecialInfo::kSize);
static_assert(FieldBytes<FontInfo>() == FontInfo::kSize);
static_assert(FieldBytes<NoAccidentRecord>() == NoAccidentRecord::kSize);
static_assert(FieldBytes<DepartmentRecord>() == DepartmentRecord::kSize);

// DeviceInfo --------------------------------------------------------------

std::vector<uint8_t> DeviceInfo::Encode() const { return EncodeFields(*this); }

bool DeviceInfo::Decode(std::span<const uint8_t> bytes) { return DecodeExactFields(bytes, *this); }

void DeviceInfo::Complete() {
    // Values 0 and 1 survive on any version: at appVersion 203, capabilities 3 becomes 0 but 1
    // stays 1. Decode does not call this, so a caller wanting the rule applied must do so after
    // decoding.
    if (appVersion < 204 && capabilities > 1) capabilities = 0;
}

// BoardSettings -----------------------------------------------------------

std::vector<uint8_t> BoardSettings::Encode() const { return EncodeFields(*this); }

bool BoardSettings::Decode(std::span<const uint8_t> bytes) { return DecodeExactFields(bytes, *this); }

std::string BoardSettings::PasswordText() const {
    // The size bound matters when all 16 bytes are non-zero: the text is then 16 characters long
    // and the scan still stays inside the array.
    size_t n = 0;
    while (n < password.size() && password[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(password.data()), n);
}

void BoardSettings::SetPasswordText(const std::string& text) {
    // Clearing all 16 bytes first keeps the tail of a longer old password from showing after a
    // shorter new one. With at most 8 characters written, byte 8 stays zero and ends the text.
    // passwordOn is not changed here.
    password.fill(0);
    for (size_t i = 0; i < text.size() && i < 8; ++i) password[i] = static_cast<uint8_t>(text[i]);
}

bool IsDcModel(uint32_t modelCode) { return modelCode >= 0xDC00 && modelCode <= 0xDCFF; }

// The lengths are field boundaries in the record: 36 ends just before baudRate, 40 just after it,
// and 76 just before videoLeft. The version limits 128, 170 and 182 recur in
// SettingsFromSerialReply, so change both together.
size_t BoardSettingsSerialLength(int16_t appVersion, uint32_t modelCode) {
    if (IsDcModel(modelCode)) return 116;
    if (appVersion <= 128) return 36;
    if (appVersion <= 170) return 40;
    if (appVersion <= 182) return 76;
    return 116;
}

void CompleteBlockLayout(BoardSettings& s) {
    // blockLimit is signed, so a received byte of 0x80 or above also counts as below 1. It sits at
    // offset 89, so a zero-padded short reply lands here too. All five fields are replaced as a
    // set.
    if (s.blockLimit < 1) {
        s.blockLimit = 8;
        s.blockWidth = 16;
        s.blockHeight = 16;
        s.blockCountX = 1;
        s.blockCountY = 1;
    }
}

namespace {

// Covers the fields at offsets 40 to 75 except kept52, which the caller handles where needed.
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
    // The smaller of the two sizes guards both ends: a short reply leaves zeros behind it, and
    // bytes past 116 are dropped. Decode accepts exactly kSize bytes, which this buffer always
    // has.
    std::copy_n(bytes.begin(), std::min(bytes.size(), full.size()), full.begin());
    BoardSettings s;
    s.Decode(full);
    // DC models send the full record whatever their version, so their received values are kept and
    // just the block layout check applies.
    if (!IsDcModel(modelCode)) {
        if (appVersion <= 128) s.baudRate = 115200;
        // Not an else branch: version 128 gets the baud rate above and these defaults as well,
        // while version 150 keeps the baud rate it sent.
        if (appVersion <= 170) {
            OldCalibrationDefaults(s);
            s.videoLeft = 10; s.videoTop = 10; s.videoRight = 90; s.videoBottom = 90;
        } else if (appVersion <= 182) {
            // A 76-byte reply does carry the calibration fields, but for versions 171 to 182 the
            // defaults replace what was received.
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
    // The model is not consulted here, so a DC model at version 300 has bootDelay cleared, whereas
    // the serial path keeps it.
    if (appVersion < 344) s.bootDelay = 0;
    CompleteBlockLayout(s);
    return s;
}

// SpecialInfo -------------------------------------------------------------

std::vector<uint8_t> SpecialInfo::Encode() const { return EncodeFields(*this); }

bool SpecialInfo::Decode(std::span<const uint8_t> bytes) { return DecodeExactFields(bytes, *this); }

SpecialInfo SpecialInfoFromReply(std::span<const uint8_t> bytes) {
    // A 16-byte reply ends right after appType, so kept16 is the part left at zero. An empty reply
    // gives an all-zero record.
    std::vector<uint8_t> full(SpecialInfo::kSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), full.size()), full.begin());
    SpecialInfo s;
    s.Decode(full);
    return s;
}

// FontInfo ----------------------------------------------------------------

std::vector<uint8_t> FontInfo::Encode() const { return EncodeFields(*this); }

bool FontInfo::Decode(std::span<const uint8_t> bytes) { return DecodeExactFields(bytes, *this); }

// NoAccidentRecord --------------------------------------------------------

std::vector<uint8_t> NoAccidentRecord::Encode() const { return EncodeFields(*this); }

bool NoAccidentRecord::Decode(std::span<const uint8_t> bytes) { return DecodeExactFields(bytes, *this); }

NoAccidentRecord NoAccidentRecord::Defaults(uint32_t today) {
    // The member initialisers supply the rest: achieved, unit, the reserved words and both high
    // halves stay 0.
    NoAccidentRecord n;
    n.targetLow = 240000;
    n.incrementLow = 24;
    n.expectedDate = n.startDate = n.updateDate = today;
    return n;
}

// DepartmentRecord --------------------------------------------------------

std::vector<uint8_t> DepartmentRecord::Encode() const { return EncodeFields(*this); }

bool DepartmentRecord::Decode(std::span<const uint8_t> bytes) { return DecodeExactFields(bytes, *this); }

DepartmentTable DefaultDepartmentTable(uint32_t today) {
    // Value initialisation zeroes the names, which supplies the terminator after the 7 characters
    // copied below without their own. All 32 entries are filled, not just the first
    // kBoardDepartmentCount.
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
    // Records are joined in table order with no header or count, giving 32 * 64 = 2048 bytes.
    for (const auto& d : table) {
        auto b = d.Encode();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

bool DecodeDepartmentTable(std::span<const uint8_t> bytes, DepartmentTable& table) {
    if (bytes.size() != kDepartmentCount * DepartmentRecord::kSize) return false;
    // Decoding goes into a local table that is assigned at the end, and a wrong size returns
    // earlier, so the caller's table is untouched on failure. Names are taken as received;
    // TerminateName is a separate step.
    DepartmentTable t{};
    for (size_t i = 0; i < kDepartmentCount; ++i)
        t[i].Decode(bytes.subspan(i * DepartmentRecord::kSize, DepartmentRecord::kSize));
    table = t;
    return true;
}

// Helpers -----------------------------------------------------------------

uint16_t PackBcdTime(int hour, int minute) {
    // Each decimal digit takes four bits: 23:45 gives 0x23 * 256 + 0x45 = 0x2345. There is no
    // range check, so the caller must pass values from 0 to 99 for the digits to fit.
    return static_cast<uint16_t>(((hour / 10) * 16 + hour % 10) * 256 + (minute / 10) * 16 + minute % 10);
}

void UnpackBcdTime(uint16_t packed, int& hour, int& minute) {
    // Digits are not validated: 0x2345 gives 23 and 45, but a nibble above 9 carries into the
    // result, so 0x1A00 reads as hour 20.
    hour = ((packed >> 12) & 0xF) * 10 + ((packed >> 8) & 0xF);
    minute = ((packed >> 4) & 0xF) * 10 + (packed & 0xF);
}

} // namespace orvix
