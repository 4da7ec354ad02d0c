// The XMODEM receiver fed byte streams with a clock of the test's own: the
// start requests and their fallback, packets in both check modes split at
// any point, refused packets and their resend, a lost ACK, cancels, the
// damaged endings (a lone EOT, an SOH turned into EOT ahead of block
// number 4, an EOT before any packet, a changed block number), a target
// that cannot be created, the endings nobody asked for (a silent sender,
// damaged packets, a cut line) and the good file kept when a transfer
// breaks.
#include "serlok/core/xmodem_receiver.h"

#include "orvix/link/download_frames.h"
#include "platform/resources.h"
#include "resources/serlok_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Packet(uint8_t block, const std::vector<uint8_t>& data, bool crc) {
    std::vector<uint8_t> p = {0x01, block, static_cast<uint8_t>(255 - block)};
    p.insert(p.end(), data.begin(), data.end());
    if (crc) {
        uint16_t c = Crc16Xmodem(data);
        p.push_back(static_cast<uint8_t>(c >> 8));
        p.push_back(static_cast<uint8_t>(c));
    } else {
        uint8_t sum = 0;
        for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);
        p.push_back(sum);
    }
    return p;
}

std::vector<uint8_t> Block(int n) {
    std::vector<uint8_t> d(128);
    for (int i = 0; i < 128; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(n * 31 + i);
    return d;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Rig {
    fs::path dir;
    fs::path target;
    std::vector<uint8_t> sent;
    int64_t now = 0;
    std::unique_ptr<XmodemReceiver> rx;

    explicit Rig(const std::string& name) {
        UseBuiltinResources(SerlokBuiltinResources());
        dir = fs::temp_directory_path() / ("serlok_xm_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        target = dir / "out.bin";
        rx = std::make_unique<XmodemReceiver>(target.string(), [this](uint8_t b) { sent.push_back(b); });
        rx->quietMs = 100;
        rx->Start(now);
    }
    ~Rig() { fs::remove_all(dir); }
    void Feed(const std::vector<uint8_t>& bytes, size_t split = 0) {
        if (split == 0 || split >= bytes.size()) {
            rx->ParseBytes(bytes.data(), bytes.size(), now);
        } else {
            rx->ParseBytes(bytes.data(), split, now);
            rx->ParseBytes(bytes.data() + split, bytes.size() - split, now);
        }
    }
    void Wait(int ms) {
        for (int i = 0; i < ms / 10; ++i) {
            now += 10;
            rx->Tick(now);
        }
    }
    // The sender's ending: EOT, the NAK once the line is quiet, EOT again.
    void EndWithEot() {
        Feed({0x04});
        Wait(rx->quietMs + 10);
        Feed({0x04});
    }
};

TEST(Xmodem, NoSenderFallsBackThenCancels) {
    Rig r("nosender");
    r.Wait(60000);
    EXPECT_EQ(r.sent, std::vector<uint8_t>({'C', 'C', 'C', 0x15, 0x15, 0x18, 0x18}));
    // Nobody cancelled: the message says the sender never answered.
    EXPECT_EQ(r.rx->GetState(), XmodemReceiver::State::NoAnswer);
    EXPECT_EQ(r.rx->Message(), LoadResString(IDS_XMODEM_NO_ANSWER));
    EXPECT_FALSE(r.rx->CrcMode());
    EXPECT_FALSE(fs::exists(r.target));
}

// A received file is stored as every saved file is: through a link at the
// target into the file it names (the link stays), keeping that file's mode.
TEST(Xmodem, ReceivedFileGoesWhereALinkPointsAndKeepsTheMode) {
    Rig r("link");
    const fs::path real = r.dir / "real.bin";
    std::ofstream(real) << "old";
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.bin", r.target);
    r.Feed(Packet(1, Block(1), true));
    r.EndWithEot();
    ASSERT_EQ(r.rx->GetState(), XmodemReceiver::State::Finished);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(r.target)));
    const auto block = Block(1);
    EXPECT_EQ(ReadFile(real), std::string(block.begin(), block.end()));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(r.rx->PartPath()));
}

