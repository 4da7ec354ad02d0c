// FrameSettings: the link and window settings of the main frame, kept in the
// profile sections COM, NETWORK, TRANSSET, NDB, DBSNR and WINDOWS. They are
// read once at the frame's first activation and written once when the main
// window goes. Values that cannot be right (a block size the frame buffer
// cannot hold, more ports than the list has, a window that cannot be shown,
// binary values of the wrong length) fall back to their defaults.
#pragma once

#include "platform/profile.h"

#include <array>
#include <cstdint>
#include <string>

namespace orvix {

// The automatic clock-send periods in milliseconds, by TimeSendGap index.
inline constexpr std::array<int, 5> TIME_SEND_INTERVALS = {0, 1800000, 3600000, 7200000, 18000000};

// The main frame's timers.
inline constexpr unsigned TIMER_TIME_SEND = 45678;
inline constexpr unsigned TIMER_EXT_INFO = 45679;
inline constexpr unsigned TIMER_TRAY_HIDE = 45680;
inline constexpr unsigned TIMER_AIR_INFO = 45681;

inline constexpr int kLinkNetwork = 5;  // LINK_NETWORK

struct WindowRect {
    int x = 0, y = 0, w = 900, h = 800;
    bool operator==(const WindowRect&) const = default;
};

struct FrameSettings {
    static constexpr size_t kPortListBytes = 256;
    static constexpr size_t kNoAccidentBytes = 48;
    static constexpr size_t kDepartmentBytes = 2048;
    static constexpr size_t kDepartmentRecordBytes = 64;
    static constexpr int kMinBlockSize = 64;
    static constexpr int kMaxBlockSize = 2048;  // the network senders use up to 1984
    static constexpr int kMaxPorts = 64;

    int comPort = 1;
    int baudRate = 115200;
    uint32_t boardIp = 0xC0A80002;  // 192.168.0.2, first octet in the high byte
    uint8_t netMethod = 0;          // NetMethod: 0 TCP
    int adapter = 0;
    int blockSize = 512;
    int statusPeriod = 1;
    int transferMethod = 2;         // TransferMethod
    int replyTimeout = 15;          // seconds
    int linkKind = 0;               // LinkKind
    std::string phoneNumber;
    int deviceCount = 2;
    int portCount = 0;
    std::array<uint32_t, 64> portList{};
    int timeSendGap = 0;            // index into TIME_SEND_INTERVALS
    std::string registeredDir;
    std::array<uint8_t, kNoAccidentBytes> noAccident{};   // NoAccidentRecord
    std::array<uint8_t, kDepartmentBytes> departments{};  // 32 DepartmentRecords
    WindowRect window;

    bool operator==(const FrameSettings&) const = default;

    // The settings of a profile without values, dated `today` (yymmdd).
    static FrameSettings Defaults(uint32_t today);

    // Reads every value in the profile's order. "PortNum" and "Sndv" of the
    // wrong length are replaced by their defaults and written back at once.
    void Load(IProfile& profile, uint32_t today);
    // Writes every value back in the shut-down order.
    void Save(IProfile& profile) const;

    // The clock-send period of timeSendGap, 0 when none is to run (also on
    // a network link).
    int TimeSendPeriodMs() const;
};

// Today's local date as yymmdd.
uint32_t CurrentDateYymmdd();

// The default accident-free record and department table, dated `today`.
std::array<uint8_t, FrameSettings::kNoAccidentBytes> DefaultNoAccidentBytes(uint32_t today);
std::array<uint8_t, FrameSettings::kDepartmentBytes> DefaultDepartmentBytes(uint32_t today);

// Moves and shrinks `rect` so that it lies on the work area (x, y, w, h) as
// far as it fits; a window wholly off screen comes back on it.
WindowRect FitWindowToArea(const WindowRect& rect, const WindowRect& area);

// What the frame's first activation starts, by the saved settings and the
// editor's application type and mode.
struct ActivationPlan {
    int timeSendPeriodMs = 0;   // TIMER_TIME_SEND period, 0: not started
    bool fetchNow = false;      // one external-information fetch now
    bool openLinkFirst = false; // open the board link before that fetch
    bool trayHide = false;      // TIMER_TRAY_HIDE, 2000 ms, one shot
    bool extInfoTimer = false;  // TIMER_EXT_INFO, every 60000 ms
    bool airInfoTimer = false;  // TIMER_AIR_INFO, every 120000 ms
    bool operator==(const ActivationPlan&) const = default;
};
ActivationPlan PlanFirstActivation(const FrameSettings& settings, int appType, int appMode);

// Minimise and close go to the tray (and close asks first) in tray mode.
bool IsTrayMode(int appType, int appMode, bool timeSendRunning);
// Whether the tray-hide timer's event hides the window.
bool ShouldHideOnTrayTimer(int appType, int appMode, bool timeSendRunning);

} // namespace orvix
