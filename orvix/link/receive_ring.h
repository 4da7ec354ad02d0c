// ReceiveRing: 4096 bytes between exactly one writer thread and one reader
// thread, without locks (writers on several threads take turns under a
// lock of their own, as the TCP link's two readers of its socket do). The writer moves only the write index, the reader
// only the read index (emptying the ring included). A full ring refuses
// further bytes and remembers it, so the running exchange fails instead of
// reading overwritten data.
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
            m_dropped.fetch_add(1, std::memory_order_release);
            return false;
        }
        m_data[w] = byte;
        m_write.store(next, std::memory_order_release);
        return true;
    }

    // Reader side: a byte, RING_EMPTY, or RING_OVERFLOW once the writer
    // had to refuse bytes (until Reset).
    uint16_t Take() {
        if (Overflowed()) return RING_OVERFLOW;
        uint32_t r = m_read.load(std::memory_order_relaxed);
        if (r == m_write.load(std::memory_order_acquire)) return RING_EMPTY;
        uint8_t b = m_data[r];
        m_read.store((r + 1) % RING_SIZE, std::memory_order_release);
        return b;
    }

    // Writer side: how many bytes Put accepts now. A receive path that can
    // hold bytes back (the serial chunk queue, a network receive thread)
    // waits for room instead of letting Put refuse them.
    uint32_t Free() const { return RING_SIZE - 1 - Count(); }

    bool Empty() const {
        return m_read.load(std::memory_order_acquire) == m_write.load(std::memory_order_acquire);
    }
    bool Overflowed() const { return m_dropped.load(std::memory_order_acquire) != m_droppedAtReset; }
    uint32_t Count() const {
        uint32_t w = m_write.load(std::memory_order_acquire);
        uint32_t r = m_read.load(std::memory_order_acquire);
        return (w + RING_SIZE - r) % RING_SIZE;
    }

    // Reader side: drops every byte written so far and forgets an overflow.
    // The write index is left to the writer, so a receive thread that is
    // adding bytes at this moment cannot be set back onto stale data (and
    // the network ring is emptied while its receive thread runs).
    void Reset() {
        m_droppedAtReset = m_dropped.load(std::memory_order_acquire);
        m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release);
    }

private:
    std::array<uint8_t, RING_SIZE> m_data{};
    std::atomic<uint32_t> m_write{0};
    std::atomic<uint32_t> m_read{0};
    std::atomic<uint32_t> m_dropped{0};  // bytes refused (writer)
    uint32_t m_droppedAtReset = 0;          // m_dropped at the last Reset (reader)
};

} // namespace orvix
