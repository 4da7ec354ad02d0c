// A board for the speed test and the speed reset on the master side of a
// pseudo-terminal (header only, shared by the link and dialog tests).
#pragma once

#include "pty_harness.h"

#include "orvix/link/link_constants.h"
#include "platform/serial_port.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace linktest {

using namespace std::chrono_literals;

// A board that answers the connection probe only when the line runs at its
// own speed (the speed the terminal is set to), and acknowledges the speed
// reset sequence at 115200 once it has been "switched on".
class SpeedBoard {
public:
    // `resetAnswer`: what a switched-on board answers the reset sequence
    // (a garbled answer: bytes other than ACK).
    SpeedBoard(int master, uint32_t baud, std::vector<uint8_t> answer = {'O', 'R', 'V'}, int onAfterMs = 0,
               std::vector<uint8_t> resetAnswer = {orvix::ACK})
        : m_fd(master), m_baud(baud), m_answer(std::move(answer)), m_resetAnswer(std::move(resetAnswer)),
          m_on(std::chrono::steady_clock::now() + std::chrono::milliseconds(onAfterMs)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~SpeedBoard() {
        m_run = false;
        m_thread.join();
        close(m_fd);
    }
    int Probes() const { return m_probes; }
    int Resets() const { return m_resets; }

private:
    void Run() {
        std::vector<uint8_t> in;
        while (m_run) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            uint8_t buf[256];
            ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            in.insert(in.end(), buf, buf + n);
            uint32_t line = 0;
            orvix::ReadBaudRate(m_fd, line);
            auto ends = [&](const auto& tail) {
                return in.size() >= tail.size() && std::equal(tail.begin(), tail.end(), in.end() - tail.size());
            };
            if (ends(orvix::CONNECT_TEST_PROBE)) {
                ++m_probes;
                if (line == m_baud) WriteAll(m_fd, m_answer);
                in.clear();
            } else if (ends(orvix::SPEED_RESET_SEQUENCE)) {
                ++m_resets;
                if (line == 115200 && std::chrono::steady_clock::now() >= m_on) WriteAll(m_fd, m_resetAnswer);
                in.clear();
            }
        }
    }
    int m_fd;
    uint32_t m_baud;
    std::vector<uint8_t> m_answer;
    std::vector<uint8_t> m_resetAnswer;
    std::chrono::steady_clock::time_point m_on;
    std::atomic<bool> m_run{true};
    std::atomic<int> m_probes{0}, m_resets{0};
    std::thread m_thread;
};

} // namespace linktest
