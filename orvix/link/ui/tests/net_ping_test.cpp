// The network connection dialog's Ping with the program's own echo request
// (PingBoard), run again in a private network namespace: loopback answers
// all five requests where echo is allowed, and where it is not the dialog
// shows why once, then the statistics.
#include "orvix/link/net_link.h"
#include "orvix/link/ui/net_connect_dlg.h"

#include "platform/resources.h"
#include "platform/testing/private_network.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

namespace orvix {
namespace {

std::string PingLoopback() {
    UseBuiltinResources(OrvixBuiltinResources());
    test::RecordingUi ui;
    CNetConnectDlg dlg(nullptr);
    dlg.m_nBoardIp = 0x7F000001;
    dlg.m_nPingGapMs = 10;
    dlg.m_echo = PingBoard;
    dlg.InitDialog();
    dlg.OnPing();
    EXPECT_TRUE(ui.messages.empty());
    return dlg.m_strMessage;
}

TEST(NetPingChild, LoopbackAnswersFiveTimes) {
    if (!test::InPrivateNetworkChild()) GTEST_SKIP() << "runs inside the namespace of NetPing.FiveRepliesFromLoopback";
    const std::string message = PingLoopback();
    for (int k = 1; k <= 5; ++k)
        EXPECT_NE(message.find("[" + std::to_string(k) + "] 127.0.0.1의 응답: 바이트=32 시간"), std::string::npos)
            << message;
    // The replies and the statistics in the interface language (the
    // program's own, Korean).
    EXPECT_NE(message.find("보냄 = 5, 받음 = 5, 손실 = 0(0% 손실)"), std::string::npos) << message;
}

TEST(NetPingChild, RefusedEchoShowsWhy) {
    if (!test::InPrivateNetworkChild()) GTEST_SKIP() << "runs inside the namespace of NetPing.RefusedEchoIsExplained";
    const std::string message = PingLoopback();
    EXPECT_EQ(message.rfind("[1] ", 0), 0u) << message;
    // The table's text, with the setting's value and how to allow it, once:
    // the statistics follow it.
    const size_t why = message.find("net.ipv4.ping_group_range 설정(현재 ");
    EXPECT_NE(why, std::string::npos) << message;
    EXPECT_EQ(message.find("net.ipv4.ping_group_range 설정(현재 ", why + 1), std::string::npos) << message;
    EXPECT_NE(message.find("setcap cap_net_raw+ep"), std::string::npos) << message;
    EXPECT_EQ(message.find("의 응답"), std::string::npos) << message;
    const size_t statistics = message.find("받음 = 0, 손실 = 5(100% 손실)");
    EXPECT_NE(statistics, std::string::npos) << message;
    EXPECT_GT(statistics, why) << message;
}

TEST(NetPing, FiveRepliesFromLoopback) {
    if (!test::PrivateNetworkAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(test::RunInPrivateNetwork("0 0", "NetPingChild.LoopbackAnswersFiveTimes"), 0);
}

TEST(NetPing, RefusedEchoIsExplained) {
    if (!test::PrivateNetworkAvailable()) GTEST_SKIP() << "user and network namespaces are not available here";
    EXPECT_EQ(test::RunInPrivateNetwork("", "NetPingChild.RefusedEchoShowsWhy", false), 0);
}

} // namespace
} // namespace orvix
