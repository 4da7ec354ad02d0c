#include "external_push.h"

#include "platform/byte_io.h"

#include <cstdio>

namespace orvix {

std::vector<uint8_t> ExtBlockFrame(const ExtNoAccidentBlock& block) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u16(BOARD_CMD_EXT_BLOCK);
    w.bytes(EncodeExtNoAccidentBlock(block));
    return out;
}

std::vector<uint8_t> AirBlockFrame(const AirQualityBlock& block) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u16(BOARD_CMD_AIR_BLOCK);
    w.bytes(block.bytes.data(), block.bytes.size());
    return out;
}

std::vector<uint8_t> PriceTableFrame(const std::vector<PriceItem>& items) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u16(BOARD_CMD_PRICE_TABLE);
    const size_t n = std::min<size_t>(items.size(), kMaxPriceItems);
    w.u16(static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) WritePriceItem(w, items[i]);
    return out;
}

std::vector<uint8_t> AppModeFrame(uint8_t mode) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    w.u16(BOARD_CMD_APP_MODE);
    w.u8(mode);
    return out;
}

namespace {
std::string Line(const char* prefix, int value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%d\r", prefix, value);
    return buf;
}
constexpr const char* kWeatherPrefix[3] = {"<outc1> ", "<outc2> ", "<outc3> "};
constexpr const char* kCounterPrefix[3] = {"<targetv> ", "<achievev> ", "<beginv> "};
} // namespace

std::string WeatherLine(int bit, int value) { return bit >= 0 && bit < 3 ? Line(kWeatherPrefix[bit], value) : ""; }
std::string CounterLine(int bit, int value) { return bit >= 0 && bit < 3 ? Line(kCounterPrefix[bit], value) : ""; }

namespace {

// The gate, the busy flag and the one exit shared by every push.
template <class Work>
int RunPush(PushContext ctx, const TargetPolicy& policy, Work&& work, TargetsReport* out = nullptr,
            bool* skipped = nullptr) {
    CBoardProtocol& p = ctx.link.m_protocol;
    if (skipped) *skipped = false;
    if (ctx.busy != 0 || p.m_bExchangeActive || ctx.link.m_bLinkOpen == 0) {
        if (skipped) *skipped = true;
        return PUSH_SKIPPED;
    }
    ctx.busy = 1;
    // A cancel of an earlier exchange does not reach into this one.
    p.m_bCancelRequested = false;
    TargetsReport report = ForEachTarget(ctx.link, policy, work);
    p.SetBusy(false);
    ctx.busy = 0;
    if (out) *out = report;
    return report.AllConfirmed() ? PUSH_DONE : PUSH_FAILED;
}

// The pushes' blocks keep the buffer sender (with its missing-block query)
// and the reconnect after each network data command.
CommandSendOptions PushSend() {
    CommandSendOptions o;
    o.bufferSender = true;
    return o;
}

TargetPolicy PushPolicy() {
    TargetPolicy policy;
    policy.onFailure = OnTargetFailure::Stop;
    // A CDMA call stays up after a successful push; a failure hangs it up.
    policy.hangUpCdmaAfterSuccess = false;
    return policy;
}

int PushBlock(PushContext ctx, const std::vector<uint8_t>& frame) {
    return RunPush(ctx, PushPolicy(), [&](const Target&) {
        CBoardProtocol& p = ctx.link.m_protocol;
        if (p.Handshake() != 1) return static_cast<int>(TARGET_NO_REPLY);
        p.m_bExchangeActive = true;
        return SendBoardCommand(ctx.link, frame, PushSend());
    });
}

// Sends one line and waits for its acknowledgement; any other byte before
// it is passed over.
bool SendLine(CLinkFrame& link, const std::string& line) {
    CBoardProtocol& p = link.m_protocol;
    // A stale acknowledgement in the ring must not answer this line.
    link.ResetReceiveRing();
    // A line the port did not take whole waits for no acknowledgement.
    if (p.SendRaw(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size())) < 0) return false;
    const auto start = CBoardProtocol::NowMs();
    for (;;) {
        uint16_t b = link.ReadLinkByte();
        if (b == EXT_LINE_ACK) return true;
        if (b == LINK_CLOSED || b == RING_OVERFLOW) return false;
        if (!p.m_bExchangeActive || p.m_bCancelRequested) return false;
        if (CBoardProtocol::NowMs() - start > kExtLineAckTimeoutMs) return false;
        link.PumpPendingMessages();
    }
}

template <class MakeLine>
int PushLines(PushContext ctx, uint32_t& flags, const int32_t (&values)[3], MakeLine makeLine) {
    const uint32_t lines = flags & 7u;
    return RunPush(ctx, PushPolicy(), [&](const Target&) {
        CBoardProtocol& p = ctx.link.m_protocol;
        if (p.Handshake() != 1) return static_cast<int>(TARGET_NO_REPLY);
        if (lines == 0) return static_cast<int>(TARGET_NO_REPLY);  // nothing to send
        p.m_bExchangeActive = true;
        for (int bit = 0; bit < 3; ++bit) {
            if (!(lines & (1u << bit))) continue;
            // Cleared when the line goes, before the answer: a later
            // reading sets it again.
            flags &= ~(1u << bit);
            if (!SendLine(ctx.link, makeLine(bit, values[bit]))) return static_cast<int>(TARGET_NO_REPLY);
        }
        return static_cast<int>(TARGET_CONFIRMED);
    });
}

} // namespace

int PushNoAccidentBlock(PushContext ctx, const ExtNoAccidentBlock& block) { return PushBlock(ctx, ExtBlockFrame(block)); }
int PushAirQualityBlock(PushContext ctx, const AirQualityBlock& block) { return PushBlock(ctx, AirBlockFrame(block)); }
int PushPriceTable(PushContext ctx, const std::vector<PriceItem>& items) {
    return PushBlock(ctx, PriceTableFrame(items));
}

int PushWeatherLines(PushContext ctx, ExternalValues& v) {
    const int32_t values[3] = {v.m_nTempC, v.m_nTempF, v.m_nHumidity};
    return PushLines(ctx, v.m_nWeatherFlags, values, WeatherLine);
}

int PushCounterLines(PushContext ctx, ExternalValues& v) {
    if (v.m_bCounterMode != 1) return PUSH_SKIPPED;
    const int32_t values[3] = {v.m_nCounterTarget, v.m_nCounterAchieved, v.m_nCounterBegin};
    return PushLines(ctx, v.m_nCounterFlags, values, CounterLine);
}

int PushExternalValues(PushContext ctx, ExternalValues& v, int appType, int appMode, int kind) {
    if (appMode == 0) return PUSH_SKIPPED;
    switch (appType) {
    case 4: return PushNoAccidentBlock(ctx, v.m_extBlock);
    case 6: return PushAirQualityBlock(ctx, v.m_airQuality);
    case 0:
        if (kind == EXT_KIND_PRICE) return PushPriceTable(ctx, v.m_priceItems);
        if (v.m_bCounterMode == 1) return PushCounterLines(ctx, v);
        return PushWeatherLines(ctx, v);
    default: return PUSH_SKIPPED;
    }
}

TargetsReport SendAppMode(PushContext ctx, uint8_t mode, bool* skipped) {
    TargetsReport report;
    TargetPolicy policy;  // every target gets the command and its own answer
    const std::vector<uint8_t> frame = AppModeFrame(mode);
    RunPush(
        ctx, policy, [&](const Target&) { return SendBoardCommand(ctx.link, frame, PushSend()); }, &report, skipped);
    return report;
}

} // namespace orvix
