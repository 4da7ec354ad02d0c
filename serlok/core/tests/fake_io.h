// A scripted link for the transfer tests: every send is recorded, a reply
// function puts the board's answer in the ring, and the clock moves only by
// the sleeps, so time-outs cost no real time.
#pragma once

#include "orvix/link/link_constants.h"
#include "serlok/core/serlok_io.h"

#include <deque>
#include <functional>
#include <vector>

namespace serloktest {

class FakeIo final : public orvix::ISerlokIo {
public:
    // Called with each sent frame; returns the bytes the board answers.
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> board;
    std::vector<std::vector<uint8_t>> sent;
    bool sendFails = false;
    int pumps = 0;

    bool Send(const uint8_t* data, size_t count) override {
        if (sendFails) return false;
        sent.emplace_back(data, data + count);
        if (board)
            for (uint8_t b : board(sent.back())) ring.push_back(b);
        return true;
    }
    uint16_t ReadByte() override {
        if (ring.empty()) return orvix::RING_EMPTY;
        uint8_t b = ring.front();
        ring.pop_front();
        return b;
    }
    void ResetRing() override { ring.clear(); }
    bool OutputDrained() override { return true; }
    void Pump() override { ++pumps; }
    int64_t NowMs() override { return now; }
    void SleepMs(int ms) override {
        now += ms;
        for (auto it = later.begin(); it != later.end();) {
            if (it->first > now) {
                ++it;
                continue;
            }
            ring.insert(ring.end(), it->second.begin(), it->second.end());
            it = later.erase(it);
        }
    }
    // Replies that reach the ring once the clock has passed their time.
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> later;

    std::deque<uint8_t> ring;
    int64_t now = 0;
};

} // namespace serloktest
