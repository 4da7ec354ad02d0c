// A one-way send over a pseudo-terminal whose board stops reading: the
// write waits for the line as long as its bytes need, then the send ends
// as "link lost", with nothing on the wire after the frame that was cut.
#include "transfer_rig.h"

#include "orvix/link/file_send.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvix;
using namespace linktest;

TEST(OneWayWrite, ABoardThatStopsReadingEndsTheSendAsLinkLostWithNothingAfterTheCutFrame) {
    boardsim::Config cfg;
    cfg.readRate = 11520;  // the pace of the 115200 baud line below
    TransferRig rig(cfg, Via::Serial, METHOD_SIMPLEX);
    CLinkFrame& frame = rig.frame;
    CBoardProtocol& p = frame.m_protocol;
    p.m_nBlockSize = 1024;
    p.m_nStatusPeriod = 0;
    ASSERT_TRUE(frame.OpenLink(kTransferPort, 115200));
    const uint64_t before = frame.m_comm.BytesWritten();
    const std::vector<uint8_t> data = Pattern(80000, 3);
    TempFile file(data);

    // The board reads at the line's pace, then stops for good a little
    // into the data: the port's driver fills, and no write gets room again.
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!stop && rig.board->BytesRead() < 6000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rig.board->Hold(true);
    });
    FileSendOptions o;
    o.path = file.path;
    const TargetsReport r = SendFileToTargets(frame, o);
    stop = true;
    watcher.join();

    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes[0].result, TARGET_LINK_LOST) << TargetResultWord(r.outcomes[0].result);
    EXPECT_FALSE(r.AllSent());
    const uint64_t written = frame.m_comm.BytesWritten() - before;
    EXPECT_LT(written, 13u + (data.size() + 1023) / 1024 * 1029u) << "the whole download went";

    // Released, the board reads everything that was written, and no more.
    rig.board->Hold(false);
    ASSERT_TRUE(Eventually([&] { return rig.board->BytesRead() >= written; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rig.board->BytesRead(), written);
    const std::vector<boardsim::Download> downloads = rig.board->Downloads(1);
    ASSERT_EQ(downloads.size(), 1u);
    const boardsim::Download& d = downloads[0];
    EXPECT_FALSE(d.ended) << "an end frame after the cut one";
    // Whole frames in order, then at most the start of one more: nothing
    // went after the frame that was cut.
    for (size_t i = 0; i < d.framesReceived.size(); ++i) EXPECT_EQ(d.framesReceived[i], i);
    const uint64_t whole = 13u + d.framesReceived.size() * 1029u;
    EXPECT_GE(written, whole);
    EXPECT_LT(written, whole + 1029u) << "bytes after the cut frame";
}
