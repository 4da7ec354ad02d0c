#include "orvix/link/receive_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvix;

TEST(ReceiveRing, HoldsAtMost4095AndRefusesInsteadOfOverwriting) {
    ReceiveRing ring;
    EXPECT_EQ(ring.Take(), RING_EMPTY);
    for (int i = 0; i < 4095; ++i) ASSERT_TRUE(ring.Put(static_cast<uint8_t>(i)));
    EXPECT_EQ(ring.Count(), 4095u);
    EXPECT_FALSE(ring.Put(0xAA));  // full: refused, not wrapped over unread bytes
    EXPECT_TRUE(ring.Overflowed());
    EXPECT_EQ(ring.Take(), RING_OVERFLOW);  // the exchange that reads it fails
    ring.Reset();
    EXPECT_FALSE(ring.Overflowed());
    EXPECT_EQ(ring.Take(), RING_EMPTY);
}

TEST(ReceiveRing, WrapsAroundInOrder) {
    ReceiveRing ring;
    int next = 0, expect = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 3000; ++i) ASSERT_TRUE(ring.Put(static_cast<uint8_t>(next++)));
        for (int i = 0; i < 3000; ++i) ASSERT_EQ(ring.Take(), static_cast<uint8_t>(expect++));
    }
    EXPECT_EQ(ring.Take(), RING_EMPTY);
}

TEST(ReceiveRing, OneWriterThreadAndOneReaderThreadWithoutLocks) {
    ReceiveRing ring;
    constexpr int kBytes = 300000;
    std::thread writer([&] {
        for (int i = 0; i < kBytes; ++i) {
            while (ring.Count() >= RING_SIZE - 1) std::this_thread::yield();
            ASSERT_TRUE(ring.Put(static_cast<uint8_t>(i * 13)));
        }
    });
    int got = 0;
    bool ordered = true;
    while (got < kBytes) {
        uint16_t v = ring.Take();
        ASSERT_NE(v, RING_OVERFLOW);
        if (v == RING_EMPTY) { std::this_thread::yield(); continue; }
        ordered = ordered && v == static_cast<uint8_t>(got * 13);
        ++got;
    }
    writer.join();
    EXPECT_TRUE(ordered);
}

// The network ring is emptied before each request while its receive thread
// keeps writing. Emptying must never hand out bytes written before it: the
// writer sends numbered two-byte values (first byte marked by bit 7) and
// publishes the last one it completed; after each reset every value read
// must be newer than the one published at that moment.
TEST(ReceiveRing, ResetWhileTheWriterRunsNeverReplaysOldBytes) {
    ReceiveRing ring;
    constexpr int kValues = 16000;  // below 2^14: values stay unique
    std::atomic<int> published{-1};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int v = 0; v < kValues; ++v) {
            while (ring.Count() >= RING_SIZE - 2) std::this_thread::yield();
            ring.Put(static_cast<uint8_t>(0x80 | (v >> 7)));
            ring.Put(static_cast<uint8_t>(v & 0x7F));
            published.store(v, std::memory_order_release);
        }
        done = true;
    });
    int floor = -1, last = -1, high = -1, resets = 0;
    while (!done || !ring.Empty()) {
        if (++resets % 7 == 0) {
            // Every value published by now was written before the reset.
            floor = published.load(std::memory_order_acquire);
            ring.Reset();
            last = floor;
            high = -1;
        }
        for (int i = 0; i < 6; ++i) {
            uint16_t b = ring.Take();
            ASSERT_NE(b, RING_OVERFLOW);
            if (b == RING_EMPTY) break;
            if (b & 0x80) { high = b & 0x7F; continue; }
            if (high < 0) continue;  // the first half was dropped by the reset
            int v = high << 7 | b;
            high = -1;
            ASSERT_GT(v, last) << "a value written before the reset, or out of order";
            last = v;
        }
    }
    writer.join();
    EXPECT_GT(resets, 10);
}
