// The network connection dialog's Ping with the program's own echo request
// (PingBoard), run again in a private network namespace: loopback answers
// all five requests where echo is allowed, and where it is not the dialog
// shows why.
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
        EXPECT_NE(message.find("[" + std::to_string(k) + "] Reply from 127.0.0.1: bytes=32 times"), std::string::npos)
            << message;
    EXPECT_NE(message.find("Sent = 5, Received = 5, Lost = 0(0% loss)"), std::string::npos) << message;
}

TEST(NetPingChild, RefusedEchoShowsWhy) {
    if (!test::InPrivateNetworkChild()) GTEST_SKIP() << "runs inside the namespace of NetPing.RefusedEchoIsExplained";
    const std::string message = PingLoopback();
    EXPECT_NE(message.find("[1] "), std::string::npos) << message;
    // The table's text, with the setting's value and how to allow it.
    EXPECT_NE(message.find("net.ipv4.ping_group_range 설정(현재 "), std::string::npos) << message;
    EXPECT_NE(message.find("setcap cap_net_raw+ep"), std::string::npos) << message;
    EXPECT_EQ(message.find("Reply from"), std::string::npos) << message;
    EXPECT_NE(message.find("Received = 0, Lost = 5(100% loss)"), std::string::npos) << message;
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
