// The network link (loopback TCP and UDP) and the network file senders
// against the simulated board.
#include "transfer_rig.h"

#include "orvix/link/for_each_target.h"
#include "orvix/link/net_link.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <netinet/in.h>

using namespace orvix;
using namespace linktest;

namespace {

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

struct NetCase {
    const char* name;
    Via via;
    bool scenario;
    size_t size;
    int16_t version;
    size_t blocks;
    int width;
};

class NetSenders : public ::testing::TestWithParam<NetCase> {};

} // namespace

TEST_P(NetSenders, TheBoardHoldsExactlyTheFile) {
    const NetCase& c = GetParam();
    boardsim::Config cfg;
    cfg.appVersion = c.version;
    TransferRig rig(cfg, c.via);
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nBlockSize = 512;
    p.m_deviceInfo.appVersion = c.version;
    ASSERT_TRUE(rig.Open());
    std::vector<uint8_t> file = Pattern(c.size, static_cast<uint32_t>(c.size) + 3);
    TempFile tmp(file);
    std::vector<std::pair<int, long>> progress;
    auto onProgress = [&](int w, long l) { progress.emplace_back(w, l); };
    int r = c.scenario ? p.NetSendScenarioFile(onProgress, tmp.path) : p.NetSendFile(onProgress, tmp.path);
    EXPECT_EQ(r, SEND_OK);

    std::vector<uint8_t> expected = file;
    if (c.scenario) expected.insert(expected.begin(), {0x1F, 0x08});
    auto d = rig.board->Downloads();
    ASSERT_EQ(d.size(), 1u);
    const uint32_t bs = c.via == Via::Udp ? 1280 : 1984;
    EXPECT_EQ(d[0].blockSize, bs);
    EXPECT_EQ(d[0].size, expected.size());
    EXPECT_EQ(d[0].framesReceived.size(), c.blocks);
    EXPECT_EQ(p.m_nBlockNumberWidth, c.width);
    EXPECT_EQ(rig.board->StoredFile(), expected);
    EXPECT_EQ(PyBoard::Crc(rig.board->StoredFile()), PyBoard::Crc(expected));
    EXPECT_EQ(progress.front(), (std::pair<int, long>{0, static_cast<long>(c.blocks)}));
    EXPECT_EQ(progress.back(), (std::pair<int, long>{3, static_cast<long>(c.blocks) - 1}));
    // The serial setting is untouched: a serial download after this one
    // announces its own block size.
    EXPECT_EQ(p.m_nBlockSize, 512);
    EXPECT_EQ(p.m_nNetBlockSize, static_cast<int>(bs));
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, NetSenders,
    ::testing::Values(NetCase{"TcpScenario3968", Via::Tcp, true, 3968, 300, 3, 2},
                      NetCase{"TcpFileFourByteNumbers", Via::Tcp, false, 5000, 388, 3, 4},
                      NetCase{"UdpScenario", Via::Udp, true, 3000, 300, 3, 2},
                      NetCase{"UdpFile", Via::Udp, false, 1280, 400, 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetSend, ABoardThatHoldsEveryBlockReceivesNone) {
    std::vector<uint8_t> file = Pattern(5000, 9);
    boardsim::Config cfg;
    cfg.appVersion = 300;
    cfg.preHeldBlocks = {0, 1, 2};
    cfg.preHeldFile = file;
    TransferRig rig(cfg, Via::Tcp);
    ASSERT_TRUE(rig.Open());
    TempFile tmp(file);
    EXPECT_EQ(rig.frame.m_protocol.NetSendFile({}, tmp.path), SEND_OK);
    auto d = rig.board->Downloads();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].framesReceived.empty());
    EXPECT_TRUE(d[0].complete);
}

