// The board connection without windows: the serial speed test of the
// connection dialog, the speed reset, the Connect checks of every target
// and Disconnect. The dialogs and the main frame's commands call these;
// texts they show go through callbacks, the progress through Ui().
#pragma once

#include "for_each_target.h"
#include "link_frame.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace orvix {

// The speeds of the serial dialog, in the order the speed test tries them.
inline constexpr std::array<int, 9> SERIAL_BAUD_RATES = {4800, 9600, 19200, 38400, 57600,
                                                         115200, 230400, 432000, 864000};

// String-table texts of the connection.
inline constexpr unsigned IDS_PORT_OPEN_FAILED = 61503;
inline constexpr unsigned IDS_NO_BOARD_INFO = 61504;
inline constexpr unsigned IDS_TESTING_LINK = 61514;
inline constexpr unsigned IDS_CONNECTED_AT = 61515;
inline constexpr unsigned IDS_CONNECTING_BOARD = 61558;
// The progress window's title; with "%d", the port's place on a multi-port link.
inline constexpr unsigned IDS_BOARD_CONNECTION = 61987;
inline constexpr unsigned IDS_BOARD_CONNECTION_N = 61988;

// The multiplexer adapter's and the modems' dialogues (the AT commands).
// The board link's modem and multiplexer part serves them; a null pointer
// makes every link kind that needs them fail at its first step.
class ILinkDialogues {
public:
    virtual ~ILinkDialogues() = default;
    virtual bool AdapterAttention() = 0;
    // The devices behind the adapter, or -1 without an answer.
    virtual int CountDevices() = 0;
    virtual bool SelectDevice(int device) = 0;
    virtual bool DialCdmaModem() = 0;
    virtual bool DialModem() = 0;
    // Each waits as the modem needs, clears its call flag and empties the
    // ring.
    virtual void HangUpCdmaModem() = 0;
    virtual void HangUpModem() = 0;
};

// The dialogues as the board link's engine speaks them on its open port:
// the program's own ILinkDialogues.
class CEngineDialogues final : public ILinkDialogues {
public:
    explicit CEngineDialogues(CBoardProtocol& engine) : m_engine(engine) {}
    bool AdapterAttention() override { return m_engine.AdapterAttention() != 0; }
    int CountDevices() override;
    bool SelectDevice(int device) override { return m_engine.SelectDevice(device) != 0; }
    bool DialCdmaModem() override { return m_engine.DialCdmaModem() != 0; }
    bool DialModem() override { return m_engine.DialModem() != 0; }
    void HangUpCdmaModem() override { m_engine.HangUpCdmaModem(); }
    void HangUpModem() override { m_engine.HangUpModem(); }

private:
    CBoardProtocol& m_engine;
};

// Results of TestConnection.
enum ConnectionTestResult : uint8_t {
    TEST_PORT_FAILED = 0,
    TEST_ANSWERED = 1,
    TEST_NO_ANSWER = 254,
    TEST_WRONG_ANSWER = 255,
};

// Pauses `ms` milliseconds while the link's messages are pumped.
void PauseWithPump(CLinkFrame& frame, int ms);

// The serial connection test of one port: every speed in turn, three
// passes, until a board answers the probe. Leaves the frame's port, speed
// and link as it found them (a port that was open is opened again).
class CSerialSpeedTest {
public:
    CSerialSpeedTest(CLinkFrame& frame, ILinkDialogues* dialogues);

    // One speed: opens the port at `baud`, sends the probe and reads three
    // bytes; closes the port again.
    uint8_t TestConnection(int port, int baud);
    // The whole search; the speed that answered, or 0. The messages of the
    // dialog's static text go to `m_show` as they come.
    int Run(int port);

    std::function<void(const std::string&)> m_show;
    // The probe's own engine (reply time-out 10 s; tests shorten it).
    CBoardProtocol m_testProtocol;
    int m_nPasses = 3;
    int m_lastResult = TEST_NO_ANSWER;
    // Set (with the engine's exchange-active flag cleared) to end a running
    // search after the speed being tried, as closing the dialog does.
    bool m_bStop = false;

private:
    uint8_t Probe(int port, int baud);
    void Show(const std::string& text) {
        if (m_show) m_show(text);
    }
    CLinkFrame& m_frame;
    ILinkDialogues* m_dialogues;
};

// The speed reset: with the port open at 115200 the reset sequence is sent
// until the board, switching on, answers ACK. Only then does the frame's
// speed become 115200 and the port stay open; otherwise the frame is left as
// it was. `stop` is asked in every pause between two bytes; once it says so
// the reset ends before the next byte. Bytes that came without an ACK
// among them are a damaged reply, not silence.
enum class SpeedResetResult { PortFailed, Acknowledged, NoAnswer, Stopped, DamagedReply };
SpeedResetResult RunSpeedReset(CLinkFrame& frame, int port, int timeoutMs = 10000,
                               const std::function<bool()>& stop = {});

// What the Connect command checks, after its dialog.
struct ConnectRequest {
    int port = 1;
    int baud = 115200;
};

struct ConnectOutcome {
    bool cancelled = false;
    std::vector<int> failedPorts;   // several targets: the ports that failed
    bool failed = false;            // one target: it failed
    // One target over a one-way link: the port opened, but nothing comes
    // back on it, so the board was not read (failed stays false).
    bool notRead = false;
    // One target: its TargetResult (a damaged reply, silence, not read...).
    int result = TARGET_NO_REPLY;
    std::string message;            // the box shown, empty when none
    std::vector<std::string> steps; // "target: step" of every step begun
};

// The checks of every target of the link kind (one, or every port of a
// multi-port link): open, adapter and devices or dialling, handshake,
// device information and, for newer boards, special information, with the
// "Board Connection" progress; one message for one failed target (with the
// word of a damaged reply), one summary of the failed ports for several,
// nothing after a cancel. A one-way link opens its port and reads nothing:
// the message says that it cannot read the board. The link stays open as
// far as it opened.
ConnectOutcome RunConnect(CLinkFrame& frame, const ConnectRequest& request, ILinkDialogues* dialogues,
                          bool showMessages = true);

// Closes the link: the network link, or the serial port and then a modem
// call that is up.
void DisconnectLink(CLinkFrame& frame, ILinkDialogues* dialogues);

} // namespace orvix
