#include "connection.h"
#include "for_each_target.h"
#include "orvix/model/messages.h"

#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace orvix {

namespace {

std::string Format(const char* format, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

int64_t NowMs() { return CBoardProtocol::NowMs(); }

// A table text with its "%d" replaced by `n`; the text is never a format,
// so a language module cannot make it read arguments that are not there.
std::string WithNumber(std::string text, int n) {
    const size_t at = text.find("%d");
    if (at == std::string::npos) return text + " " + std::to_string(n);
    return text.replace(at, 2, std::to_string(n));
}

// The frame's serial link as a command found it, put back afterwards.
struct SavedLink {
    explicit SavedLink(CLinkFrame& f)
        : frame(f), port(f.m_nComPort), baud(f.m_nBaudRate), open(f.m_bLinkOpen != 0 && f.m_comm.IsOpen()) {}
    void Restore() {
        frame.m_nComPort = port;
        frame.m_nBaudRate = baud;
        if (open) {
            frame.OpenLink(port, baud);
        } else {
            if (frame.m_comm.IsOpen()) frame.m_comm.Close();
            frame.m_bLinkOpen = 0;
        }
    }
    CLinkFrame& frame;
    int port, baud;
    bool open;
};

} // namespace

void PauseWithPump(CLinkFrame& frame, int ms) {
    const int64_t end = NowMs() + ms;
    while (NowMs() < end) frame.PumpPendingMessages();
}

// ------------------------------------------------------------ speed test

CSerialSpeedTest::CSerialSpeedTest(CLinkFrame& frame, ILinkDialogues* dialogues)
    : m_frame(frame), m_dialogues(dialogues) {
    m_testProtocol.SetLink(&frame);
}

uint8_t CSerialSpeedTest::Probe(int port, int baud) {
    CBoardProtocol& main = m_frame.m_protocol;
    if (main.m_nLinkKind == LINK_CDMA || main.m_nLinkKind == LINK_MODEM) {
        const bool dialled = m_dialogues && (main.m_nLinkKind == LINK_CDMA ? m_dialogues->DialCdmaModem()
                                                                          : m_dialogues->DialModem());
        if (!dialled && main.m_nLinkKind == LINK_MODEM) return TEST_NO_ANSWER;
        PauseWithPump(m_frame, 100);
    }
    (void)port;
    (void)baud;
    m_frame.ResetReceiveRing();
    main.SetBusy(true);
    m_testProtocol.SendRaw(CONNECT_TEST_PROBE.data(), static_cast<int>(CONNECT_TEST_PROBE.size()));
    std::array<uint8_t, 3> reply{};
    size_t got = 0;
    int64_t since = NowMs();
    while (got < reply.size()) {
        const uint16_t v = m_frame.ReadLinkByte();
        if (v == LINK_CLOSED || v == RING_OVERFLOW) return TEST_NO_ANSWER;
        if (v == RING_EMPTY) {
            // A cancel (the dialog closing) ends the wait as unanswered.
            if (!main.IsBusy()) return TEST_NO_ANSWER;
            int64_t now = NowMs();
            if (m_testProtocol.IsReplyTimedOut(now, since)) return TEST_NO_ANSWER;
            m_frame.PumpPendingMessages();
            continue;
        }
        reply[got++] = static_cast<uint8_t>(v);
        since = NowMs();
    }
    return reply == CONNECT_TEST_PROBE ? TEST_ANSWERED : TEST_WRONG_ANSWER;
}

uint8_t CSerialSpeedTest::TestConnection(int port, int baud) {
    if (!m_frame.OpenLink(port, baud)) return TEST_PORT_FAILED;
    CBoardProtocol& main = m_frame.m_protocol;
    uint8_t result = TEST_NO_ANSWER;
    if (main.m_nLinkKind == LINK_MULTIPLEXER) {
        if (baud == 115200) {
            Show(Format("COM%d, %dbps : RX2001 Search...", port, 115200));
            if (!m_dialogues || !m_dialogues->AdapterAttention()) {
                Show(Format("COM%d, %dbps : RX2001 couldn't find or respond", port, 115200));
            } else {
                Show(Format("COM%d, %dbps : \nRX2001 Connecting Count Search", port, 115200));
                const int count = m_dialogues->CountDevices();
                if (count <= 0 || count != main.m_nDeviceCount) {
                    Show(Format("COM%d, %dbps : RX2001 Count %d", port, 115200, count));
                } else {
                    // Every device in turn while they answer.
                    for (int d = 1; d <= count; ++d) {
                        if (!m_dialogues->SelectDevice(d)) {
                            Show(Format("COM%d, %dbps : \nRX2001 Device%d couldn't connect.", port, baud, d));
                            result = TEST_NO_ANSWER;
                            break;
                        }
                        Show(Format("COM%d, %dbps : \nRX2001 Device%d ", port, baud, d));
                        result = Probe(port, baud);
                        if (result != TEST_ANSWERED) break;
                    }
                }
            }
        }
    } else {
        result = Probe(port, baud);
    }
    if (main.m_nLinkKind == LINK_CDMA) {
        PauseWithPump(m_frame, 100);
        if (m_dialogues) m_dialogues->HangUpCdmaModem();
    }
    if (m_frame.m_comm.IsOpen()) m_frame.m_comm.Close();
    m_frame.m_bLinkOpen = 0;
    main.EndExchange();
    return result;
}

int CSerialSpeedTest::Run(int port) {
    SavedLink saved(m_frame);
    const std::string testing = LoadResString(IDS_TESTING_LINK);
    Show(Format("\n%s", testing.c_str()));
    int found = 0;
    bool portFailed = false;
    m_bStop = false;
    for (int pass = 0; pass < m_nPasses && !found && !portFailed && !m_bStop; ++pass) {
        for (int baud : SERIAL_BAUD_RATES) {
            if (m_bStop) break;
            Show(Format("\nCOM%d,%dbps : %s", port, baud, testing.c_str()));
            const uint8_t r = TestConnection(port, baud);
            m_lastResult = r;
            if (r == TEST_PORT_FAILED) {
                Show(Format("\nCOM%d %s", port, LoadResString(IDS_PORT_OPEN_FAILED).c_str()));
                portFailed = true;
                break;
            }
            if (r == TEST_ANSWERED) {
                Show(NameThenText(Format("\nCOM%d, %dbps", port, baud), LoadResString(IDS_CONNECTED_AT)));
                found = baud;
                break;
            }
        }
    }
    if (!found && !portFailed && !m_bStop) Show(Format("\n%s", LoadResString(IDS_NO_BOARD_INFO).c_str()));
    saved.Restore();
    return found;
}

// ----------------------------------------------------------- speed reset

SpeedResetResult RunSpeedReset(CLinkFrame& frame, int port, int timeoutMs, const std::function<bool()>& stop) {
    SavedLink saved(frame);
    const int64_t t0 = NowMs();
    if (!frame.OpenLink(port, 115200)) {
        saved.Restore();
        return SpeedResetResult::PortFailed;
    }
    frame.ResetReceiveRing();
    // Bytes that came but were no ACK: the board's answer, damaged.
    bool heardOther = false;
    auto acknowledged = [&] {
        for (;;) {
            const uint16_t v = frame.ReadLinkByte();
            if (v == ACK) return true;
            if (v & 0x8000) return false;  // nothing more now
            heardOther = true;
        }
    };
    // A stop seen in a pause (the dialog's Close or Escape, dispatched by its
    // pump) ends the reset before the next byte, mid-sequence or not.
    enum class Pause { Waited, Acknowledged, Stopped };
    auto pause = [&](int ms) {
        const int64_t end = NowMs() + ms;
        do {
            frame.PumpPendingMessages();
            if (acknowledged()) return Pause::Acknowledged;
            if (stop && stop()) return Pause::Stopped;
        } while (NowMs() < end);
        return Pause::Waited;
    };
    for (;;) {
        Pause after = Pause::Waited;
        for (size_t i = 0; i < SPEED_RESET_SEQUENCE.size() && after == Pause::Waited; ++i) {
            frame.SendLinkByte(SPEED_RESET_SEQUENCE[i]);
            after = pause(i + 1 < SPEED_RESET_SEQUENCE.size() ? 10 : 100);
        }
        if (after == Pause::Acknowledged) {
            // The board now talks at 115200: the frame keeps the open port.
            frame.m_nComPort = port;
            frame.m_nBaudRate = 115200;
            frame.m_bLinkOpen = 1;
            return SpeedResetResult::Acknowledged;
        }
        if (after == Pause::Stopped) {
            saved.Restore();
            return SpeedResetResult::Stopped;
        }
        if (NowMs() >= t0 + timeoutMs) {
            saved.Restore();
            return heardOther ? SpeedResetResult::DamagedReply : SpeedResetResult::NoAnswer;
        }
    }
}

// ------------------------------------------------------------- dialogues

int CEngineDialogues::CountDevices() {
    // The engine reads 0 both for no answer and for a garbled one.
    const int n = m_engine.CountDevices();
    return n > 0 ? n : -1;
}

// --------------------------------------------------------------- connect

ConnectOutcome RunConnect(CLinkFrame& frame, const ConnectRequest& request, ILinkDialogues* dialogues,
                          bool showMessages) {
    ConnectOutcome out;
    CBoardProtocol& engine = frame.m_protocol;
    const int kind = engine.m_nLinkKind;
    const std::string commError = LoadResString(IDS_COMM_ERROR);
    const std::string noBoard = LoadResString(IDS_NO_BOARD_INFO);
    const std::string connecting = LoadResString(IDS_CONNECTING_BOARD);

    const bool several = kind == LINK_MULTIPORT;
    // Connect dials, opens the network and hangs up inside each target's
    // progress window, through its own dialogues; a multiplexer is searched
    // and its first device selected there too, so only the ports of a
    // multi-port link are targets of their own. A port that fails is
    // reported with the rest; a Cancel ends the loop.
    TargetPolicy policy;
    policy.dial = false;
    policy.hangUpCdma = false;
    policy.ensureNetwork = false;
    policy.allTargets = several;
    policy.openPorts = false;
    policy.onFailure = OnTargetFailure::NextTarget;
    policy.onPortFailure = OnTargetFailure::NextTarget;

    auto connectTarget = [&](const Target& target) -> int {
        const int j = target.index + 1;
        const int port = several ? target.port : request.port;
        bool success = false;
        const std::string title = several ? WithNumber(LoadResString(IDS_BOARD_CONNECTION_N), j)
                                           : LoadResString(IDS_BOARD_CONNECTION);
        std::unique_ptr<IProgress> progress = Ui().BeginProgress(title);
        bool cancelled = false;
        // A cancel ends the exchange that is waiting, at once.
        progress->SetCancelHandler([&] {
            cancelled = true;
            engine.SetBusy(false);
        });
        auto step = [&](const std::string& text) { out.steps.push_back(std::to_string(j) + ": " + text); };
        // What a failed step made of the board: silence unless a read below
        // heard a damaged reply.
        int failure = TARGET_NO_REPLY;
        auto stopped = [&] {
            if (progress->IsCancelled()) cancelled = true;
            if (cancelled) engine.SetBusy(false);
            return cancelled;
        };
        auto advance = [&] {
            progress->StepIt();
            progress->PeekAndPump();
            return !stopped();
        };
        auto text = [&](const std::string& t) {
            progress->SetText(t);
            return !stopped();
        };
        auto tries = [&](auto&& exchange) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                if (exchange()) return true;
                if (stopped()) return false;
            }
            return false;
        };