TEST(Xmodem, PacketsInBothModesAnySplit) {
    for (bool crc : {true, false}) {
        for (size_t split : {0, 1, 2, 3, 60, 131, 132}) {
            Rig r("modes");
            if (!crc) r.Wait(30000);  // the sender waits for the NAK
            ASSERT_EQ(r.rx->CrcMode(), crc);
            r.sent.clear();
            std::vector<uint8_t> stream;
            std::string want;
            for (int n = 1; n <= 300; ++n) {  // the block number wraps
                auto p = Packet(static_cast<uint8_t>(n), Block(n), crc);
                stream.insert(stream.end(), p.begin(), p.end());
                auto d = Block(n);
                want.append(d.begin(), d.end());
            }
            for (size_t off = 0; off < stream.size(); off += 400) {
                std::vector<uint8_t> part(stream.begin() + static_cast<std::ptrdiff_t>(off),
                                          stream.begin() + static_cast<std::ptrdiff_t>(std::min(off + 400, stream.size())));
                r.Feed(part, split);
            }
            r.EndWithEot();  // the first EOT is NAKed, the sender repeats it
            ASSERT_EQ(r.rx->GetState(), XmodemReceiver::State::Finished) << crc << " " << split;
            EXPECT_EQ(r.rx->Message(), "Receive a file.   ");
            EXPECT_EQ(ReadFile(r.target), want);
            EXPECT_FALSE(fs::exists(r.rx->PartPath()));
            EXPECT_EQ(std::count(r.sent.begin(), r.sent.end(), 0x06), 301);
            EXPECT_EQ(std::count(r.sent.begin(), r.sent.end(), 0x15), 1);
        }
    }
}

TEST(Xmodem, RefusedPacketsAreAskedAgain) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        int error;
    } cases[] = {
        {"crc", [](std::vector<uint8_t>& p) { p[132] ^= 1; }, XmodemReceiver::XE_CHECK},
        {"complement", [](std::vector<uint8_t>& p) { p[2] ^= 0x10; }, XmodemReceiver::XE_CSEQ},
        {"sequence", [](std::vector<uint8_t>& p) { p[1] = 9; p[2] = 246; }, XmodemReceiver::XE_SEQ},
        {"noise", [](std::vector<uint8_t>& p) { p.insert(p.begin(), {0x55, 0x01, 0x7E}); }, XmodemReceiver::XE_NOT_SOH},
        // a sender that stops in the middle of the packet
        {"truncated", [](std::vector<uint8_t>& p) { p.resize(70); }, XmodemReceiver::XE_TIME_LIMIT},
    };
    for (const auto& c : cases) {
        Rig r(c.name);
        r.rx->silenceMs = 2000;
        r.Feed(Packet(1, Block(1), true));
        auto bad = Packet(2, Block(2), true);
        c.spoil(bad);
        r.sent.clear();
        r.Feed(bad);
        // A resend arriving while the line is still busy is skipped whole:
        // only a quiet line brings the NAK.
        EXPECT_TRUE(r.sent.empty()) << c.name;
        r.Wait(c.error == XmodemReceiver::XE_TIME_LIMIT ? 2100 : 200);
        EXPECT_EQ(r.sent, std::vector<uint8_t>({0x15})) << c.name;
        EXPECT_EQ(r.rx->LastError(), c.error) << c.name;
        EXPECT_EQ(r.rx->Retry(), 1);
        r.Feed(Packet(2, Block(2), true));
        r.EndWithEot();
        ASSERT_EQ(r.rx->GetState(), XmodemReceiver::State::Finished) << c.name;
        auto b1 = Block(1), b2 = Block(2);
        EXPECT_EQ(ReadFile(r.target), std::string(b1.begin(), b1.end()) + std::string(b2.begin(), b2.end()));
    }
}

TEST(Xmodem, LostAckRepeatIsAckedNotWritten) {
    Rig r("dup");
    r.Feed(Packet(1, Block(1), true));
    r.Feed(Packet(1, Block(1), true));  // the sender did not see the ACK
    r.Feed(Packet(2, Block(2), true));
    r.EndWithEot();
    EXPECT_EQ(std::count(r.sent.begin(), r.sent.end(), 0x06), 4);
    EXPECT_EQ(ReadFile(r.target).size(), 256u);
    EXPECT_EQ(r.rx->TotalRetry(), 0);
}

