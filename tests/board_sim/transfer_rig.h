// A simulated board on a pseudo-terminal, loopback TCP or loopback UDP with
// the frame on this end, for the transfer tests.
#pragma once

#include "pty_harness.h"
#include "sim_board.h"

#include "orvix/link/link_frame.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace linktest {

enum class Via { Serial, Tcp, Udp };

inline constexpr int kTransferPort = 11;

// Reply time-outs of the tests. A wait the board is set to leave unanswered
// is kept short, so that the test is quick; a reply the test needs to hear
// (to tell a refusal or a damaged reply from silence, or to get past a step)
// gets the field's time-out, so that a busy machine cannot turn a late
// reply into silence.
inline constexpr int kSilentTimeoutMs = 400;
inline constexpr int kHeardTimeoutMs = 10000;

struct TransferRig {
    orvix::test::RecordingUi ui;
    std::unique_ptr<Pty> pty;
    std::unique_ptr<boardsim::SimBoard> board;
    orvix::CLinkFrame frame;

    TransferRig(boardsim::Config c, Via via, int method = orvix::METHOD_RESPONSE, int timeoutMs = 2000) {
        orvix::CBoardProtocol& p = frame.m_protocol;
        ReplyTimeouts(timeoutMs);
        p.m_nTransferMethod = method;
        p.m_nStatusPeriod = 1;
        p.m_sleep = [](int) {};
        frame.m_nNetRetryPauseMs = 20;
        if (via == Via::Serial) {
            pty = std::make_unique<Pty>();
            board = std::make_unique<boardsim::SimBoard>(pty->TakeMaster(), c);
            MapPort(kTransferPort, pty->path);
            frame.m_nComPort = kTransferPort;
        } else {
            board = via == Via::Tcp ? boardsim::SimBoard::ListenTcp(c) : boardsim::SimBoard::ListenUdp(c);
            p.m_nLinkKind = orvix::LINK_NETWORK;
            frame.m_nBoardIp = 0x7F000001;
            frame.m_nNetMethod = via == Via::Tcp ? orvix::NET_TCP : orvix::NET_UDP;
            frame.m_nTcpPort = board->Port();
            frame.m_nUdpDestIp = 0x7F000001;
            frame.m_nUdpDestPort = board->Port();
            frame.m_nBindIp = 0x7F000001;
        }
        board->Start();
    }
    ~TransferRig() {
        frame.CloseLink();
        board->Stop();
    }
    // Every reply wait of the link bounded by `timeoutMs`: kHeardTimeoutMs
    // for the steps whose replies the test needs, kSilentTimeoutMs only
    // around a step the board is set to leave unanswered.
    void ReplyTimeouts(int timeoutMs) {
        orvix::CBoardProtocol& p = frame.m_protocol;
        p.m_nReplyTimeoutMs = timeoutMs;
        p.m_nAckWindowMs = std::min(timeoutMs, 2000);
        p.m_nCheckTimeoutMs = timeoutMs;
        p.m_nStoredTimeoutMs = timeoutMs;
    }
    // Waits the heard time-out until the board takes `query` once more (it
    // is recorded before its reply goes, and a wait pumps between the bytes
    // of that reply), the short one from then on: for a board that answers
    // the requests up to `query` and is set to leave the one after it
    // unanswered. Should the reply come whole before a pump, the silent
    // wait is the heard one: slower, never wrong.
    void ShortAfterTheBoardTakes(int query) {
        auto taken = [this, query] {
            const std::vector<int> asked = board->Requests();
            return std::count(asked.begin(), asked.end(), query);
        };
        ui.onPump = [this, taken, before = taken()] {
            if (taken() > before) ReplyTimeouts(kSilentTimeoutMs);
        };
    }
    bool Open() {
        if (frame.m_protocol.m_nLinkKind == orvix::LINK_NETWORK) return frame.EnsureLinkOpen();
        return frame.OpenLink(kTransferPort, 115200);
    }
    // A multiplexer link as Connect leaves it: opened, every device found,
    // `device` selected.
    ::testing::AssertionResult OpenMultiplexer(int devices, int device) {
        orvix::CBoardProtocol& p = frame.m_protocol;
        p.m_nLinkKind = orvix::LINK_MULTIPLEXER;
        frame.m_comm.m_nDsrPollMs = 1;
        frame.m_comm.m_nDsrRisePollMs = 1;
        if (!Open()) return ::testing::AssertionFailure() << "the port does not open";
        if (p.AdapterAttention() != 1) return ::testing::AssertionFailure() << "no adapter";
        p.m_nFoundDevices = p.CountDevices();
        if (p.m_nFoundDevices != devices) return ::testing::AssertionFailure() << p.m_nFoundDevices << " devices";
        if (p.SelectDevice(device) != 1) return ::testing::AssertionFailure() << "device not selected";
        p.m_nCurrentDevice = device;
        // The selection gets no reply: wait until the board has taken it,
        // so a test that counts the selections after this starts from it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const std::vector<int> seen = board->Selections();
            if (!seen.empty() && seen.back() == device) break;
            if (std::chrono::steady_clock::now() > until)
                return ::testing::AssertionFailure() << "the board did not see the selection";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ::testing::AssertionSuccess();
    }
};

// Bytes that differ from block to block and from test to test.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// A temporary file holding `bytes`; removed with the object.
struct TempFile {
    std::string path;
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        static int serial = 0;
        path = testing::TempDir() + "orvix-transfer-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".bin";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// A private folder, removed with everything in it however the test ends;
// `path` is empty when it could not be made.
struct TempFolder {
    std::string path;
    explicit TempFolder(const std::string& prefix) {
        std::string made = testing::TempDir() + prefix + "XXXXXX";
        if (::mkdtemp(made.data())) path = made;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// Polls `done` for up to 10 s (the board answers on its own thread).
template <class F>
bool Eventually(F done) {
    auto t0 = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(10)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline double SecondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace linktest
