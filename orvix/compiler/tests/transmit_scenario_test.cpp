// The plain rules of Transmit > Scenario: storage mode, capacity, the size
// and time texts, the storage-use texts and the delete command.
#include "orvix/compiler/transmit_scenario.h"

#include <gtest/gtest.h>

using namespace orvix;

TEST(TransmitRules, StorageModeFromCapabilities) {
    struct Case {
        uint8_t caps;
        int norFlash;
        StorageMode want;
    };
    const Case cases[] = {
        {0x00, 0, {0, 0, 0}},
        {0x02, 0, {1, 1, 0}},
        {0x12, 0, {0, 2, 1}},  // both groups: chunked storage wins
        {0x30, 0, {0, 2, 3}},
        {0x70, 1, {0, 0, 0}},  // NOR flash keeps one container
        {0x0E, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseStorageMode(c.caps, c.norFlash), c.want) << int(c.caps);
}

TEST(TransmitRules, Capacity) {
    struct Case {
        uint32_t model, rom;
        bool chunk;
        int code;
        uint32_t want;
    };
    const Case cases[] = {
        {0xA002, 4u << 20, false, 0, (4u << 20) - 0x80000},
        {0xDC10, 4u << 20, true, 3, 0x28000000u},
        {0xDC10, 4u << 20, true, 1, 0xA000000u},
        {0xDC10, 4u << 20, true, 7, (4u << 20) - 0x280000},  // other codes keep the size
        {0xDC10, 4u << 20, false, 0, (4u << 20) - 0x280000},
        {0xB000, 0x40000, false, 0, 0},    // below the reserved part: 0, not 4 GB
        {0xDC00, 0x100000, false, 0, 0},
        {0xB000, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        DeviceInfo d;
        d.modelCode = c.model;
        d.romSize = c.rom;
        EXPECT_EQ(BoardCapacity(d, c.chunk, c.code), c.want) << std::hex << c.model << " " << c.rom;
    }
}

TEST(TransmitRules, Texts) {
    EXPECT_EQ(TransmitSizeText(0), "1KB");
    EXPECT_EQ(TransmitSizeText(1023), "1KB");
    EXPECT_EQ(TransmitSizeText(1024), "1KB");
    EXPECT_EQ(TransmitSizeText(0x8003FF), "8192KB");
    EXPECT_EQ(TransmitSizeText(0x800400), "8MB");
    EXPECT_EQ(TransmitSizeText(uint64_t{5} << 32), "20480MB");
    EXPECT_EQ(ElapsedText(3725), "01:02:05");
    EXPECT_EQ(ElapsedText(0), "00:00:00");
    EXPECT_EQ(ModelPauseMs(0xE123), 5000);
    EXPECT_EQ(ModelPauseMs(0xA002), 2000);
    EXPECT_EQ(ModelPauseMs(0xB000), 500);
}

TEST(TransmitRules, UsageAndSendButton) {
    auto entry = [](uint64_t size, bool send, int packed = 0) {
        TransferEntry e;
        e.fileSize = size;
        e.packedSize = packed;
        e.send = send;
        return e;
    };
    const uint64_t cap = 4u << 20;
    // The sum equal to the capacity keeps Send disabled, one byte less enables it.
    EXPECT_FALSE(ComputeTransferUsage({entry(cap - 1000, true), entry(1000, true)}, cap, 0, cap, false).sendEnabled);
    EXPECT_TRUE(ComputeTransferUsage({entry(cap - 1001, true), entry(1000, true)}, cap, 0, cap, false).sendEnabled);
    // An oversized chosen file disables Send; unchosen it does not.
    EXPECT_FALSE(ComputeTransferUsage({entry(600000, true)}, cap, 0, 512000, false).sendEnabled);
    EXPECT_TRUE(ComputeTransferUsage({entry(600000, false), entry(10, true)}, cap, 0, 512000, false).sendEnabled);
    // The packed size decides the limit when the board counts packed sizes.
    EXPECT_TRUE(ComputeTransferUsage({entry(600000, true, 1000)}, cap, 0, 512000, true).sendEnabled);

    TransferUsage u = ComputeTransferUsage({entry(1023 * 1024, true), entry(5, false)}, cap, 1u << 20, cap, false);
    EXPECT_EQ(u.selectedCount, 1);
    EXPECT_EQ(u.capacity, "4 MB");
    EXPECT_EQ(u.freeSpace, "1 MB");
    EXPECT_EQ(u.used, "3 MB");
    EXPECT_EQ(u.toSend, "1023 KB");
    EXPECT_EQ(u.share, "25.0 %");
    EXPECT_EQ(u.counter, "0 / 1");
    EXPECT_EQ(ComputeTransferUsage({entry(2u << 20, true)}, cap, 0, cap, false).toSend, " 2.0 MB");
    // No capacity reported: no division by 0, Send disabled.
    TransferUsage none = ComputeTransferUsage({entry(10, true)}, 0, 0, cap, false);
    EXPECT_EQ(none.capacity, "1 MB");
    EXPECT_EQ(none.share, " 0.0 %");
    EXPECT_FALSE(none.sendEnabled);
}

TEST(TransmitRules, DeleteCommand) {
    EXPECT_EQ(DeleteListPacket({30, 30, 5, 2048, 24, 2047, -1}),
              (std::vector<uint8_t>{0x1F, 0x09, 3, 0, 30, 0, 24, 0, 0xFF, 0x07}));
    EXPECT_EQ(DeleteListPacket({}), (std::vector<uint8_t>{0x1F, 0x09, 0, 0}));
    std::vector<int> many;
    for (int n = 24; n < 24 + 1500; ++n) many.push_back(n);
    auto packets = DeleteListNetPackets(many);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].size(), 4u + 2 * 1019);  // fits one network data command
    EXPECT_EQ(packets[1][2] | (packets[1][3] << 8), 1500 - 1019);
    EXPECT_EQ(packets[1][4] | (packets[1][5] << 8), 24 + 1019);
}