// A damaged line never ends a transfer as done: each row feeds three good
// packets and then what the line made of the rest; the transfer must go on
// (or end only by the sender's EOT repeated after the NAK) with every byte
// kept. Nothing is answered while the line is busy: the NAK comes once it
// has been quiet.
TEST(Xmodem, DamagedEndingsAreNotDone) {
    std::vector<std::vector<uint8_t>> blocks = {Block(1), Block(2), Block(3), Block(4)};
    std::vector<uint8_t> other = blocks[2];
    other[5] ^= 0xFF;
    struct Case {
        const char* name;
        std::vector<uint8_t> line;  // after packets 1 to 3
        int error;  // the last error once the line is quiet (0: none)
    } cases[] = {
        {"lone EOT", {0x04}, 0},
        // packet 4's SOH turned into EOT: EOT and its block number 0x04
        // look like the sender's EOT repeated
        {"SOH changed to EOT at block 4", [&] { auto p = Packet(4, blocks[3], true); p[0] = 0x04; return p; }(), XmodemReceiver::XE_NOT_SOH},
        {"the same in checksum form", [&] { auto p = Packet(4, blocks[3], false); p[0] = 0x04; return p; }(), XmodemReceiver::XE_NOT_SOH},
        {"EOT twice at once", {0x04, 0x04}, XmodemReceiver::XE_NOT_SOH},
        // packet 4 numbered 3: not the packet written last, so no repeat
        {"previous number, other data", Packet(3, other, true), XmodemReceiver::XE_SEQ},
        {"EOT then noise", {0x04, 0x55}, XmodemReceiver::XE_NOT_SOH},
    };
    for (const auto& c : cases) {
        Rig r("damaged");
        for (int n = 1; n <= 3; ++n) r.Feed(Packet(static_cast<uint8_t>(n), blocks[n - 1], true));
        r.sent.clear();
        r.Feed(c.line);
        EXPECT_TRUE(r.sent.empty()) << c.name;
        EXPECT_FALSE(r.rx->Done()) << c.name;
        r.Wait(200);
        EXPECT_EQ(r.sent, std::vector<uint8_t>({0x15})) << c.name;
        if (c.error) {
            EXPECT_EQ(r.rx->LastError(), c.error) << c.name;
        }
        EXPECT_EQ(r.rx->TotalRetry(), c.error ? 1 : 0) << c.name;
        EXPECT_EQ(r.rx->BytesWritten(), 384u) << c.name;
        // The sender goes on: packet 4, then its EOT, NAKed, and again.
        r.Feed(Packet(4, blocks[3], true));
        r.Feed({0x04});
        r.Wait(200);
        EXPECT_FALSE(r.rx->Done()) << c.name;
        r.Feed({0x04});
        ASSERT_EQ(r.rx->GetState(), XmodemReceiver::State::Finished) << c.name;
        std::string want;
        for (const auto& b : blocks) want.append(b.begin(), b.end());
        EXPECT_EQ(ReadFile(r.target), want) << c.name;
    }
}

TEST(Xmodem, EotBeforeAnyPacketIsRefusedAndMakesNoFile) {
    Rig r("eot");
    r.Feed({0x04});
    EXPECT_EQ(r.sent, std::vector<uint8_t>({'C'}));  // nothing at once: the line may still be busy
    r.Wait(200);
    EXPECT_EQ(r.sent, std::vector<uint8_t>({'C', 'C'}));  // then asked again like any other stray byte
    EXPECT_EQ(r.rx->LastError(), XmodemReceiver::XE_NOT_SOH);
    EXPECT_EQ(r.rx->TotalRetry(), 1);
    EXPECT_FALSE(r.rx->Done());
    EXPECT_FALSE(fs::exists(r.target));
    EXPECT_FALSE(fs::exists(r.rx->PartPath()));
    r.Feed(Packet(1, Block(1), true));
    r.EndWithEot();
    ASSERT_EQ(r.rx->GetState(), XmodemReceiver::State::Finished);
    EXPECT_EQ(fs::file_size(r.target), 128u);
}

