// The serial block download against the simulated board over a
// pseudo-terminal: every sender, the transfer methods and the fault table.
#include "transfer_rig.h"

#include "orvix/link/for_each_target.h"
#include "platform/resources.h"

#include <iterator>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace orvix;
using namespace linktest;

namespace {

enum class Sender { File, Prefix, From, Buffer };

struct SendCase {
    const char* name;
    Sender sender;
    size_t fileSize;
    int blockSize;
    int method;
    uint32_t offset;
    std::vector<uint32_t> frames;  // block numbers the board receives, in order
};

// Runs header, sender and end frame; gives the sender's result and the end's.
// `endTimeoutMs` (when above 0) bounds the end's wait alone.
struct Outcome {
    int begin = 0, send = -1, end = -99;
};

Outcome Download(TransferRig& rig, Sender sender, const std::vector<uint8_t>& file, const std::string& path,
                 uint32_t offset, const TransferProgress& progress = {}, int endTimeoutMs = 0) {
    CBoardProtocol& p = rig.frame.m_protocol;
    static const uint8_t kPrefix[2] = {0x1F, 0x08};
    uint32_t total = static_cast<uint32_t>(file.size());
    if (sender == Sender::Prefix) total += 2;
    if (sender == Sender::From) total -= offset;
    Outcome o;
    p.PrepareTransfer();
    o.begin = p.BeginTransfer(total);
    if (!o.begin) return o;
    switch (sender) {
    case Sender::File: o.send = p.SendFile(progress, path); break;
    case Sender::Prefix: o.send = p.SendFileWithPrefix(progress, path, kPrefix, 2); break;
    case Sender::From: o.send = p.SendFileFrom(progress, path, offset); break;
    case Sender::Buffer: o.send = p.SendBuffer(file.data(), total); break;
    }
    if (endTimeoutMs > 0) rig.ReplyTimeouts(endTimeoutMs);
    if (o.send == SEND_OK) o.end = p.EndTransfer();
    return o;
}

std::vector<uint8_t> Expected(Sender sender, const std::vector<uint8_t>& file, uint32_t offset) {
    if (sender == Sender::Prefix) {
        std::vector<uint8_t> v = {0x1F, 0x08};
        v.insert(v.end(), file.begin(), file.end());
        return v;
    }
    if (sender == Sender::From) return std::vector<uint8_t>(file.begin() + offset, file.end());
    return file;
}

class Senders : public ::testing::TestWithParam<SendCase> {};

} // namespace

