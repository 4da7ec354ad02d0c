/*
 * Exercises a byte ring at its limits: full, wrapped around, and shared by one writer and one
 * reader thread. Put adds bytes and Take returns either the oldest one or a mark, RING_EMPTY or
 * RING_OVERFLOW. After a refused Put, Take reports the overflow although 4095 bytes are waiting,
 * and Reset returns the ring to empty.
 */
#include "orvix/link/receive_ring.h"

#include <gtest/gtest.h>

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
        // Five rounds move 15000 bytes through 4095 places, so the positions wrap while the ring
        // itself never fills.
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
        // 13 is odd, so the values pass through all 256 bytes before repeating and a lost byte
        // shows.
        ordered = ordered && v == static_cast<uint8_t>(got * 13);
        ++got;
    }
    writer.join();
    EXPECT_TRUE(ordered);
}