        [&] {
            step(ReasonText(Reason::StepOpen));
            // Said before the link opens: a network connect waits up to the
            // reply time-out, and the window would stand empty meanwhile.
            if (!text(connecting)) return;
            if (!frame.OpenLink(port, request.baud)) {
                if (!LastLinkRefusal().empty()) failure = TARGET_LINK_FAILED;
                return;
            }
            progress->SetRange(0, kind == LINK_MULTIPLEXER ? 6 : 3, 1);
            if (!text(connecting)) return;
            if (kind == LINK_MULTIPLEXER) {
                step("RX2001 Connect");
                if (!text("RX2001 Connect ...")) return;
                if (!dialogues || !dialogues->AdapterAttention()) return;
                if (!advance()) return;
                step("RX1001 Count Search");
                if (!text("RX1001 Count Search ...")) return;
                engine.m_nFoundDevices = dialogues->CountDevices();
                if (engine.m_nFoundDevices <= 0 || engine.m_nFoundDevices != engine.m_nDeviceCount) return;
                if (!advance()) return;
                step("Master Device 1 Connect");
                if (!text("Master Device 1 Connect ...")) return;
                if (!advance()) return;
                engine.m_nCurrentDevice = 1;
                if (!dialogues->SelectDevice(1)) return;
            } else if (kind == LINK_CDMA || kind == LINK_MODEM) {
                step(ReasonText(kind == LINK_CDMA ? Reason::StepDialCdma : Reason::StepDialModem));
                if (!dialogues || !(kind == LINK_CDMA ? dialogues->DialCdmaModem() : dialogues->DialModem())) return;
                PauseWithPump(frame, 100);
            }
            if (!text(connecting)) return;
            // Nothing comes back from a board over a one-way link (the
            // adapter and the modems above still answer): the link is up
            // for the sends, and no board is read or said to be connected.
            if (engine.OneWay()) {
                failure = TARGET_NOT_READ;
                return;
            }
            auto unread = [&] { failure = NoValidReplyResult(frame); };
            step(ReasonText(Reason::StepHandshake));
            if (!tries([&] { return engine.Handshake() != 0; })) return unread();
            if (!advance()) return;
            step(ReasonText(Reason::StepDeviceInfo));
            if (!tries([&] { return engine.ReadDeviceInfo() != 0; })) return unread();
            if (!advance()) return;
            if (engine.m_deviceInfo.appVersion > 242) {
                step(ReasonText(Reason::StepSpecialInfo));
                if (!tries([&] { return engine.ReadSpecialInfo() != 0; })) return unread();
            }
            if (!advance()) return;
            success = true;
        }();

