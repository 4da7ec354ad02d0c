// What the external-information settings dialog shows and does, headless:
// the log of a source test and the receive-mode send to the boards.
#pragma once

#include "board_commands.h"
#include "external_info.h"
#include "external_push.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix {

enum ExtLogKind : int { LOG_TEXT = 0, LOG_ERROR = 1, LOG_GOOD = 2, LOG_INFO = 3 };

// One log line (UTF-8) and its kind.
struct ExtLogLine {
    int kind = LOG_TEXT;
    std::string text;
    bool operator==(const ExtLogLine&) const = default;
};

// Texts of the source test's log (string table, every language).
enum : unsigned {
    IDS_EXT_NO_SITE = 61870, IDS_EXT_SITE_NOT_FOUND, IDS_EXT_PARSE_FAILED, IDS_EXT_SITE_FOUND,
    IDS_EXT_TARGET_MAN_HOURS, IDS_EXT_RESULT_MAN_HOURS, IDS_EXT_RATE_MAN_HOURS, IDS_EXT_PLAN_DATE,
    IDS_EXT_START_DATE, IDS_EXT_RESULT_DATE, IDS_EXT_DEPT_NAME, IDS_EXT_DEPT_TARGET, IDS_EXT_DEPT_ACHIEVED,
    IDS_EXT_DEPT_RATE, IDS_EXT_DEPT_REMAINING, IDS_EXT_SO2, IDS_EXT_PM10, IDS_EXT_O3, IDS_EXT_NO2, IDS_EXT_CO,
    IDS_EXT_TEMPERATURE, IDS_EXT_HUMIDITY, IDS_EXT_WIND_DIRECTION, IDS_EXT_WIND_SPEED, IDS_EXT_WIND_SOUTH,
    IDS_EXT_WIND_NORTH, IDS_EXT_WIND_WEST, IDS_EXT_WIND_EAST,
};

// The palette index of a kind's text: black, red, dark green, blue.
int LogTextColourIndex(int kind);
inline constexpr int kLogBackgroundIndex = 1;  // white

// The separator line (110 hyphens).
std::string LogSeparator();

// The lines a source test logs for the fetch `result` of `site`.
std::vector<ExtLogLine> ExternalTestLog(int result, int appType, const std::string& site, const ExternalValues& v);

// The wind text of the air block as shown: each complete group of three
// bytes (the source's UTF-8) becomes the syllable for south, north, west
// or, for anything else, east.
std::string WindDisplayText(std::string_view slot);

// Fixed texts of the receive-mode send.
inline constexpr const char* kModeNoStatus = "Couldn't connect the Target Board : Status        ";
inline constexpr const char* kModeNoBoardInfo = "Couldn't connect the Target Board : Board Info         ";
inline constexpr const char* kModeNoSpecialInfo = "Couldn't connect the Target Board : Special Info         ";
inline constexpr const char* kModeNoLink = "Couldn't connect the Target Board         ";
inline constexpr const char* kModeUnsupported = "Don't support the Target Board         ";

// The receive-mode send: handshake, device and special information, then
// by the board's application type: 0 stores the mode at once; 4 and 6 send
// the mode to every target and store it for a board that stored the frame.
// `store(appType, mode)` keeps both together (settings and profile); it is
// called only after success. Messages go through Ui(). Returns the board's
// application type, or -1 when the board could not be read.
int RunModeSend(PushContext ctx, int mode, const std::function<void(int appType, int appMode)>& store);

} // namespace orvix
