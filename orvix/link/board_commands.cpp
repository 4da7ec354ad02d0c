#include "board_commands.h"
#include "connection.h"
#include "exchange_gate.h"

#include "platform/byte_io.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <cstdio>

namespace orvix {

std::vector<uint8_t> CommandPacket(uint16_t command, std::span<const uint8_t> payload) {
    std::vector<uint8_t> v;
    v.reserve(2 + payload.size());
    v.push_back(static_cast<uint8_t>(command & 0xFF));
    v.push_back(static_cast<uint8_t>(command >> 8));
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

std::vector<uint8_t> SettingsCommand(const BoardSettings& s) { return CommandPacket(BOARD_CMD_SETTINGS, s.Encode()); }
std::vector<uint8_t> SizeCommand(const SpecialInfo& i) { return CommandPacket(BOARD_CMD_SIZE, i.Encode()); }
std::vector<uint8_t> NoAccidentCommand(const NoAccidentRecord& r) { return CommandPacket(BOARD_CMD_NOACCIDENT, r.Encode()); }

std::vector<uint8_t> ClockCommand(const std::tm& t) {
    const uint8_t payload[8] = {
        static_cast<uint8_t>(((t.tm_year % 100) + 100) % 100), static_cast<uint8_t>(t.tm_mon + 1),
        static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
        static_cast<uint8_t>(t.tm_sec), 0, 0};
    return CommandPacket(BOARD_CMD_TIME, payload);
}

std::vector<uint8_t> TestCommand(uint8_t action) {
    const uint8_t payload[2] = {action, 0};
    return CommandPacket(BOARD_CMD_TEST, payload);
}

std::vector<uint8_t> DepartmentsCommand(const DepartmentTable& table) {
    std::vector<uint8_t> all = EncodeDepartmentTable(table);
    all.resize(kBoardDepartmentCount * DepartmentRecord::kSize);
    return CommandPacket(BOARD_CMD_DEPARTMENTS, all);
}

namespace {
void PutU16(CalibrationBlock& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
} // namespace

CalibrationBlock ModuleCalibrationBlock(const BoardSettings& s) {
    CalibrationBlock b{};
    const uint16_t words[8] = {s.moduleRed,      s.moduleGreen,    s.moduleBlue,  s.moduleExtra,
                               s.moduleZeroPoint, s.moduleContrast, s.moduleGamma, s.moduleIntensity};
    for (size_t i = 0; i < 8; ++i) PutU16(b, i * 2, words[i]);
    return b;
}

CalibrationBlock VideoCalibrationBlock(const BoardSettings& s) {
    CalibrationBlock b{};
    const uint16_t words[8] = {s.videoBrightness, s.videoContrast, s.videoSaturation, s.videoHue,
                               s.videoLeft,       s.videoTop,      s.videoRight,      s.videoBottom};
    for (size_t i = 0; i < 8; ++i) PutU16(b, i * 2, words[i]);
    b[16] = s.videoInput;
    b[17] = s.videoScale;
    b[18] = s.videoSignalDiff;
    return b;
}

TargetPolicy PolicyOf(BoardCommandKind kind) {
    // A command packet is data sent to the boards: a board that falls
    // silent ends the run, one that refuses lets the next have its turn.
    TargetPolicy p = DataSendPolicy();
    switch (kind) {
    case BoardCommandKind::NoAccident:
    case BoardCommandKind::Departments:
        p.dial = false;
        p.hangUpCdma = false;
        p.allTargets = false;
        break;
    default:
        break;
    }
    return p;
}

std::string TargetLabel(const CBoardProtocol& p, const Target& t) {
    (void)p;
    return TargetName(t);
}

namespace {

struct Answers {
    unsigned caption;
    unsigned done;
    unsigned failed;
    unsigned linkFailed;
    unsigned portFailed = linkFailed;  // a port of a multi-port link that did not open
};

Answers AnswersOf(BoardCommandKind kind) {
    if (kind == BoardCommandKind::Clock) return {IDS_SEND_TIME, IDS_SEND_TIME_DONE, IDS_SEND_TIME_FAILED, IDS_SEND_TIME_FAILED};
    // A test step names the port it could not open.
    if (kind == BoardCommandKind::Test)
        return {IDS_SEND_INFO, IDS_SEND_INFO_DONE, IDS_SEND_INFO_FAILED, IDS_SEND_INFO_LINK_FAILED, IDS_PORT_OPEN_FAILED};
    return {IDS_SEND_INFO, IDS_SEND_INFO_DONE, IDS_SEND_INFO_FAILED, IDS_SEND_INFO_LINK_FAILED};
}

std::string CaptionFor(unsigned caption, const std::string& label) {
    std::string c = LoadResString(caption);
    if (!label.empty()) c += " : " + label;
    return c;
}

// The answers of a finished loop: one per board that refused, fell silent
// or could not be reached, one success per board (or one after the last device of a
// multiplexer, when every device confirmed). A board that was sent the
// packet without a confirmation (a one-way link) is never told it took it,
// nor beeped for: it gets the one sentence of an unconfirmed send. On a
// run over several boards a failure's box also says what became of each
// board, the ones that took the packet included.
void ShowAnswers(const CBoardProtocol& p, const TargetsReport& r, const Answers& a, bool successBox,
                 const std::function<void()>& beep) {
    if (r.cancelled) return;
    const bool multiplexer = p.m_nLinkKind == LINK_MULTIPLEXER && r.targetCount > 1;
    // A board that refused the connection is named with its address (the
    // outcome's note), and the cable is not blamed for it.
    const bool refused = !LastLinkRefusal().empty();
    for (const TargetOutcome& o : r.outcomes) {
        const std::string label = TargetLabel(p, o.target);
        if (o.result == TARGET_LINK_FAILED) {
            const unsigned text = refused ? a.failed : o.target.port > 0 ? a.portFailed : a.linkFailed;
            Ui().ShowMessage(r.WithOutcomes(LoadResString(text)), CaptionFor(a.caption, label), MsgIcon::Error);
        } else if (o.result == TARGET_UNCONFIRMED) {
            if (!multiplexer && successBox)
                Ui().ShowMessage(SentUnconfirmedText(), CaptionFor(a.caption, label), MsgIcon::Warning);
        } else if (o.result != TARGET_CONFIRMED) {
            // A board that refused the packet, or answered with a damaged
            // reply, answered; one that never answered (not even the
            // download header) or whose line went away gets the text that
            // sends the user to the cable.
            const bool answered = o.result == TARGET_REFUSED || o.result == TARGET_DAMAGED_REPLY;
            const unsigned text = answered ? a.failed : a.linkFailed;
            Ui().ShowMessage(r.WithOutcomes(LoadResString(text)), CaptionFor(a.caption, label), MsgIcon::Error);
        } else if (!multiplexer) {
            if (beep && o.target.index + 1 == o.target.count) beep();
            else if (successBox) Ui().ShowMessage(LoadResString(a.done), CaptionFor(a.caption, label), MsgIcon::Information);
        }
    }
    if (r.linkFailed && (r.outcomes.empty() || r.outcomes.back().result != TARGET_LINK_FAILED))
        Ui().ShowMessage(WithResultNote(LoadResString(refused ? a.failed : a.linkFailed), TARGET_LINK_FAILED),
                         LoadResString(a.caption), MsgIcon::Error);
    if (multiplexer && r.AllConfirmed()) {
        if (beep) beep();
        else if (successBox) Ui().ShowMessage(LoadResString(a.done), LoadResString(a.caption), MsgIcon::Information);
    } else if (multiplexer && r.AllSent() && successBox) {
        Ui().ShowMessage(SentUnconfirmedText(), LoadResString(a.caption), MsgIcon::Warning);
    }
}

} // namespace

TargetsReport RunBoardCommand(CLinkFrame& frame, BoardCommandKind kind, std::span<const uint8_t> packet,
                              const std::function<void()>& beep, CDialogExchange* exchange) {
    CBoardProtocol& p = frame.m_protocol;
    const Answers answers = AnswersOf(kind);
    if (kind == BoardCommandKind::Departments && p.m_nLinkKind == LINK_NETWORK) {
        // The boards take the department table over the serial kinds only.
        TargetsReport none;
        none.linkFailed = true;
        if (exchange) exchange->CloseWait();
        Ui().ShowMessage(LoadResString(answers.linkFailed), LoadResString(answers.caption), MsgIcon::Error);
        return none;
    }
    // The board drops its network connection after settings, size, test,
    // storing the calibration and the no-accident record, not after the
    // calibration values themselves.
    CommandSendOptions send;
    send.reconnect = kind != BoardCommandKind::ModuleCalibration && kind != BoardCommandKind::VideoCalibration &&
                     kind != BoardCommandKind::Clock;
    TargetsReport r =
        ForEachTarget(frame, PolicyOf(kind), [&](const Target&) { return SendBoardCommand(frame, packet, send); });
    // Storing the calibration over the network asks the board nothing back.
    const bool successBox = !(kind == BoardCommandKind::SaveCalibration && p.m_nLinkKind == LINK_NETWORK);
    if (exchange) exchange->CloseWait();
    ShowAnswers(p, r, answers, successBox, kind == BoardCommandKind::Test ? beep : std::function<void()>{});
    return r;
}

TargetsReport SendClock(CLinkFrame& frame, const std::function<std::tm()>& now) {
    CBoardProtocol& p = frame.m_protocol;
    TargetsReport r;
    {
        CBoardWaitWindow wait(frame, LoadResString(IDS_SEND_TIME), BoardWait::Sending);
        r = ForEachTarget(frame, PolicyOf(BoardCommandKind::Clock), [&](const Target&) {
            const std::vector<uint8_t> packet = ClockCommand(now());
            return SendBoardCommand(frame, packet, {.reconnect = false});
        });
    }
    ShowAnswers(p, r, AnswersOf(BoardCommandKind::Clock), true, {});
    return r;
}

TargetsReport InitBoards(CLinkFrame& frame) {
    CBoardProtocol& p = frame.m_protocol;
    TargetsReport r;
    {
        CBoardWaitWindow wait(frame, LoadResString(IDS_INIT_BOARD), BoardWait::Sending);
        r = ForEachTarget(frame, PolicyOf(BoardCommandKind::Settings), [&](const Target&) {
            if (!p.Handshake() || !p.InitBoard()) return NoValidReplyResult(frame);
            // The board drops the network connection when it starts again.
            if (p.m_nLinkKind == LINK_NETWORK) frame.OpenLink(0, 0);
            // A one-way link sends the request and reads nothing back.
            return static_cast<int>(p.OneWay() ? TARGET_UNCONFIRMED : TARGET_CONFIRMED);
        });
    }
    if (r.cancelled) return r;
    const std::string caption = LoadResString(IDS_INIT_BOARD);
    // A board that refused the connection is said so at its address; neither
    // the port nor the cable is blamed for it.
    const std::string& refusal = LastLinkRefusal();
    for (const TargetOutcome& o : r.outcomes) {
        if (o.result == TARGET_CONFIRMED || o.result == TARGET_UNCONFIRMED) continue;
        const unsigned text = o.result == TARGET_LINK_FAILED     ? IDS_PORT_OPEN_FAILED
                              : o.result == TARGET_DAMAGED_REPLY ? IDS_BOARD_REPLY_DAMAGED
                                                                 : IDS_NO_BOARD_REPLY;
        Ui().ShowMessage(o.result == TARGET_LINK_FAILED && !refusal.empty() ? refusal
                                                                           : r.WithOutcomes(LoadResString(text)),
                         CaptionFor(IDS_INIT_BOARD, TargetLabel(p, o.target)), MsgIcon::Error);
    }
    if (r.linkFailed && r.outcomes.empty())
        Ui().ShowMessage(refusal.empty() ? LoadResString(IDS_NO_BOARD_REPLY) : refusal, caption, MsgIcon::Error);
    if (r.AllConfirmed()) Ui().ShowMessage(LoadResString(IDS_INIT_BOARD_DONE), caption, MsgIcon::Information);
    else if (r.AllSent()) Ui().ShowMessage(SentUnconfirmedText(), caption, MsgIcon::Warning);
    return r;
}

bool ReadBoardProperties(CLinkFrame& frame, DeviceInfo& device) {
    CBoardProtocol& p = frame.m_protocol;
    // Nothing comes back over a one-way link: no record is shown as if the
    // board had given it.
    if (p.OneWay()) {
        Ui().ShowMessage(OneWayCannotReadText(), kAppCaption, MsgIcon::Warning);
        return false;
    }
    CBoardWaitWindow wait(frame, LoadResString(IDS_BOARD_CONNECTION), BoardWait::Reading);
    if (p.m_nLinkKind != LINK_NETWORK && !frame.m_bLinkOpen && !frame.EnsureLinkOpen()) {
        wait.Close();
        ShowBoardFailure(0);
        return false;
    }
    TargetPolicy policy;
    policy.allTargets = false;
    policy.onFailure = OnTargetFailure::Stop;
    int failedStep = 0;
    const TargetsReport r = ForEachTarget(frame, policy, [&](const Target&) {
        if (!p.Handshake()) return failedStep = 1, NoValidReplyResult(frame);
        if (!p.ReadDeviceInfo()) return failedStep = 2, NoValidReplyResult(frame);
        return static_cast<int>(TARGET_CONFIRMED);
    });
    wait.Close();
    if (r.cancelled) return false;
    if (r.linkFailed || failedStep != 0) {
        ShowBoardFailure(failedStep, r.OutcomeNote(), r.Verdict() == TARGET_DAMAGED_REPLY);
        return false;
    }
    device = p.m_deviceInfo;
    return true;
}

} // namespace orvix