        if (kind == LINK_CDMA && dialogues) {
            PauseWithPump(frame, 100);
            dialogues->HangUpCdmaModem();
        }
        progress.reset();
        engine.EndExchange();
        // The link is open as far as the port is.
        if (kind != LINK_NETWORK) frame.m_bLinkOpen = frame.m_comm.IsOpen() ? 1 : 0;
        if (cancelled) return TARGET_CANCELLED;
        return success ? static_cast<int>(TARGET_CONFIRMED) : failure;
    };

    const TargetsReport report = ForEachTarget(frame, policy, connectTarget);
    for (const TargetOutcome& o : report.outcomes) {
        out.result = o.result;
        if (o.result == TARGET_CANCELLED) {
            out.cancelled = true;
        } else if (o.result == TARGET_NOT_READ && !several) {
            out.notRead = true;
        } else if (o.result != TARGET_CONFIRMED) {
            out.failed = true;
            out.failedPorts.push_back(several ? o.target.port : request.port);
        }
    }
    // The loop's own bookkeeping cleared the active flag; a Cancel stays
    // with the cancelled Connect only.
    engine.EndExchange();

    if (out.cancelled) return out;
    if (out.notRead) {
        out.message = OneWayCannotReadText();
        if (showMessages) Ui().ShowMessage(out.message, kAppCaption, MsgIcon::Warning);
        return out;
    }
    if (!several && out.failed) {
        // A board that answered with a damaged reply is not sent to the cable.
        const bool answered = out.result == TARGET_DAMAGED_REPLY;
        out.message = WithResultNote(answered ? LoadResString(IDS_BOARD_REPLY_DAMAGED) : noBoard, out.result);
        // A board that refused the connection is said so, at its address.
        if (out.result == TARGET_LINK_FAILED && !LastLinkRefusal().empty()) out.message = LastLinkRefusal();
    } else if (several && !out.failedPorts.empty()) {
        out.message = Format("Port Error [%d] : ", static_cast<int>(out.failedPorts.size()));
        for (int p : out.failedPorts) out.message += Format("%d, ", p);
    }
    if (showMessages && !out.message.empty()) Ui().ShowMessage(out.message, commError, MsgIcon::Error);
    return out;
}

// ------------------------------------------------------------ disconnect

void DisconnectLink(CLinkFrame& frame, ILinkDialogues* dialogues) {
    CBoardProtocol& engine = frame.m_protocol;
    if (engine.m_nLinkKind == LINK_NETWORK) {
        // The network link closes its socket once and joins its thread.
        frame.CloseLink();
        frame.m_bLinkOpen = 0;
        return;
    }
    // A port whose device went away is closed as well, and the state is
    // cleared whatever the port was: Connect must be possible afterwards.
    const bool lineUp = frame.m_comm.IsOpen();
    frame.m_comm.Close();
    frame.m_bLinkOpen = 0;
    // A modem is hung up only while a call is up (and its port still there).
    if (engine.m_nLinkKind == LINK_CDMA && engine.m_bCdmaConnected) {
        if (dialogues && lineUp) dialogues->HangUpCdmaModem();
        engine.m_bCdmaConnected = false;
    } else if (engine.m_nLinkKind == LINK_MODEM && engine.m_bModemConnected) {
        if (dialogues && lineUp) dialogues->HangUpModem();
        engine.m_bModemConnected = false;
    }
}

} // namespace orvix