TEST(Xmodem, LimitsCancelsAndEndings) {
    {   // four refusals of one packet: CAN CAN
        Rig r("limit");
        r.Feed(Packet(1, Block(1), true));
        for (int i = 0; i < 4 && !r.rx->Done(); ++i) {
            auto p = Packet(2, Block(2), true);
            p[100] ^= 1;
            r.Feed(p);
            r.Wait(200);
        }
        EXPECT_EQ(r.rx->GetState(), XmodemReceiver::State::TooManyErrors);
        EXPECT_EQ(r.rx->Message(), LoadResString(IDS_XMODEM_TOO_MANY_ERRORS));
        EXPECT_EQ(std::vector<uint8_t>(r.sent.end() - 2, r.sent.end()), std::vector<uint8_t>({0x18, 0x18}));
        // The partial transfer stays beside the target, closed.
        EXPECT_EQ(fs::file_size(r.rx->PartPath()), 128u);
        EXPECT_FALSE(fs::exists(r.target));
    }
    {   // a sender gone silent mid-transfer: NAK after each silence, then
        // the end says so (CAN CAN); the good file at the target stays
        Rig r("silent");
        { std::ofstream(r.target) << "good"; }
        r.rx->silenceMs = 1000;
        r.Feed(Packet(1, Block(1), true));
        r.sent.clear();
        r.Wait(4100);
        EXPECT_EQ(r.sent, std::vector<uint8_t>({0x15, 0x15, 0x15, 0x18, 0x18}));
        EXPECT_EQ(r.rx->GetState(), XmodemReceiver::State::NoAnswer);
        EXPECT_EQ(r.rx->Message(), LoadResString(IDS_XMODEM_NO_ANSWER));
        EXPECT_EQ(ReadFile(r.target), "good");
    }
    {   // the line cut: the end says so, sends nothing, keeps the good file
        Rig r("cut");
        { std::ofstream(r.target) << "good"; }
        r.Feed(Packet(1, Block(1), true));
        r.sent.clear();
        r.rx->Tick(r.now, false);
        EXPECT_EQ(r.rx->GetState(), XmodemReceiver::State::LineCut);
        EXPECT_EQ(r.rx->Message(), LoadResString(IDS_XMODEM_LINE_CUT));
        EXPECT_TRUE(r.sent.empty());
        EXPECT_EQ(ReadFile(r.target), "good");
        EXPECT_EQ(fs::file_size(r.rx->PartPath()), 128u);
    }
    for (unsigned id : {IDS_XMODEM_NO_ANSWER, IDS_XMODEM_TOO_MANY_ERRORS, IDS_XMODEM_LINE_CUT})
        EXPECT_FALSE(LoadResString(id).empty()) << id;
    {   // one CAN is noise, two are a remote cancel
        Rig r("remote");
        r.Feed(Packet(1, Block(1), true));
        r.Feed({0x18});
        EXPECT_FALSE(r.rx->Done());
        r.Feed({0x18});
        EXPECT_EQ(r.rx->GetState(), XmodemReceiver::State::RemoteCancel);
        EXPECT_EQ(r.rx->Message(), "Remote cancel.   ");
    }
    {   // Cancel (and Esc) send CAN CAN; a good file of that name stays
        Rig r("cancel");
        { std::ofstream(r.target) << "good"; }
        r.Feed(Packet(1, Block(1), true));
        r.rx->Cancel();
        EXPECT_EQ(std::vector<uint8_t>(r.sent.end() - 2, r.sent.end()), std::vector<uint8_t>({0x18, 0x18}));
        EXPECT_EQ(ReadFile(r.target), "good");
        r.rx->Cancel();  // once only
        EXPECT_EQ(std::count(r.sent.begin(), r.sent.end(), 0x18), 2);
    }
    {   // a target that cannot be created: CAN CAN and why
        std::vector<uint8_t> sent;
        XmodemReceiver rx("/nonexistent-folder-serlok/x.bin", [&](uint8_t b) { sent.push_back(b); });
        rx.Start(0);
        auto p = Packet(1, Block(1), true);
        rx.ParseBytes(p.data(), p.size(), 0);
        EXPECT_EQ(rx.GetState(), XmodemReceiver::State::FileError);
        EXPECT_EQ(sent, std::vector<uint8_t>({'C', 0x18, 0x18}));
        EXPECT_NE(rx.Message().find("x.bin"), std::string::npos);
    }
    EXPECT_STREQ(XmodemErrorText(7), "Not Equal CRC/CheckSum");
    EXPECT_STREQ(XmodemErrorText(8), "");
}

} // namespace
