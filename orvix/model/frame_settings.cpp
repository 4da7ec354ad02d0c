/*
 * Loads and saves the main frame's settings and derives the start-up behaviour from them. Load
 * starts from the defaults, then replaces each stored field with a checked profile value, so a
 * damaged profile still gives usable settings. Save writes the fields back unchecked under the
 * same keys. The functions after it work on values alone: they give the clock sending period, fit
 * the window into an area, and decide from the application type and mode which timers start and
 * when the window hides.
 */
#include "frame_settings.h"

#include "platform/byte_io.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace orvix {
namespace {

// A value out of range gives the fallback, not the nearest bound: a stored baud rate of 10 becomes
// 115200, not 50.
int InRange(int value, int lo, int hi, int fallback) {
    return value >= lo && value <= hi ? value : fallback;
}

constexpr const char* kStation = "station";

} // namespace

uint32_t CurrentDateYymmdd() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 7 give 24 * 10000 + 3 * 100 + 7 =
    // 240307. A year ending in 05 gives a number of five digits, as the leading zero is lost.
    return static_cast<uint32_t>((tm.tm_year + 1900) % 100 * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

std::array<uint8_t, FrameSettings::kNoAccidentBytes> DefaultNoAccidentBytes(uint32_t today) {
    const uint32_t values[12] = {240000, 0, 0, 0, 24, 0, today, today, 0, today, 0, 0};
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    for (uint32_t v : values) w.u32(v);
    std::array<uint8_t, FrameSettings::kNoAccidentBytes> out{};
    // The copy's length comes from the twelve words, 48 bytes, so the array must hold at least
    // that many.
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

std::array<uint8_t, FrameSettings::kDepartmentBytes> DefaultDepartmentBytes(uint32_t today) {
    std::vector<uint8_t> bytes;
    ByteWriter w(bytes);
    for (size_t n = 0; n < FrameSettings::kDepartmentBytes / FrameSettings::kDepartmentRecordBytes; ++n) {
        // The zero fill ends the name and pads it. With the eight words below, a record takes 32 +
        // 8 * 4 = 64 bytes, which must agree with kDepartmentRecordBytes.
        uint8_t name[32] = {};
        std::memcpy(name, kStation, std::strlen(kStation));
        w.bytes(name, sizeof name);
        for (uint32_t v : {12000u, 0u, 24u, today, today, 0u, today, 0u}) w.u32(v);
    }
    std::array<uint8_t, FrameSettings::kDepartmentBytes> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

FrameSettings FrameSettings::Defaults(uint32_t today) {
    FrameSettings s;
    s.noAccident = DefaultNoAccidentBytes(today);
    s.departments = DefaultDepartmentBytes(today);
    return s;
}

void FrameSettings::Load(IProfile& p, uint32_t today) {
    *this = Defaults(today);

    comPort = InRange(p.GetInt("COM", "PORT", 1), 1, 256, 1);
    baudRate = InRange(p.GetInt("COM", "BAUDRATE", 115200), 50, 4000000, 115200);
    // The profile holds signed ints, so an address with its top bit set is stored as a negative
    // number. The cast restores the same 32 bits, and Save casts the other way.
    boardIp = static_cast<uint32_t>(p.GetInt("NETWORK", "IP", static_cast<int>(0xC0A80002u)));
    // Kept as a byte, as the link uses it; anything but TCP (0) and UDP (1)
    // is not a method.
    int method = static_cast<uint8_t>(p.GetInt("NETWORK", "NETMETHOD", 0));
    // The range test sees just the low byte: a stored 257 counts as 1, while -1 becomes 255 and
    // falls back to 0.
    netMethod = static_cast<uint8_t>(InRange(method, 0, 1, 0));
    adapter = InRange(p.GetInt("NETWORK", "ADAPTER", 0), 0, 255, 0);

    blockSize = InRange(p.GetInt("TRANSSET", "Blocksize", 512), kMinBlockSize, kMaxBlockSize, 512);
    statusPeriod = InRange(p.GetInt("TRANSSET", "Period", 1), 1, 65535, 1);
    transferMethod = InRange(p.GetInt("TRANSSET", "Direct", 2), 0, 2, 2);
    replyTimeout = InRange(p.GetInt("TRANSSET", "RecvGap", 15), 1, 3600, 15);
    linkKind = InRange(p.GetInt("TRANSSET", "Device", 0), 0, 5, 0);
    phoneNumber = p.GetString("TRANSSET", "RecvNum", "");
    deviceCount = InRange(p.GetInt("TRANSSET", "DeviceCount", 2), 1, 255, 2);
    portCount = InRange(p.GetInt("TRANSSET", "PortCount", 0), 0, kMaxPorts, 0);

    auto ports = p.GetBinary("TRANSSET", "PortNum");
    // A list of any other length is dropped whole, not read in part, and the zeros that replace it
    // are stored at once.
    if (!ports || ports->size() != kPortListBytes) {
        ports = std::vector<uint8_t>(kPortListBytes, 0);
        p.WriteBinary("TRANSSET", "PortNum", *ports);
    }
    ByteReader pr(*ports);
    for (auto& v : portList) v = pr.u32();

    // The value is an index into TIME_SEND_INTERVALS, so its upper limit follows the table's size.
    timeSendGap = InRange(p.GetInt("TRANSSET", "TimeSendGap", 0), 0,
                          static_cast<int>(TIME_SEND_INTERVALS.size()) - 1, 0);
    registeredDir = p.GetString("DBSNR", "path", "");

    auto sndv = p.GetBinary("NDB", "Sndv");
    if (sndv && sndv->size() == kNoAccidentBytes) {
        std::copy(sndv->begin(), sndv->end(), noAccident.begin());
    } else {
        noAccident = DefaultNoAccidentBytes(today);
        p.WriteBinary("NDB", "Sndv", std::vector<uint8_t>(noAccident.begin(), noAccident.end()));
    }

    auto depart = p.GetBinary("NDB", "Depart");
    // A longer value is accepted and its tail ignored, unlike the exact size asked of Sndv above.
    if (depart && depart->size() >= kDepartmentBytes) {
        std::copy_n(depart->begin(), kDepartmentBytes, departments.begin());
        // A name must end inside its 32-byte field.
        for (size_t r = 0; r < kDepartmentBytes; r += kDepartmentRecordBytes) {
            auto* name = departments.data() + r;
            // A name that fills all 32 bytes loses its last byte to the terminator.
            if (std::find(name, name + 32, 0) == name + 32) name[31] = 0;
        }
    } else {
        // These defaults stay in memory until Save, whereas the Sndv defaults are written at once.
        departments = DefaultDepartmentBytes(today);
    }

    WindowRect stored{p.GetInt("WINDOWS", "X", 0), p.GetInt("WINDOWS", "Y", 0),
                      p.GetInt("WINDOWS", "W", 900), p.GetInt("WINDOWS", "H", 800)};
    constexpr int kFar = 32767;
    // The four numbers stand or fall together: one bad value discards the whole rectangle, so a
    // stored position is not paired with a default size. Negative positions are allowed.
    if (stored.w >= 100 && stored.w <= kFar && stored.h >= 100 && stored.h <= kFar &&
        stored.x >= -kFar && stored.x <= kFar && stored.y >= -kFar && stored.y <= kFar) {
        window = stored;
    } else {
        window = WindowRect{};
    }
}

void FrameSettings::Save(IProfile& p) const {
    p.WriteInt("WINDOWS", "X", window.x);
    p.WriteInt("WINDOWS", "Y", window.y);
    p.WriteInt("WINDOWS", "W", window.w);
    p.WriteInt("WINDOWS", "H", window.h);
    p.WriteInt("COM", "PORT", comPort);
    p.WriteInt("COM", "BAUDRATE", baudRate);
    p.WriteInt("NETWORK", "IP", static_cast<int>(boardIp));
    p.WriteInt("NETWORK", "NETMETHOD", static_cast<int8_t>(netMethod));
    p.WriteInt("NETWORK", "ADAPTER", adapter);
    p.WriteInt("TRANSSET", "Blocksize", blockSize);
    p.WriteInt("TRANSSET", "Period", statusPeriod);
    p.WriteInt("TRANSSET", "Direct", transferMethod);
    p.WriteInt("TRANSSET", "RecvGap", replyTimeout);
    p.WriteInt("TRANSSET", "Device", linkKind);
    p.WriteString("TRANSSET", "RecvNum", phoneNumber);
    p.WriteInt("TRANSSET", "DeviceCount", deviceCount);
    p.WriteInt("TRANSSET", "PortCount", portCount);
    std::vector<uint8_t> ports;
    ByteWriter w(ports);
    for (uint32_t v : portList) w.u32(v);
    p.WriteBinary("TRANSSET", "PortNum", ports);
    p.WriteInt("TRANSSET", "TimeSendGap", timeSendGap);
    p.WriteBinary("NDB", "Sndv", std::vector<uint8_t>(noAccident.begin(), noAccident.end()));
    p.WriteBinary("NDB", "Depart", std::vector<uint8_t>(departments.begin(), departments.end()));
    p.WriteString("DBSNR", "path", registeredDir);
}

// Gives 0 when no clock sending is due: on a network link, at index 0, or at an index outside the
// table. The index is tested again here because it may have changed since Load.
int FrameSettings::TimeSendPeriodMs() const {
    if (linkKind == kLinkNetwork) return 0;
    if (timeSendGap < 1 || timeSendGap >= static_cast<int>(TIME_SEND_INTERVALS.size())) return 0;
    return TIME_SEND_INTERVALS[static_cast<size_t>(timeSendGap)];
}

WindowRect FitWindowToArea(const WindowRect& rect, const WindowRect& area) {
    WindowRect r = rect;
    // The size is cut first, so that the upper bound in the clamps below cannot fall under the
    // lower one. In an area from 0 to 1920, a window 900 wide at x 1800 moves to 1920 - 900 =
    // 1020.
    r.w = std::min(r.w, area.w);
    r.h = std::min(r.h, area.h);
    r.x = std::clamp(r.x, area.x, area.x + area.w - r.w);
    r.y = std::clamp(r.y, area.y, area.y + area.h - r.h);
    return r;
}

ActivationPlan PlanFirstActivation(const FrameSettings& s, int appType, int appMode) {
    ActivationPlan plan;
    // The period is set before the type is looked at, so types without a case still send the
    // clock.
    plan.timeSendPeriodMs = s.TimeSendPeriodMs();
    const bool clockTimer = plan.timeSendPeriodMs != 0;
    switch (appType) {
    // Types 4 and 6 ask for the tray in any mode; the mode decides just whether they fetch at
    // once. They differ in which information timer they start.
    case 4:
        plan.fetchNow = appMode != 0;
        plan.trayHide = true;
        plan.extInfoTimer = true;
        break;
    case 0:
        if (appMode != 0) {
            plan.fetchNow = true;
            plan.openLinkFirst = true;
            plan.trayHide = true;
            plan.extInfoTimer = true;
        } else {
            // Timed clock sending alone also sends the window to the tray
            // two seconds after start-up.
            plan.trayHide = clockTimer;
        }
        break;
    case 6:
        plan.fetchNow = appMode != 0;
        plan.trayHide = true;
        plan.airInfoTimer = true;
        break;
    default: break;
    }
    return plan;
}

bool IsTrayMode(int appType, int appMode, bool timeSendRunning) {
    if (appType == 4 || appType == 6) return appMode != 0;
    if (appType == 0) return appMode != 0 || timeSendRunning;
    return false;
}

// Here running clock sending counts for all three types. With type 4 in mode 0 and the clock
// running, this is true while IsTrayMode is false.
bool ShouldHideOnTrayTimer(int appType, int appMode, bool timeSendRunning) {
    return (appType == 0 || appType == 4 || appType == 6) && (appMode != 0 || timeSendRunning);
}

} // namespace orvix
