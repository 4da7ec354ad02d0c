// ICMP echo over the unprivileged datagram socket. The echo runs in a
// private network namespace of its own (loopback only, the group range
// opened or closed there), so the test never depends on the machine's
// setting and never leaves loopback.
#include "platform/icmp_ping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace orvix;

namespace {

const char* kChildMode = "ORVIX_PING_CHILD";

std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool NamespacesAvailable() {
    return std::system("unshare -rn true >/dev/null 2>&1") == 0 &&
           std::system("unshare -rn sh -c 'ip link set lo up' >/dev/null 2>&1") == 0;
}

// Runs the child test `filter` in a new user and network namespace (where
// only group 0, the caller's own group, is mapped) with
// the given group range; its exit status.
int RunInNamespace(const std::string& range, const std::string& filter) {
    // An empty range keeps the namespace's own default, which is closed.
    std::string open = range.empty() ? "" : "echo \"" + range + "\" > /proc/sys/net/ipv4/ping_group_range && ";
    std::string cmd = "unshare -rn sh -c 'ip link set lo up && " + open + kChildMode + "=1 exec \"" + SelfPath() +
                      "\" --gtest_filter=" + filter + "' >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

} // namespace

TEST(PingChild, FiveEchoesFromLoopback) {
    if (!std::getenv(kChildMode)) GTEST_SKIP() << "runs inside the namespace of Ping.EchoesInAPrivateNamespace";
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
    if (!std::getenv(kChildMode)) GTEST_SKIP() << "runs inside the namespace of Ping.ClosedGroupRangeIsExplained";
    IcmpPing ping;
    EXPECT_FALSE(ping.Init());
    EXPECT_NE(ping.LastError().find("net.ipv4.ping_group_range"), std::string::npos) << ping.LastError();
    PingRequest r;
    r.target = "127.0.0.1";
    EXPECT_FALSE(ping.Echo(r));
}

TEST(Ping, EchoesInAPrivateNamespace) {
    if (!NamespacesAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(RunInNamespace("0 0", "PingChild.FiveEchoesFromLoopback"), 0);
}

TEST(Ping, ClosedGroupRangeIsExplained) {
    if (!NamespacesAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(RunInNamespace("", "PingChild.RefusalNamesTheSetting"), 0);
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
