// The network link (loopback TCP and UDP) and the network file senders
// against the simulated board.
#include "transfer_rig.h"

#include "orvix/link/for_each_target.h"
#include "orvix/link/net_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <thread>
#include <sys/socket.h>
#include <netinet/in.h>

using namespace orvix;
using namespace linktest;

namespace {

// Counts the directory entries, so "." and ".." and the descriptor opendir itself uses are
// included. That surplus is the same on each call, which makes the number good for comparing two
// moments but not as an exact count. It gives 0 if the directory cannot be opened.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// blocks is the number of frames the board should receive and width the expected size of the block
// number in bytes. The width follows the version: the rows with 300 expect 2, those with 388 and
// 400 expect 4.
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
    TransferRig rig(cfg, c.via, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nBlockSize = 512;
    // The test does not read the device info, so the version is set by hand on this side too and
    // has to agree with the one the board was given.
    p.m_deviceInfo.appVersion = c.version;
    ASSERT_TRUE(rig.Open());
    std::vector<uint8_t> file = Pattern(c.size, static_cast<uint32_t>(c.size) + 3);
    TempFile tmp(file);
    std::vector<std::pair<int, long>> progress;
    auto onProgress = [&](int w, long l) { progress.emplace_back(w, l); };
    int r = c.scenario ? p.NetSendScenarioFile(onProgress, tmp.path) : p.NetSendFile(onProgress, tmp.path);
    EXPECT_EQ(r, SEND_OK);

    std::vector<uint8_t> expected = file;
    // The scenario sender puts two bytes in front of the file, and they count towards the
    // announced size and the blocks. 3968 bytes would fill exactly two TCP blocks of 1984; with
    // the prefix they are 3970 and need a third.
    if (c.scenario) expected.insert(expected.begin(), {0x1F, 0x08});
    auto d = rig.board->Downloads();
    ASSERT_EQ(d.size(), 1u);
    // The network block size depends on the transport and not on the 512 set above.
    const uint32_t bs = c.via == Via::Udp ? 1280 : 1984;
    EXPECT_EQ(d[0].blockSize, bs);
    EXPECT_EQ(d[0].size, expected.size());
    EXPECT_EQ(d[0].framesReceived.size(), c.blocks);
    EXPECT_EQ(p.m_nBlockNumberWidth, c.width);
    EXPECT_EQ(rig.board->StoredFile(), expected);
    EXPECT_EQ(PyBoard::Crc(rig.board->StoredFile()), PyBoard::Crc(expected));
    // Progress opens with step 0 and the number of blocks and closes with step 3 and the index of
    // the last block, counted from 0. For three blocks that is (0, 3) and then (3, 2).
    EXPECT_EQ(progress.front(), (std::pair<int, long>{0, static_cast<long>(c.blocks)}));
    EXPECT_EQ(progress.back(), (std::pair<int, long>{3, static_cast<long>(c.blocks) - 1}));
    // The serial setting is untouched: a serial download after this one
    // announces its own block size.
    EXPECT_EQ(p.m_nBlockSize, 512);
    EXPECT_EQ(p.m_nNetBlockSize, static_cast<int>(bs));
}

// The sizes sit around the block limits. 5000 bytes over TCP leave 1032 for the third block, 3000
// plus the prefix over UDP leave 442 for the third, and 1280 over UDP fill one block exactly, with
// no empty one after it.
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
    // At 1984 bytes a block, 5000 bytes are the blocks 0 to 2, so the board starts out holding the
    // whole file. The sender still has to begin and end the download, which is why one complete
    // entry without frames is expected.
    cfg.preHeldBlocks = {0, 1, 2};
    cfg.preHeldFile = file;
    TransferRig rig(cfg, Via::Tcp, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    TempFile tmp(file);
    EXPECT_EQ(rig.frame.m_protocol.NetSendFile({}, tmp.path), SEND_OK);
    auto d = rig.board->Downloads();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].framesReceived.empty());
    EXPECT_TRUE(d[0].complete);
}