TEST(NetSend, ABrokenOffTransferResumesWithoutResendingHeldBlocks) {
    std::vector<uint8_t> file = Pattern(6 * 1984 + 10, 21);
    boardsim::Config cfg;
    cfg.appVersion = 300;
    cfg.fault = boardsim::Fault::CloseMidTransfer;
    cfg.faultQueries = {0x119};
    cfg.faultBlock = 3;
    TransferRig rig(cfg, Via::Tcp, METHOD_RESPONSE, 1500);
    CBoardProtocol& p = rig.frame.m_protocol;
    ASSERT_TRUE(rig.Open());
    TempFile tmp(file);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.NetSendFile({}, tmp.path), SEND_REFUSED);
    EXPECT_LT(SecondsSince(t0), 5.0) << "a closed connection ends the waits at once";
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(p.NetSendFile({}, tmp.path), SEND_OK);
    auto d = rig.board->Downloads();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].framesReceived, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(d[1].framesReceived, (std::vector<uint32_t>{4, 5, 6})) << "blocks 0-3 were held";
    EXPECT_EQ(rig.board->StoredFile(), file);
}

namespace {
struct NetFaultCase {
    const char* name;
    Via via;
    boardsim::Fault fault;
    std::vector<int> ids;
    int block;
    int result;
};
class NetFaults : public ::testing::TestWithParam<NetFaultCase> {};
} // namespace

TEST_P(NetFaults, NoSuccessUnlessTheBoardHoldsTheBytes) {
    const NetFaultCase& c = GetParam();
    boardsim::Config cfg;
    cfg.appVersion = 300;
    cfg.fault = c.fault;
    cfg.faultQueries = c.ids;
    cfg.faultBlock = c.block;
    TransferRig rig(cfg, c.via, METHOD_RESPONSE, 500);
    ASSERT_TRUE(rig.Open());
    std::vector<uint8_t> file = Pattern(4 * 1984, 33);
    TempFile tmp(file);
    auto t0 = std::chrono::steady_clock::now();
    int r = rig.frame.m_protocol.NetSendFile({}, tmp.path);
    EXPECT_LT(SecondsSince(t0), 30.0);
    EXPECT_EQ(r, c.result);
    if (r == SEND_OK) EXPECT_EQ(rig.board->StoredFile(), file);
    auto d = rig.board->Downloads();
    if (r != SEND_OK && !d.empty() && c.fault != boardsim::Fault::NakBegin) EXPECT_TRUE(d.back().aborted);
}

