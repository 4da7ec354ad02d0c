// The pushes of external information to every target of the board link,
// and the receive-mode command of the settings dialog. They run unattended
// from the frame's timers: nothing is shown here.
//
// Every push first checks that no other exchange runs (the frame's busy
// flag, the engine's exchange flag) and that the link is open, before any
// dial, open or handshake; it holds the busy flag while it runs and one exit
// clears both flags. The targets are walked by ForEachTarget (every device
// of a multiplexer selected in turn, every port of a multi-port link).
#pragma once

#include "external_info.h"
#include "for_each_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvix {

inline constexpr uint16_t BOARD_CMD_EXT_BLOCK = 0x791F;
inline constexpr uint16_t BOARD_CMD_AIR_BLOCK = 0x7B1F;
inline constexpr uint16_t BOARD_CMD_PRICE_TABLE = 0x501F;
inline constexpr uint16_t BOARD_CMD_APP_MODE = 0x781F;
inline constexpr uint8_t EXT_LINE_ACK = 0x06;
inline constexpr int kExtLineAckTimeoutMs = 2000;

// Frames of the block commands and the value lines.
std::vector<uint8_t> ExtBlockFrame(const ExtNoAccidentBlock& block);
std::vector<uint8_t> AirBlockFrame(const AirQualityBlock& block);
std::vector<uint8_t> PriceTableFrame(const std::vector<PriceItem>& items);
std::vector<uint8_t> AppModeFrame(uint8_t mode);
// The line of flag bit `bit` (0-2): prefix, "%d", carriage return.
std::string WeatherLine(int bit, int value);
std::string CounterLine(int bit, int value);

enum PushResult : int {
    PUSH_SKIPPED = 0,   // another exchange runs, the link is closed, or nothing applies
    PUSH_DONE = 1,      // every target took it
    PUSH_FAILED = -1,   // a dial, open, handshake, transfer or acknowledgement failed
};

// The link and the busy flag of the command a push runs in (the frame's
// timer holds the link for the push: CBoardCommandScope).
struct PushContext {
    CLinkFrame& link;
    int& busy;
};

int PushNoAccidentBlock(PushContext ctx, const ExtNoAccidentBlock& block);
int PushAirQualityBlock(PushContext ctx, const AirQualityBlock& block);
int PushPriceTable(PushContext ctx, const std::vector<PriceItem>& items);
// The lines of the set bits of the weather or counter flags; each bit is
// cleared once its line has gone out (every target gets the same lines).
int PushWeatherLines(PushContext ctx, ExternalValues& values);
int PushCounterLines(PushContext ctx, ExternalValues& values);

// What a fetch with push on sends, by application type, mode and kind.
int PushExternalValues(PushContext ctx, ExternalValues& values, int appType, int appMode, int kind);

// The receive-mode command to every target. The report has one outcome per
// target reached (TARGET_CONFIRMED only when the board stored it); `skipped`
// is set when another exchange ran or the link was closed.
TargetsReport SendAppMode(PushContext ctx, uint8_t mode, bool* skipped = nullptr);

} // namespace orvix
