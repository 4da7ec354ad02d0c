// libFuzzer target: the terminal's block send against a board whose every
// answer is a slice of the input (probe, header, status, missing list, end).
// The send ends on its own with one of its results; a result that speaks of
// the end (done, not confirmed, refused) comes only after the end frame went
// out. Its clock moves only by its sleeps.
#include "orvix/link/link_constants.h"
#include "serlok/core/block_send.h"

#include <cstdlib>
#include <deque>
#include <vector>

namespace {

class ReplayIo final : public orvix::ISerlokIo {
public:
    ReplayIo(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Send(const uint8_t* frame, size_t count) override {
        if (count > 600) std::abort();  // never more than one frame
        if (count >= 3 && frame[0] == 0x16 && frame[1] == 0xA8 && frame[2] == 0xEC) endSent = true;
        // Every send takes the next slice of the input as the board's answer.
        if (m_pos < m_size) {
            size_t want = m_data[m_pos++];
            size_t n = std::min(want, m_size - m_pos);
            m_ring.insert(m_ring.end(), m_data + m_pos, m_data + m_pos + n);
            m_pos += n;
        }
        return true;
    }
    uint16_t ReadByte() override {
        if (m_ring.empty()) return orvix::RING_EMPTY;
        uint8_t b = m_ring.front();
        m_ring.pop_front();
        return b;
    }
    void ResetRing() override { m_ring.clear(); }
    bool OutputDrained() override { return true; }
    void Pump() override {}
    int64_t NowMs() override { return m_now; }
    void SleepMs(int ms) override { m_now += ms; }
    bool endSent = false;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    std::deque<uint8_t> m_ring;
    int64_t m_now = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayIo io(data, size);
    orvix::CBlockSender sender(io);
    sender.ymLimitKb = 1;
    sender.passPauseMs = 10;
    std::vector<uint8_t> file(3 * 512 + 100, 0x5A);
    switch (sender.SendData(file)) {
    case orvix::BLOCK_SEND_PROBE:
    case orvix::BLOCK_SEND_HEADER:
    case orvix::BLOCK_SEND_DATA:
        break;
    case orvix::BLOCK_SEND_OK:
    case orvix::BLOCK_SEND_END:
    case orvix::BLOCK_SEND_UNCONFIRMED:
        if (!io.endSent) std::abort();
        break;
    default:  // BLOCK_SEND_FILE (the data are there) or no result at all
        std::abort();
    }
    return 0;
}
