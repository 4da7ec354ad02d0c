// ICMP echo over the unprivileged datagram socket, or a raw socket where
// the group range leaves the user out but the process may open one. The
// echo runs in a private network namespace of its own (loopback only, the
// group range opened or closed there, raw sockets allowed or not), so the
// test never depends on the machine's setting and never leaves loopback.
#include "platform/icmp_ping.h"
#include "platform/testing/private_network.h"

#include <gtest/gtest.h>

using namespace orvix;
using namespace orvix::test;

TEST(PingChild, FiveEchoesFromLoopback) {
    if (!InPrivateNetworkChild()) GTEST_SKIP() << "runs inside the namespace of Ping.EchoesInAPrivateNamespace";
    IcmpPing ping;
    ASSERT_TRUE(ping.Init()) << ping.LastError();
    for (int i = 0; i < 5; ++i) {
        PingRequest r;
        r.target = "127.0.0.1";
        r.size = static_cast<uint8_t>(i == 0 ? 0 : 32);  // an empty echo too
        r.timeoutMs = 5000;
        ASSERT_TRUE(ping.Echo(r)) << ping.LastError();
        EXPECT_EQ(r.replyAddress, 0x7F000001u);
        EXPECT_LT(r.roundTripMs, 5000u);
    }
    PingRequest unknown;
    unknown.target = "no-such-host.invalid";
    EXPECT_FALSE(ping.Echo(unknown));
}

TEST(PingChild, RefusalNamesTheSetting) {
    if (!InPrivateNetworkChild()) GTEST_SKIP() << "runs inside the namespace of Ping.ClosedGroupRangeIsExplained";
    IcmpPing ping;
    EXPECT_FALSE(ping.Init());
    EXPECT_TRUE(ping.Refused());
    EXPECT_FALSE(ping.GroupRange().empty());
    EXPECT_NE(ping.LastError().find("net.ipv4.ping_group_range"), std::string::npos) << ping.LastError();
    PingRequest r;
    r.target = "127.0.0.1";
    EXPECT_FALSE(ping.Echo(r));
}

TEST(Ping, EchoesInAPrivateNamespace) {
    if (!PrivateNetworkAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(RunInPrivateNetwork("0 0", "PingChild.FiveEchoesFromLoopback"), 0);
}

TEST(Ping, ClosedGroupRangeIsExplained) {
    if (!PrivateNetworkAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(RunInPrivateNetwork("", "PingChild.RefusalNamesTheSetting", false), 0);
}

// Root (or a program given CAP_NET_RAW) outside the group range echoes
// through a raw socket.
TEST(Ping, ClosedGroupRangeEchoesThroughARawSocket) {
    if (!PrivateNetworkAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(RunInPrivateNetwork("", "PingChild.FiveEchoesFromLoopback"), 0);
}

TEST(Ping, ChecksumOfAnEchoRequest) {
    // Type 8, code 0, checksum 0, id 0x1234, sequence 1, data "EEE" (an odd
    // length: the last byte counts as the high half of a word).
    uint8_t m[] = {8, 0, 0, 0, 0x12, 0x34, 0, 1, 'E', 'E', 'E'};
    const uint16_t sum = IcmpChecksum(m, sizeof m);
    m[2] = static_cast<uint8_t>(sum >> 8);
    m[3] = static_cast<uint8_t>(sum);
    EXPECT_EQ(IcmpChecksum(m, sizeof m), 0);  // a message with its checksum sums to zero
    EXPECT_EQ(sum, 0x5B85);
}

TEST(Ping, EchoRepliesOfAnotherSizeOrContentAreRefused) {
    auto message = [](uint8_t type, uint16_t seq, std::vector<uint8_t> data) {
        std::vector<uint8_t> m = {type, 0, 0, 0, 0, 0, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
        m.insert(m.end(), data.begin(), data.end());
        return m;
    };
    struct Case { std::vector<uint8_t> m; size_t size; EchoCheck expect; };
    const Case cases[] = {
        {message(0, 7, std::vector<uint8_t>(32, 'E')), 32, ECHO_MATCH},
        {message(0, 7, {}), 0, ECHO_MATCH},
        {message(0, 7, std::vector<uint8_t>(31, 'E')), 32, ECHO_WRONG_DATA},
        {message(0, 7, std::vector<uint8_t>(33, 'E')), 32, ECHO_WRONG_DATA},
        {message(0, 7, std::vector<uint8_t>{'E', 'E', 'F', 'E'}), 4, ECHO_WRONG_DATA},
        {message(0, 8, std::vector<uint8_t>(32, 'E')), 32, ECHO_OTHER},   // another request's reply
        {message(8, 7, std::vector<uint8_t>(32, 'E')), 32, ECHO_OTHER},   // not a reply
        {{0, 0, 0}, 0, ECHO_OTHER},                                        // shorter than a header
    };
    for (const Case& c : cases) EXPECT_EQ(CheckEchoReply(c.m.data(), c.m.size(), c.size, 7), c.expect);
}
