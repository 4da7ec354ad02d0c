/*
 * Checks how communication settings move between the protocol object, the setup values and the
 * text a user sees or types. CommSetupValues is read from a CBoardProtocol or filled by hand,
 * repaired by Normalize and written back by ApplyTo, with AddChosenPort guarding its port list.
 * The later tests give dial strings, timeouts, addresses and ping results to single functions and
 * compare what comes back. No state passes from one test to another.
 */
#include "orvix/link/link_settings.h"

#include <gtest/gtest.h>

namespace orvix {
namespace {

// Normalize replaces only what it cannot accept: block sizes 2048, 0 and 63 become 1024, a
// negative period becomes 10, and methods 3 and -1 become 1. A period of 0 is kept.
TEST(CommSetupRules, OpeningValues) {
    struct Case { int block, wantBlock, wantIndex, period, wantPeriod, method, wantMethod; };
    const Case cases[] = {
        {512, 512, 1, 1, 1, 2, 2},   {300, 300, 0, 0, 0, 0, 0},  // unlisted stays, shows 1024
        {2048, 1024, 0, -1, 10, 3, 1}, {0, 1024, 0, -5, 10, -1, 1}, {63, 1024, 0, 5, 5, 1, 1},
        {64, 64, 4, 0, 0, 2, 2},
    };
    for (const auto& c : cases) {
        CommSetupValues v;
        v.blockSize = c.block;
        v.statusPeriod = c.period;
        v.transferMethod = c.method;
        v.Normalize();
        EXPECT_EQ(v.blockSize, c.wantBlock) << c.block;
        EXPECT_EQ(v.BlockSizeIndex(), c.wantIndex) << c.block;
        EXPECT_EQ(v.statusPeriod, c.wantPeriod) << c.period;
        EXPECT_EQ(v.transferMethod, c.wantMethod) << c.method;
    }
}

// Ports are numbers in the protocol and COM names in the setup values, in stored order.
TEST(CommSetupRules, PortListRoundTrip) {
    CBoardProtocol e;
    e.m_nPortCount = 4;
    e.m_portList = {};
    e.m_portList[0] = 3;
    e.m_portList[1] = 0;  // not a port: not shown
    e.m_portList[2] = 10;
    e.m_portList[3] = 2;
    CommSetupValues v = CommSetupValues::FromProtocol(e);
    EXPECT_EQ(v.chosenPorts, (std::vector<std::string>{"COM3", "COM10", "COM2"}));
    v.chosenPorts = {"COM2", "COM10"};
    v.linkKind = LINK_MULTIPORT;
    v.ApplyTo(e);
    EXPECT_EQ(e.m_nPortCount, 2);
    EXPECT_EQ(e.m_portList[0], 2u);
    EXPECT_EQ(e.m_portList[1], 10u);
    // This slot held 10 before, so ApplyTo has to clear what a longer list left behind.
    EXPECT_EQ(e.m_portList[2], 0u);
    EXPECT_EQ(e.m_nLinkKind, LINK_MULTIPORT);
}

// Ports are ordered by number, so COM2 comes before COM10, which plain text order would reverse. A
// refused name returns false and leaves the list as it was.
TEST(CommSetupRules, ChosenPortsSortedOnceAndAtMost63) {
    std::vector<std::string> chosen;
    EXPECT_TRUE(AddChosenPort(chosen, "COM10"));
    EXPECT_TRUE(AddChosenPort(chosen, "COM2"));
    EXPECT_FALSE(AddChosenPort(chosen, "COM2"));
    EXPECT_FALSE(AddChosenPort(chosen, "COM"));
    EXPECT_FALSE(AddChosenPort(chosen, "/dev/ttyS0"));
    EXPECT_EQ(chosen, (std::vector<std::string>{"COM2", "COM10"}));
    chosen.clear();
    int added = 0;
    // Of 70 different ports the first 63 are taken and the other 7 refused.
    for (int n = 1; n <= 70; ++n) added += AddChosenPort(chosen, "COM" + std::to_string(n)) ? 1 : 0;
    EXPECT_EQ(added, 63);
    CBoardProtocol e;
    CommSetupValues v;
    v.chosenPorts = chosen;
    v.ApplyTo(e);
    EXPECT_EQ(e.m_nPortCount, 63);
    EXPECT_EQ(e.m_portList[63], 0u);
}

TEST(CommSetupRules, DialCharactersAndTimeouts) {
    // The letters A, D and H, the semicolon and the line breaks are dropped, while both T's, the
    // space and the hyphen stay.
    EXPECT_EQ(DialCharactersOnly("ATD 010-1234;\r\nATH"), "T 010-1234T");
    EXPECT_EQ(DialCharactersOnly("*99#,W"), "*99#,W");
    EXPECT_EQ(DialCharactersOnly(std::string(100, '1')).size(), 40u);
    struct Case { const char* text; std::optional<int> value; };
    // 1 and 60 are both accepted. "0010" is refused although its value would be in range.
    const Case cases[] = {{"1", 1}, {"60", 60}, {"15", 15}, {"0", std::nullopt}, {"61", std::nullopt},
                          {"abc", std::nullopt}, {"", std::nullopt}, {"-5", std::nullopt}, {"0010", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseReplyTimeout(c.text), c.value) << c.text;
}

TEST(AddressRules, Ipv4) {
    struct Case { const char* text; std::optional<uint32_t> address; };
    const Case cases[] = {{"192.168.0.2", 0xC0A80002u}, {"127.0.0.1", 0x7F000001u}, {"0.0.0.0", 0u},
                          {"255.255.255.255", 0xFFFFFFFFu}, {"256.1.1.1", std::nullopt}, {"1.2.3", std::nullopt},
                          {"", std::nullopt}, {"1.2.3.4.5", std::nullopt}, {"1..2.3", std::nullopt},
                          {" 1.2.3.4", std::nullopt}, {"0001.2.3.4", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseIpv4(c.text), c.address) << c.text;
    EXPECT_EQ(FormatIpv4(0xC0A80002u), "192.168.0.2");
}

TEST(PingRules, LinesAndStatistics) {
    EchoReply r;
    r.status = EchoReply::Reply;
    r.roundTripMs = 0;
    EXPECT_EQ(PingLine(1, "127.0.0.1", r), "[1] Reply from 127.0.0.1: bytes=32 times<1ms TTL=128\n");
    r.roundTripMs = 12;
    EXPECT_EQ(PingLine(5, "127.0.0.1", r), "[5] Reply from 127.0.0.1: bytes=32 times=12ms TTL=128\n");
    r.status = EchoReply::TimedOut;
    EXPECT_EQ(PingLine(3, "10.0.0.9", r), "[3] Request timed out.\n");
    // A reason for no request at all is shown whole, however long.
    r.status = EchoReply::Failed;
    r.reason = std::string(300, 'r') + " end";
    EXPECT_EQ(PingLine(2, "127.0.0.1", r), "[2] " + r.reason + "\n");
    EXPECT_EQ(PingStatistics("127.0.0.1", 5, 5),
              "\nPing statistics for 127.0.0.1:\n\n\tPackets: Sent = 5, Received = 5, Lost = 0(0% loss)");
    // Only the end of the text is compared: 2 lost of 5 sent is 40%.
    EXPECT_EQ(PingStatistics("x", 5, 3).substr(PingStatistics("x", 5, 3).find("Received")),
              "Received = 3, Lost = 2(40% loss)");
}

} // namespace
} // namespace orvix