using boardsim::Fault;
INSTANTIATE_TEST_SUITE_P(
    Loopback, NetFaults,
    ::testing::Values(NetFaultCase{"TcpDroppedBlock", Via::Tcp, Fault::DropBlock, {0x119}, 1, SEND_OK},
                      NetFaultCase{"UdpDroppedBlock", Via::Udp, Fault::DropBlock, {0x119}, 2, SEND_OK},
                      NetFaultCase{"TcpCheckReplyOtherCrc", Via::Tcp, Fault::CorruptReply, {0x11C}, 1, SEND_OK},
                      NetFaultCase{"TcpChatter", Via::Tcp, Fault::Chatter, {0x118, 0x119, 0x11C, 0x11D}, 0, SEND_OK},
                      NetFaultCase{"TcpNakBegin", Via::Tcp, Fault::NakBegin, {0x118}, 0, SEND_REFUSED},
                      NetFaultCase{"TcpRefusedEnd", Via::Tcp, Fault::RefuseEnd, {0x11D}, 0, SEND_REFUSED},
                      NetFaultCase{"UdpRefusedEnd", Via::Udp, Fault::RefuseEnd, {0x11D}, 0, SEND_REFUSED},
                      NetFaultCase{"TcpSilentChecks", Via::Tcp, Fault::Silence, {0x11C}, 0, SEND_REFUSED},
                      NetFaultCase{"UdpForeignAddress", Via::Udp, Fault::ForeignAddress, {}, 0, SEND_REFUSED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetSend, CancelMidTransferSendsTheAbortFrameAndGivesTwo) {
    boardsim::Config cfg;
    cfg.appVersion = 300;
    for (Via via : {Via::Tcp, Via::Udp}) {
        TransferRig rig(cfg, via);
        CBoardProtocol& p = rig.frame.m_protocol;
        ASSERT_TRUE(rig.Open());
        TempFile tmp(Pattern(8 * 1984, 2));
        int r = p.NetSendFile([&](int w, long l) {
            if (w == 3 && l == 1) p.SetBusy(false);
        }, tmp.path);
        EXPECT_EQ(r, SEND_CANCELLED);
        ASSERT_TRUE(Eventually([&] { auto d = rig.board->Downloads(); return !d.empty() && d.back().aborted; }));
        EXPECT_EQ(rig.board->Downloads().back().framesReceived.size(), 2u);
    }
}

TEST(NetworkLink, APeerThatClosesEndsTheWaitAtOnce) {
    boardsim::Config cfg;
    cfg.fault = boardsim::Fault::CloseMidReply;
    cfg.faultQueries = {0x101};
    TransferRig rig(cfg, Via::Tcp, METHOD_RESPONSE, 8000);
    ASSERT_TRUE(rig.Open());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.frame.m_protocol.ReadDeviceInfo(), 0);
    EXPECT_LT(SecondsSince(t0), 4.0);
    EXPECT_EQ(rig.frame.ReadLinkByte(), LINK_CLOSED);
}

TEST(NetworkLink, ClosingJoinsAWaitingThreadAndRepeatedOpensLeakNothing) {
    boardsim::Config cfg;
    cfg.fault = boardsim::Fault::Silence;
    for (Via via : {Via::Tcp, Via::Udp}) {
        TransferRig rig(cfg, via);
        ASSERT_TRUE(rig.Open());
        // The board of this process holds its side of each connection.
        const int accepted = via == Via::Tcp ? 1 : 0;
        ASSERT_TRUE(Eventually([&] { return rig.board->Connections() == accepted; }));
        const int before = OpenDescriptors();
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(rig.frame.OpenLink(0, 0));
            auto t0 = std::chrono::steady_clock::now();
            rig.frame.CloseLink();
            EXPECT_LT(SecondsSince(t0), 1.0) << "the receive thread is waiting in its receive";
        }
        ASSERT_TRUE(rig.frame.OpenLink(0, 0));
        ASSERT_TRUE(Eventually([&] { return rig.board->Connections() == accepted * 22; }));
        EXPECT_TRUE(Eventually([&] { return OpenDescriptors() <= before; })) << OpenDescriptors() << " " << before;
    }
}

TEST(NetworkLink, TcpConnectFailsWithinItsBoundsAndLeavesNoSocket) {
    test::RecordingUi ui;
    // A loopback port nobody listens on.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    close(probe);

    CLinkFrame frame;
    frame.m_protocol.m_nLinkKind = LINK_NETWORK;
    frame.m_protocol.m_nReplyTimeoutMs = 500;
    frame.m_nBoardIp = 0x7F000001;
    frame.m_nTcpPort = ntohs(a.sin_port);
    frame.m_nNetRetryPauseMs = 10;
    frame.m_nNetRetryLimitMs = 600;
    const int before = OpenDescriptors();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(frame.EnsureLinkOpen());
    EXPECT_LT(SecondsSince(t0), 5.0);
    EXPECT_LE(OpenDescriptors(), before);

    // A Cancel while the attempts run ends them.
    frame.m_nNetRetryLimitMs = 30000;
    int pumps = 0;
    ui.onPump = [&] {
        if (++pumps == 5) frame.m_protocol.SetBusy(false);
    };
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(frame.EnsureLinkOpen());
    EXPECT_LT(SecondsSince(t0), 5.0);
}

TEST(NetworkLink, UdpBindsTheAdapterAddressFromTheSameList) {
    std::vector<LocalAddress> list = ListLocalAddresses();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(ListNetworkAdapters().size(), list.size());
    CNetworkLink link;
    NetLinkConfig c;
    c.method = NET_UDP;
    c.boardIp = 0x7F000001;
    c.adapter = static_cast<int>(list.size());  // one past the end
    link.Configure(c);
    ReceiveRing ring;
    EXPECT_FALSE(link.Open(ring, {}));
    EXPECT_FALSE(link.LastError().empty());
}