TEST_P(Senders, TheBoardHoldsExactlyTheFile) {
    const SendCase& c = GetParam();
    TransferRig rig({}, Via::Serial, c.method, kHeardTimeoutMs);
    rig.frame.m_protocol.m_nBlockSize = c.blockSize;
    ASSERT_TRUE(rig.Open());
    std::vector<uint8_t> file = Pattern(c.fileSize, static_cast<uint32_t>(c.fileSize));
    TempFile tmp(file);
    std::vector<std::pair<int, long>> progress;
    Outcome o = Download(rig, c.sender, file, tmp.path, c.offset, [&](int w, long l) { progress.emplace_back(w, l); });
    ASSERT_EQ(o.begin, 1);
    EXPECT_EQ(o.send, SEND_OK);
    EXPECT_EQ(o.end, c.method == METHOD_SIMPLEX ? END_UNCONFIRMED : END_STORED);

    std::vector<uint8_t> expected = Expected(c.sender, file, c.offset);
    // Simplex reads nothing back: the board may still be taking the end.
    ASSERT_TRUE(Eventually([&] {
        auto d = rig.board->Downloads();
        return d.size() == 1 && d[0].complete;
    }));
    auto downloads = rig.board->Downloads();
    EXPECT_EQ(downloads[0].size, expected.size());
    EXPECT_EQ(downloads[0].blockSize, static_cast<uint32_t>(c.blockSize));
    EXPECT_EQ(downloads[0].framesReceived, c.frames);
    EXPECT_EQ(rig.board->StoredFile(), expected);
    EXPECT_EQ(PyBoard::Crc(rig.board->StoredFile()), PyBoard::Crc(expected));
    if (c.sender == Sender::Buffer) {
        EXPECT_TRUE(progress.empty());
    } else {
        ASSERT_FALSE(progress.empty());
        const long extra = c.sender == Sender::Prefix ? 0 : 3;
        EXPECT_EQ(progress.front(), (std::pair<int, long>{0, static_cast<long>(c.frames.size()) + extra}));
        EXPECT_EQ(progress.back(), (std::pair<int, long>{1, static_cast<long>(c.frames.size())}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Serial, Senders,
    ::testing::Values(
        SendCase{"File1025", Sender::File, 1025, 512, METHOD_RESPONSE, 0, {0, 1, 2}},
        SendCase{"PrefixOneByte", Sender::Prefix, 1, 512, METHOD_RESPONSE, 0, {0}},
        SendCase{"PrefixAcrossBlocks", Sender::Prefix, 300, 128, METHOD_DUPLEX, 0, {0, 1, 2}},
        SendCase{"FromOffset16", Sender::From, 2000, 256, METHOD_DUPLEX, 16, {0, 1, 2, 3, 4, 5, 6, 7}},
        SendCase{"Buffer", Sender::Buffer, 700, 128, METHOD_DUPLEX, 0, {0, 1, 2, 3, 4, 5}},
        SendCase{"SimplexSentNotConfirmed", Sender::File, 3000, 1024, METHOD_SIMPLEX, 0, {0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults ---------------------------------------------------------------------

namespace {

struct FaultCase {
    const char* name;
    boardsim::Fault fault;
    std::vector<int> ids;
    int block;
    int method;
    int period;
    int begin, send, end;  // expected; end -99: not reached
};

class DownloadFaults : public ::testing::TestWithParam<FaultCase> {};

} // namespace

TEST_P(DownloadFaults, NoSuccessUnlessTheBoardHoldsTheBytes) {
    const FaultCase& c = GetParam();
    boardsim::Config cfg;
    cfg.fault = c.fault;
    cfg.faultQueries = c.ids;
    cfg.faultBlock = c.block;
    // Every reply the download needs is heard; a board set to leave the
    // status or the end unanswered gets the short time-out from its first
    // block or for its end.
    TransferRig rig(cfg, Via::Serial, c.method, kHeardTimeoutMs);
    const bool silent = c.fault == boardsim::Fault::Silence;
    const bool silentEnd = silent && c.ids == std::vector<int>{0xA8};
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nBlockSize = 512;
    p.m_nStatusPeriod = c.period;
    ASSERT_TRUE(rig.Open());
    std::vector<uint8_t> file = Pattern(3000, 77);
    TempFile tmp(file);
    auto t0 = std::chrono::steady_clock::now();
    Outcome o = Download(
        rig, Sender::File, file, tmp.path, 0,
        [&](int, long) {
            if (silent && !silentEnd) rig.ReplyTimeouts(kSilentTimeoutMs);
        },
        silentEnd ? kSilentTimeoutMs : 0);
    EXPECT_LT(SecondsSince(t0), 20.0);
    EXPECT_EQ(o.begin, c.begin);
    EXPECT_EQ(o.send, c.send);
    EXPECT_EQ(o.end, c.end);
    const bool success = o.begin == 1 && o.send == SEND_OK && o.end == END_STORED;
    if (success) EXPECT_EQ(rig.board->StoredFile(), file);
}

using boardsim::Fault;
INSTANTIATE_TEST_SUITE_P(
    Serial, DownloadFaults,
    ::testing::Values(
        FaultCase{"DroppedBlockResentAfterItsStatus", Fault::DropBlock, {0x300}, 2, METHOD_RESPONSE, 1, 1, SEND_OK, END_STORED},
        FaultCase{"DroppedBlockResentFromTheMissingList", Fault::DropBlock, {0x300}, 2, METHOD_DUPLEX, 0, 1, SEND_OK, END_STORED},
        FaultCase{"CorruptCrc", Fault::CorruptCrc, {0x300}, 4, METHOD_RESPONSE, 1, 1, SEND_OK, END_STORED},
        FaultCase{"GarbledStatusReply", Fault::CorruptReply, {0x58}, 0, METHOD_RESPONSE, 1, 1, SEND_OK, END_STORED},
        FaultCase{"Chatter", Fault::Chatter, {0x28, 0x58, 0xA8}, 0, METHOD_RESPONSE, 1, 1, SEND_OK, END_STORED},
        // The missing-list head is read without a sync: stray bytes before it
        // make the reply malformed. A reply that came damaged is neither
        // silence nor a refusal.
        FaultCase{"ChatterBeforeMissingList", Fault::Chatter, {0x92}, 0, METHOD_RESPONSE, 1, 1, SEND_DAMAGED_REPLY, -99},
        FaultCase{"RefusedEnd", Fault::RefuseEnd, {0xA8}, 0, METHOD_RESPONSE, 1, 1, SEND_OK, END_REFUSED},
        FaultCase{"GarbledEndReply", Fault::CorruptReply, {0xA8}, 0, METHOD_RESPONSE, 1, 1, SEND_OK, END_DAMAGED_REPLY},
        FaultCase{"MissingCount3000", Fault::MissingCount3000, {0x92}, 0, METHOD_DUPLEX, 0, 1, SEND_DAMAGED_REPLY, -99},
        FaultCase{"MissingEntry60000", Fault::MissingBeyond, {0x92}, 0, METHOD_DUPLEX, 0, 1, SEND_DAMAGED_REPLY, -99},
        FaultCase{"GarbledMissingReply", Fault::CorruptReply, {0x92}, 0, METHOD_DUPLEX, 0, 1, SEND_DAMAGED_REPLY, -99},
        // Silence is no reply, never a refusal: only 'Y', 'R' or 'T' refuse.
        FaultCase{"SilentStatus", Fault::Silence, {0x58}, 0, METHOD_RESPONSE, 1, 1, SEND_NO_REPLY, -99},
        // Silence to the end is no reply, though no block was missing.
        FaultCase{"SilentEnd", Fault::Silence, {0xA8}, 0, METHOD_RESPONSE, 1, 1, SEND_OK, END_NO_REPLY},
        FaultCase{"NakedHeader", Fault::NakBegin, {0x28}, 0, METHOD_RESPONSE, 1, 0, -1, -99},
        // The next frame finds the line gone: the sender says so.
        FaultCase{"ClosedMidTransfer", Fault::CloseMidTransfer, {0x300}, 1, METHOD_RESPONSE, 1, 1, SEND_LINK_LOST, -99}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Download, CancelMidTransferEndsWithTwo) {
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nBlockSize = 256;
    ASSERT_TRUE(rig.Open());
    std::vector<uint8_t> file = Pattern(4000, 5);
    TempFile tmp(file);
    Outcome o = Download(rig, Sender::File, file, tmp.path, 0, [&](int w, long l) {
        if (w == 1 && l == 3) p.SetBusy(false);  // what a Cancel button does
    });
    EXPECT_EQ(o.send, SEND_CANCELLED);
    EXPECT_LE(rig.board->Downloads().at(0).framesReceived.size(), 4u);
}

TEST(Download, FilesBeyondSixteenBitBlockNumbersAreRefusedBeforeTheHeader) {
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nBlockSize = 64;
    ASSERT_TRUE(rig.Open());
    EXPECT_EQ(p.BeginTransfer(64u * 65536u + 1u), 0);
    EXPECT_EQ(p.BeginTransfer(64u * 65536u), 1);
    EXPECT_EQ(rig.board->Downloads().size(), 1u) << "only the fitting header reached the board";
}

TEST(Download, BoardCommandPacketGoesAsOneZeroPaddedBlock) {
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    CBoardProtocol& p = rig.frame.m_protocol;
    p.m_nBlockSize = 128;
    ASSERT_TRUE(rig.Open());
    p.m_frameBuffer.fill(0xAA);  // what an earlier packet left
    const std::vector<uint8_t> packet = {0x1F, 0x02, 26, 12, 14, 9, 30, 0};
    EXPECT_EQ(SendBoardCommand(rig.frame, packet), TARGET_CONFIRMED);
    auto d = rig.board->Downloads();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].size, packet.size());
    EXPECT_EQ(rig.board->StoredFile(), packet);
}

// The Python board, written from the frame layouts alone, takes the same
// downloads: serial blocks and the network frames over the same line.
TEST(PythonBoard, TakesTheSerialDownloadAndTheNetworkFrames) {
    test::RecordingUi ui;
    for (bool network : {false, true}) {
        std::string store = testing::TempDir() + "orvix-pyboard-" + std::to_string(getpid()) + ".bin";
        std::remove(store.c_str());
        PyBoard py({"--version", "300", "--store", store});
        ASSERT_TRUE(py.Running());
        CLinkFrame frame;
        CBoardProtocol& p = frame.m_protocol;
        p.m_nReplyTimeoutMs = kHeardTimeoutMs;
        p.m_nBlockSize = 256;
        p.m_sleep = [](int) {};
        StreamNetLink net(py.Path());
        std::vector<uint8_t> file = Pattern(network ? 5000 : 1500, 99);
        TempFile tmp(file);
        std::vector<uint8_t> expected = file;
        if (network) {
            p.m_nLinkKind = LINK_NETWORK;
            frame.SetNetLink(&net);
            ASSERT_TRUE(frame.EnsureLinkOpen());
            p.m_deviceInfo.appVersion = 300;
            EXPECT_EQ(p.NetSendScenarioFile({}, tmp.path), SEND_OK);
            expected.insert(expected.begin(), {0x1F, 0x08});
        } else {
            MapPort(kTransferPort, py.Path());
            ASSERT_TRUE(frame.OpenLink(kTransferPort, 115200));
            ASSERT_EQ(p.BeginTransfer(static_cast<uint32_t>(file.size())), 1);
            EXPECT_EQ(p.SendFile({}, tmp.path), SEND_OK);
            EXPECT_EQ(p.EndTransfer(), END_STORED);
        }
        frame.CloseLink();
        // The board answers the end frame before its process has written
        // the stored file: read it until it is whole or a bound passes.
        std::vector<uint8_t> stored;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
            std::ifstream in(store, std::ios::binary);
            stored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (stored == expected || std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(stored, expected) << (network ? "network" : "serial");
        std::remove(store.c_str());
    }
}

TEST(Download, AFileThatCannotBeReadIsReportedWithItsPath) {
    // The English words the texts fall back to, whatever an earlier test
    // of this process made active.
    orvix::UseBuiltinResources({});
    TransferRig rig({}, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
    ASSERT_TRUE(rig.Open());
    const std::string missing = testing::TempDir() + "orvix-no-such-file.bin";
    EXPECT_EQ(rig.frame.m_protocol.SendFile({}, missing), SEND_NO_FILE);
    EXPECT_EQ(rig.frame.m_protocol.NetSendFile({}, missing), SEND_NO_FILE);
    ASSERT_EQ(rig.ui.messages.size(), 2u);
    EXPECT_EQ(rig.ui.messages[0].text.rfind(missing + " ", 0), 0u);
    EXPECT_TRUE(rig.board->Downloads().empty());
}

// A one-way download is over only when the line has carried its last byte:
// a command sent sooner would reach the board in the middle of the data. The
// board reads a little faster than the 19200 baud line, so it has taken the
// last block by the time the end returns (a pseudo-terminal holds the whole
// download at once and cannot tell how much the far end has read). Nothing
// is read back, so the end sends nothing: no end frame follows the data.
TEST(SimplexDownload, EndsWhenTheLineHasCarriedEverything) {
    boardsim::Config cfg;
    cfg.readRate = 2400;
    TransferRig rig(cfg, Via::Serial, METHOD_SIMPLEX, kHeardTimeoutMs);
    rig.frame.m_protocol.m_nBlockSize = 512;
    ASSERT_TRUE(rig.frame.OpenLink(kTransferPort, 19200));
    std::vector<uint8_t> file = Pattern(3000, 7);
    TempFile tmp(file);
    Outcome o = Download(rig, Sender::File, file, tmp.path, 0, {});
    EXPECT_EQ(o.end, END_UNCONFIRMED);
    const auto downloads = rig.board->Downloads();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(downloads[0].complete);
    EXPECT_EQ(downloads[0].data, file);
    EXPECT_FALSE(downloads[0].ended) << "an end frame on a one-way line";
    // The header and the six blocks, nothing after them.
    EXPECT_EQ(downloads[0].framesReceived.size(), 6u);
    EXPECT_EQ(rig.board->PendingBytes(), 0u);
    EXPECT_EQ(rig.board->BytesRead(), 13u + 6u * (3 + 512 + 2));
}

// A board that stops reading for longer than the reply time-out answers
// late: the block is sent again, and the board then answers the first
// query and the second. A late reply is no damage: the replies of the
// blocks after it are not read one behind, and the download ends as the
// board took it, with the file whole on the board.
TEST(Download, ALateReplyIsNotReadAsTheNextOnesOrAsDamage) {
    // Where the board stops reading (after which block), and how many
    // sends of that block and its query it lets pile up before it reads
    // again: one time-out or two, in the middle or at the last block, so
    // that the late replies meet the next block's query or the
    // missing-block query.
    struct Pause { long afterBlock; size_t sends; };
    const Pause pauses[] = {{3, 2}, {3, 3}, {12, 2}};
    for (const Pause& pause : pauses)
    for (Sender sender : {Sender::File, Sender::Prefix}) {
        SCOPED_TRACE((sender == Sender::File ? "file, block " : "prefix, block ") + std::to_string(pause.afterBlock) +
                     ", sends " + std::to_string(pause.sends));
        // A board that reads at a serial line's pace: a reply comes only
        // once the board has read what it answers.
        boardsim::Config cfg;
        cfg.readRate = 4000;
        TransferRig rig(cfg, Via::Serial, METHOD_RESPONSE, kHeardTimeoutMs);
        CBoardProtocol& p = rig.frame.m_protocol;
        p.m_nBlockSize = 128;
        ASSERT_TRUE(rig.Open());
        const std::vector<uint8_t> file = Pattern(128 * 12, 41);
        TempFile tmp(file);
        // The board stops reading after the block until the block and its
        // query have been sent again after the time-out. Only the waits of
        // the held board's sends are short: every reply before them, the
        // last send's and every one after it must be heard, however busy
        // the machine.
        const size_t frame = 128 + 5, query = 5;
        std::thread release;
        size_t sends = 0;  // of the block, each reported once it is on the line
        const Outcome o = Download(rig, sender, file, tmp.path, 0, [&](int w, long blocks) {
            if (w != 1 || blocks != pause.afterBlock) return;
            if (++sends == pause.sends) rig.ReplyTimeouts(kHeardTimeoutMs);
            if (sends != 1) return;
            rig.ReplyTimeouts(kSilentTimeoutMs);
            rig.board->Hold(true);
            // What the line has carried so far, the block's frame with it:
            // a busy machine may have let the board read some of that frame
            // before the hold.
            const size_t line = rig.board->BytesRead() + rig.board->PendingBytes();
            release = std::thread([&, line] {
                Eventually([&] {
                    return rig.board->BytesRead() + rig.board->PendingBytes() >=
                           line + query + (pause.sends - 1) * (frame + query);
                });
                rig.board->Hold(false);
            });
        });
        if (release.joinable()) release.join();
        const bool held = sends > 0;
        ASSERT_TRUE(held);
        EXPECT_EQ(o.send, SEND_OK);
        EXPECT_EQ(o.end, END_STORED);
        EXPECT_EQ(rig.board->StoredFile(), Expected(sender, file, 0));
    }
}
