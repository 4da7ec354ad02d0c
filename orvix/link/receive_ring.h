// ReceiveRing: 4096 bytes between exactly one writer thread and one reader
// thread, without locks. The writer moves only the write index, the reader
// only the read index. A full ring refuses further bytes and remembers it,
// so the running exchange fails instead of reading overwritten data.
#pragma once

#include "link_constants.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace orvix {

class ReceiveRing {
public:
    // Writer side. false when the ring is full (the byte is dropped and the
    // overflow mark set; unread bytes stay intact).
    bool Put(uint8_t byte) {
        uint32_t w = m_write.load(std::memory_order_relaxed);
        uint32_t next = (w + 1) % RING_SIZE;
        if (next == m_read.load(std::memory_order_acquire)) {
            m_overflow.store(true, std::memory_order_release);
            return false;
        }
        m_data[w] = byte;
        m_write.store(next, std::memory_order_release);
        return true;
    }

    // Reader side: a byte, RING_EMPTY, or RING_OVERFLOW once the writer
    // had to refuse bytes (until Reset).
    uint16_t Take() {
        if (m_overflow.load(std::memory_order_acquire)) return RING_OVERFLOW;
        uint32_t r = m_read.load(std::memory_order_relaxed);
        if (r == m_write.load(std::memory_order_acquire)) return RING_EMPTY;
        uint8_t b = m_data[r];
        m_read.store((r + 1) % RING_SIZE, std::memory_order_release);
        return b;
    }

    bool Empty() const {
        return m_read.load(std::memory_order_acquire) == m_write.load(std::memory_order_acquire);
    }
    bool Overflowed() const { return m_overflow.load(std::memory_order_acquire); }
    uint32_t Count() const {
        uint32_t w = m_write.load(std::memory_order_acquire);
        uint32_t r = m_read.load(std::memory_order_acquire);
        return (w + RING_SIZE - r) % RING_SIZE;
    }

    // Empties the ring; only before a request, when no writer is adding a
    // reply.
    void Reset() {
        m_read.store(0, std::memory_order_release);
        m_write.store(0, std::memory_order_release);
        m_overflow.store(false, std::memory_order_release);
    }

private:
    std::array<uint8_t, RING_SIZE> m_data{};
    std::atomic<uint32_t> m_write{0};
    std::atomic<uint32_t> m_read{0};
    std::atomic<bool> m_overflow{false};
};

} // namespace orvix