TEST(NetSend, ABrokenOffTransferResumesWithoutResendingHeldBlocks) {
    // Six full blocks and one of 10 bytes, numbered 0 to 6. The fault closes the connection at
    // block 3, in the middle of the file.
    std::vector<uint8_t> file = Pattern(6 * 1984 + 10, 21);
    boardsim::Config cfg;
    cfg.appVersion = 300;
    cfg.fault = boardsim::Fault::CloseMidTransfer;
    cfg.faultQueries = {0x119};
    cfg.faultBlock = 3;
    TransferRig rig(cfg, Via::Tcp, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = rig.frame.m_protocol;
    ASSERT_TRUE(rig.Open());
    TempFile tmp(file);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.NetSendFile({}, tmp.path), SEND_NO_REPLY);
    EXPECT_LT(SecondsSince(t0), 5.0) << "a closed connection ends the waits at once";
    // Opens a new connection to the same simulated board, which has kept its blocks. The second
    // send has to learn from the board what is missing, and starts at 4.
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(p.NetSendFile({}, tmp.path), SEND_OK);
    auto d = rig.board->Downloads();
    ASSERT_EQ(d.size(), 2u);
    // Block 3 counts as received although the connection closed on it, so the resumed transfer
    // must not send it again.
    EXPECT_EQ(d[0].framesReceived, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(d[1].framesReceived, (std::vector<uint32_t>{4, 5, 6})) << "blocks 0-3 were held";
    EXPECT_EQ(rig.board->StoredFile(), file);
}

namespace {
// ids are the queries the fault applies to and block is the index of the block it picks. result is
// what NetSendFile should return, with SEND_REFUSED and SEND_NO_REPLY kept apart.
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
    // A board that answers is heard; one that never answers (silence, or
    // replies naming another board) keeps the short time-out.
    const bool unanswered = c.fault == boardsim::Fault::Silence || c.fault == boardsim::Fault::ForeignAddress;
    TransferRig rig(cfg, c.via, METHOD_RESPONSE, unanswered ? 500 : kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    // 7936 bytes are four blocks over TCP and seven over UDP, so the block indexes in the table
    // exist on both transports.
    std::vector<uint8_t> file = Pattern(4 * 1984, 33);
    TempFile tmp(file);
    auto t0 = std::chrono::steady_clock::now();
    int r = rig.frame.m_protocol.NetSendFile({}, tmp.path);
    EXPECT_LT(SecondsSince(t0), 30.0);
    EXPECT_EQ(r, c.result);
    // A row that expects success also has to prove it: SEND_OK counts for nothing unless the
    // stored bytes equal the file.
    if (r == SEND_OK) EXPECT_EQ(rig.board->StoredFile(), file);
    auto d = rig.board->Downloads();
    // The abort frame to a silent board is not waited for: it arrives soon.
    if (r != SEND_OK && !d.empty() && c.fault != boardsim::Fault::NakBegin)
        EXPECT_TRUE(Eventually([&] { return rig.board->Downloads().back().aborted; }));
}

using boardsim::Fault;
// The first four rows disturb a transfer that has to recover within the same call. In the others
// the sender must give up, and the result says whether the board refused or was not heard.
INSTANTIATE_TEST_SUITE_P(
    Loopback, NetFaults,
    ::testing::Values(NetFaultCase{"TcpDroppedBlock", Via::Tcp, Fault::DropBlock, {0x119}, 1, SEND_OK},
                      NetFaultCase{"UdpDroppedBlock", Via::Udp, Fault::DropBlock, {0x119}, 2, SEND_OK},
                      NetFaultCase{"TcpCheckReplyOtherCrc", Via::Tcp, Fault::CorruptReply, {0x11C}, 1, SEND_OK},
                      NetFaultCase{"TcpChatter", Via::Tcp, Fault::Chatter, {0x118, 0x119, 0x11C, 0x11D}, 0, SEND_OK},
                      NetFaultCase{"TcpNakBegin", Via::Tcp, Fault::NakBegin, {0x118}, 0, SEND_REFUSED},
                      NetFaultCase{"TcpRefusedEnd", Via::Tcp, Fault::RefuseEnd, {0x11D}, 0, SEND_REFUSED},
                      NetFaultCase{"UdpRefusedEnd", Via::Udp, Fault::RefuseEnd, {0x11D}, 0, SEND_REFUSED},
                      // Silence (replies never heard) is no reply; only a NAK refuses.
                      NetFaultCase{"TcpSilentChecks", Via::Tcp, Fault::Silence, {0x11C}, 0, SEND_NO_REPLY},
                      NetFaultCase{"UdpForeignAddress", Via::Udp, Fault::ForeignAddress, {}, 0, SEND_NO_REPLY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetSend, CancelMidTransferSendsTheAbortFrameAndGivesTwo) {
    boardsim::Config cfg;
    cfg.appVersion = 300;
    for (Via via : {Via::Tcp, Via::Udp}) {
        TransferRig rig(cfg, via, METHOD_RESPONSE, kHeardTimeoutMs);
        CBoardProtocol& p = rig.frame.m_protocol;
        ASSERT_TRUE(rig.Open());
        TempFile tmp(Pattern(8 * 1984, 2));
        int r = p.NetSendFile([&](int w, long l) {
            // The callback runs inside NetSendFile. Step 3 with index 1 is the second block, so
            // clearing the busy flag there leaves blocks 0 and 1 on the board, hence the two
            // frames below, out of 8 over TCP or 13 over UDP.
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
    // Half the reply time-out of 8 seconds: staying below it shows that the close ended the wait
    // and not the time-out.
    EXPECT_LT(SecondsSince(t0), 4.0);
    // A closed link reads as LINK_CLOSED and not as RING_EMPTY, so a caller can tell that waiting
    // on is pointless.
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
        // The board's accept may lag behind the connect. Counting descriptors before it is done
        // would give a baseline one too low and make the last check fail.
        ASSERT_TRUE(Eventually([&] { return rig.board->Connections() == accepted; }));
        const int before = OpenDescriptors();
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(rig.frame.OpenLink(0, 0));
            auto t0 = std::chrono::steady_clock::now();
            rig.frame.CloseLink();
            EXPECT_LT(SecondsSince(t0), 10.0) << "the receive thread is waiting in its receive";
        }
        // The baseline was taken with one link open, so one is opened again before comparing.
        // Connections counts all those accepted so far: one from rig.Open(), twenty from the loop
        // and this one make 22 over TCP, and 0 over UDP.
        ASSERT_TRUE(rig.frame.OpenLink(0, 0));
        ASSERT_TRUE(Eventually([&] { return rig.board->Connections() == accepted * 22; }));
        // The board closes its ends in its own time, so the count is polled until it is back at
        // the baseline.
        EXPECT_TRUE(Eventually([&] { return OpenDescriptors() <= before; })) << OpenDescriptors() << " " << before;
    }
}

TEST(NetworkLink, TcpConnectFailsWithinItsBoundsAndLeavesNoSocket) {
    test::RecordingUi ui;
    // A loopback port nobody listens on, held bound until the end so no
    // test running beside this one can take it.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one and getsockname reads it back. Without
    // a listen call, connects to it are refused.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);

    CLinkFrame frame;
    frame.m_protocol.m_nLinkKind = LINK_NETWORK;
    frame.m_protocol.m_nReplyTimeoutMs = 500;
    frame.m_nBoardIp = 0x7F000001;
    frame.m_nTcpPort = ntohs(a.sin_port);
    frame.m_nNetRetryPauseMs = 10;
    frame.m_nNetRetryLimitMs = 600;
    // Taken while probe is already open, so its descriptor is in both counts and a higher number
    // afterwards is a socket left by the attempts.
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
    close(probe);
}

TEST(NetworkLink, UdpBindsTheAdapterAddressFromTheSameList) {
    std::vector<LocalAddress> list = ListLocalAddresses();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(ListNetworkAdapters().size(), list.size());
    CNetworkLink link;
    NetLinkConfig c;
    c.method = NET_UDP;
    c.boardIp = 0x7F000001;
    // Both lists have the same length, so valid indexes end at size() - 1. An index beyond them
    // has to fail the open with an error text and not fall back to some other address.
    c.adapter = static_cast<int>(list.size());  // one past the end
    link.Configure(c);
    ReceiveRing ring;
    EXPECT_FALSE(link.Open(ring, {}));
    EXPECT_FALSE(link.LastError().empty());
}

namespace {

// One loopback TCP connection whose far end the test drives byte by byte.
struct LoopbackPeer {
    int listener = -1;
    int peer = -1;
    uint16_t port = 0;

    LoopbackPeer() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // From here on the system completes a connect by itself and queues it. PeerLink::Open
        // depends on that: it opens the link first and accepts afterwards, on one thread.
        listen(listener, 1);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~LoopbackPeer() {
        if (peer >= 0) close(peer);
        close(listener);
    }
    bool Accept() { return (peer = accept(listener, nullptr, nullptr)) >= 0; }
    bool Send(const std::vector<uint8_t>& bytes) {
        // With MSG_NOSIGNAL a send to a closed link returns an error; the default SIGPIPE would
        // end the whole test process. A partial send counts as a failure too.
        return send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Blocks until a byte comes. The -1 for a closed or failed connection cannot be mistaken for a
    // byte, which is 0 to 255.
    int Receive() {
        uint8_t b = 0;
        return recv(peer, &b, 1, 0) == 1 ? b : -1;
    }
};

// A link frame connected over TCP to a LoopbackPeer the test drives.
struct PeerLink {
    // Members are destroyed in reverse order, so the frame goes first, while the peer and the ui
    // still exist.
    test::RecordingUi ui;
    LoopbackPeer peer;
    CLinkFrame frame;

    ::testing::AssertionResult Open() {
        frame.m_protocol.m_nLinkKind = LINK_NETWORK;
        frame.m_nNetMethod = NET_TCP;
        frame.m_nBoardIp = 0x7F000001;
        frame.m_nTcpPort = peer.port;
        if (!frame.OpenLink(0, 0)) return ::testing::AssertionFailure() << "the link does not open";
        if (!peer.Accept()) return ::testing::AssertionFailure() << "the peer does not accept";
        return ::testing::AssertionSuccess();
    }
};

// The period of 251 is prime and fits no chunk size used here, so a lost, doubled or swapped chunk
// shifts the sequence and shows at the next byte.
uint8_t StreamByte(size_t i) { return static_cast<uint8_t>(i % 251); }

struct SplitCase {
    const char* name;
    size_t total;          // bytes the peer sends
    size_t chunk;          // in sends of this many bytes
    int pauseMs;           // between the sends
    size_t awayEvery;      // after every this many bytes read the reader stops waiting a while (0: never)
    bool awayFirst;        // and before the first
};

class SplitReads : public ::testing::TestWithParam<SplitCase> {};

} // namespace

// The waiting thread and the receive thread both read the socket: whatever
// the mix, every byte reaches the ring once and in order.
TEST_P(SplitReads, EveryByteOnceAndInOrder) {
    const SplitCase& c = GetParam();
    PeerLink link;
    ASSERT_TRUE(link.Open());
    LoopbackPeer& peer = link.peer;
    CLinkFrame& frame = link.frame;
    std::thread sender([&] {
        for (size_t from = 0; from < c.total; from += c.chunk) {
            std::vector<uint8_t> piece;
            // The last piece may be shorter: 20000 bytes in chunks of 700 are 28 full ones and one
            // of 400.
            for (size_t i = from; i < std::min(c.total, from + c.chunk); ++i) piece.push_back(StreamByte(i));
            if (!peer.Send(piece)) return;
            if (c.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        }
    });
    // Away from the link long enough for the receive thread to take over.
    auto away = [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); };
    if (c.awayFirst) away();
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < c.total && std::chrono::steady_clock::now() < deadline) {
        // Wider than a byte, so that RING_EMPTY can be told apart from data.
        uint16_t v = frame.ReadLinkByte();
        if (v == RING_EMPTY) {
            frame.PumpPendingMessages();
            continue;
        }
        if (v != StreamByte(got)) {
            ADD_FAILURE() << "byte " << got << ": " << v << " for " << int(StreamByte(got));
            break;
        }
        ++got;
        if (c.awayEvery && got % c.awayEvery == 0) away();
    }
    // Has to come before the join: after an early exit nobody reads any more, and a sender blocked
    // in its send would keep join waiting for good.
    if (got < c.total) frame.CloseLink();  // ends a send that waits for room
    sender.join();
    EXPECT_EQ(got, c.total);
    // Nothing twice: no byte follows the last one.
    for (int i = 0; i < 40; ++i) frame.PumpPendingMessages();
    EXPECT_EQ(frame.ReadLinkByte(), RING_EMPTY);
    frame.CloseLink();
}

// The second row sends 60 pieces while the reader leaves after every 700 bytes, so bytes arrive
// both during its waits and between them. The third sends everything at once, with the reader away
// at the start and after 5000 and 10000 bytes.
INSTANTIATE_TEST_SUITE_P(
    NetworkLink, SplitReads,
    ::testing::Values(SplitCase{"WhileTheReaderWaits", 20000, 700, 0, 0, false},
                      SplitCase{"BetweenWaitsAndDuringThem", 6000, 100, 5, 700, false},
                      SplitCase{"MoreThanTheRingWhileTheReaderIsAway", 12000, 12000, 0, 5000, true}),
    [](const ::testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });

// A reply that comes after its wait gave up is stale: the next request
// drops it and reads its own reply.
TEST(NetworkLink, AReplyAfterItsWaitRanOutIsNotTakenForTheNext) {
    PeerLink link;
    ASSERT_TRUE(link.Open());
    LoopbackPeer& peer = link.peer;
    CLinkFrame& frame = link.frame;
    // The flags fix the order across the two threads: the late 'A' goes out after the first wait
    // has ended, and the second request starts after 'A' was sent.
    std::atomic<bool> gaveUp{false}, lateSent{false};
    std::thread board([&] {
        if (peer.Receive() != 'a') return;
        // Too late: only once the wait has given up.
        while (!gaveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        peer.Send({'A'});
        lateSent = true;
        if (peer.Receive() != 'b') return;
        peer.Send({'B'});
    });
    auto readWithin = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // Reads before looking at the clock, so a byte that is already there is returned even
            // when the time is up.
            uint16_t v = frame.ReadLinkByte();
            if (v != RING_EMPTY || std::chrono::steady_clock::now() >= end) return v;
            frame.PumpPendingMessages();
        }
    };
    frame.ResetReceiveRing();
    frame.SendLinkByte('a');
    // The short wait cannot make this flaky, since the board holds 'A' back until gaveUp is set.
    EXPECT_EQ(readWithin(10), RING_EMPTY);
    gaveUp = true;
    while (!lateSent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // 'A' may be in the ring by now or still in the socket. The reset has to drop it from either
    // place, or the next read would return 'A' as the answer to 'b'.
    frame.ResetReceiveRing();
    frame.SendLinkByte('b');
    // A generous upper bound; readWithin returns as soon as a byte is there.
    EXPECT_EQ(readWithin(60000), 'B');
    board.join();
    frame.CloseLink();
}
