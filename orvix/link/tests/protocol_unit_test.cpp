// The engine over a scripted in-memory link: the byte-level rules that
// are quicker to pin here than over a pseudo-terminal.
#include "orvix/link/board_protocol.h"
#include "orvix/link/link_frame.h"
#include "platform/profile.h"
#include "platform/testing/child_peak.h"
#include "platform/testing/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <deque>
#include <unistd.h>
#include <functional>

using namespace orvix;

namespace {

struct FakeLink final : ILinkHost {
    std::deque<uint8_t> in;
    std::vector<std::vector<uint8_t>> sent;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> reply;
    long pumps = 0;
    uint16_t ReadLinkByte() override {
        if (in.empty()) return RING_EMPTY;
        uint8_t b = in.front();
        in.pop_front();
        return b;
    }
    void ResetReceiveRing() override { in.clear(); }
    int SendLinkData(const uint8_t* d, int n) override {
        sent.emplace_back(d, d + n);
        if (reply) {
            auto r = reply(sent.back());
            in.insert(in.end(), r.begin(), r.end());
        }
        return 1;
    }
    uint32_t GetOutQueueCount() override { return 0; }
    void PumpPendingMessages() override { ++pumps; }
    // The line: its speed, and each limit a wait for it was given.
    uint32_t baud = 0;
    int bitsPerByte = 10;
    std::vector<int> drainLimits;
    void WaitUntilSent(int maxMs) override { drainLimits.push_back(maxMs); }
    uint32_t LineBaudRate() override { return baud; }
    int LineBitsPerByte() override { return bitsPerByte; }
};

std::vector<uint8_t> SerialFrame(uint8_t q, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> v(payload.size() + 5);
    v[0] = 0x16;
    v[1] = q;
    v[2] = 0x7F;
    std::copy(payload.begin(), payload.end(), v.begin() + 3);
    v.resize(payload.size() + 3);
    v.push_back(0x57);
    v.push_back(0xEB);
    return v;
}

std::vector<uint8_t> Device(uint32_t model, int16_t version) {
    DeviceInfo d;
    d.modelCode = model;
    d.appVersion = version;
    d.capabilities = 0x13;
    return d.Encode();
}

struct Engine {
    FakeLink link;
    CBoardProtocol p{&link};
    Engine() { p.m_nReplyTimeoutMs = 100; }
};

} // namespace

TEST(NetChecksum, AverageAndRemainderOfTheByteSum) {
    const uint8_t q[] = {0x02, 0x15, 0x01};
    EXPECT_EQ(CBoardProtocol::NetChecksum(q, 3), 8);
    const uint8_t one[] = {0x05};
    EXPECT_EQ(CBoardProtocol::NetChecksum(one, 1), 5);
    std::vector<uint8_t> big(300, 0xFF);  // S = 76500, n = 300: 255 + 0
    EXPECT_EQ(CBoardProtocol::NetChecksum(big.data(), big.size()), 255);
    std::vector<uint8_t> odd = {0xFF, 0xFF, 0x01, 0x00, 0x07};  // S = 518: 103 + 3
    EXPECT_EQ(CBoardProtocol::NetChecksum(odd.data(), odd.size()), 106);
    EXPECT_EQ(CBoardProtocol::NetChecksum(nullptr, 0), 0);
}

TEST(Crc16, XmodemCheckValue) {
    const uint8_t s[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(CBoardProtocol::Crc16(s, 9), 0x31C3);
    uint16_t c = 0;
    for (uint8_t b : s) c = CBoardProtocol::Crc16Update(c, b);
    EXPECT_EQ(c, 0x31C3);
}

TEST(ModuleSizes, ByModelAndModuleType) {
    DeviceInfo d;
    d.modelCode = 0xDC10;
    EXPECT_EQ(GetModuleWidthPx(d, 10), 16);
    EXPECT_EQ(GetModuleHeightPx(d, 10), 8);
    EXPECT_EQ(GetModuleWidthPx(d, static_cast<int8_t>(200)), 40);
    EXPECT_EQ(GetModuleHeightPx(d, static_cast<int8_t>(200)), 32);
    EXPECT_EQ(GetModuleWidthPx(d, 4), 1);
    EXPECT_EQ(GetModuleHeightPx(d, 4), 20);
    EXPECT_EQ(GetModuleWidthPx(d, 7), 16);
    d.modelCode = 0xDB2B;
    EXPECT_EQ(GetModuleWidthPx(d, 0), 1);
    d.modelCode = 0xB000;
    EXPECT_EQ(GetModuleWidthPx(d, 0), 16);
    EXPECT_EQ(GetModuleHeightPx(d, 6), 16);
}

TEST(DeviceInfoRead, SmallMemoryModelsLowerTheLimitsForGood) {
    g_nMaxPartBytes = 500000;
    g_nMaxScenarioBytes = 512000;
    g_bBoardAbove520 = false;
    Engine e;
    std::vector<uint8_t> next;
    e.link.reply = [&](const std::vector<uint8_t>&) { return SerialFrame(1, next); };
    next = Device(0xA002, 521);
    ASSERT_EQ(e.p.ReadDeviceInfo(), 1);
    EXPECT_TRUE(g_bBoardAbove520);
    EXPECT_EQ(g_nMaxScenarioBytes, 128000);
    EXPECT_EQ(g_nMaxPartBytes, 120000);
    next = Device(0xA002, 520);
    ASSERT_EQ(e.p.ReadDeviceInfo(), 1);
    EXPECT_FALSE(g_bBoardAbove520);
    g_bBoardAbove520 = true;
    next = Device(0xB000, 100);
    ASSERT_EQ(e.p.ReadDeviceInfo(), 1);
    EXPECT_TRUE(g_bBoardAbove520);
    EXPECT_EQ(g_nMaxPartBytes, 120000);
    EXPECT_EQ(e.p.m_deviceInfo.capabilities, 0);  // version 100 reports none
    g_nMaxPartBytes = 500000;
    g_nMaxScenarioBytes = 512000;
    g_bBoardAbove520 = false;
}

TEST(SettingsRead, WaitsForExactlyTheVersionsLength) {
    struct { int16_t v; uint32_t m; size_t total; } cases[] = {
        {128, 0xB000, 41}, {129, 0xB000, 45}, {170, 0xB000, 45}, {171, 0xB000, 81}, {183, 0xB000, 121},
        {100, 0xDC05, 121},
    };
    for (auto c : cases) {
        Engine e;
        e.p.m_deviceInfo.appVersion = c.v;
        e.p.m_deviceInfo.modelCode = c.m;
        std::vector<uint8_t> payload(c.total - 5, 0x01);
        e.link.reply = [&](const std::vector<uint8_t>& req) {
            EXPECT_EQ(req, (std::vector<uint8_t>{0x16, 0x00, 0xEC}));
            auto f = SerialFrame(0, payload);
            f.push_back(0x99);  // the next reply's first byte stays unread
            return f;
        };
        EXPECT_EQ(e.p.ReadBoardSettings(), 1) << c.v;
        EXPECT_EQ(e.link.in.size(), 1u) << c.v;
    }
}

TEST(NetReplies, DeclaredLengthsAreCheckedBeforeUse) {
    for (uint16_t declared : {1, 4, 20, 2049, 0xFFFF}) {
        Engine e;
        e.p.m_nLinkKind = LINK_NETWORK;
        e.p.m_deviceInfo.appVersion = 5;
        e.link.reply = [&](const std::vector<uint8_t>&) {
            std::vector<uint8_t> f = {0x02, static_cast<uint8_t>(declared), static_cast<uint8_t>(declared >> 8), 0};
            f.resize(40, 0x11);
            return f;
        };
        EXPECT_EQ(e.p.ReadDeviceInfo(), 0) << declared;
        EXPECT_EQ(e.p.m_deviceInfo.appVersion, 5);
    }
}

TEST(NetReplies, StrayBytesBeforeTheStartAreDropped) {
    Engine e;
    e.p.m_nLinkKind = LINK_NETWORK;
    e.link.reply = [&](const std::vector<uint8_t>& req) {
        EXPECT_EQ(req, (std::vector<uint8_t>{0x02, 0x15, 0x03}));
        std::vector<uint8_t> f = {0x77, 0x55, 0x02, 21, 0, 0};
        for (int i = 0; i < 16; ++i) f.push_back(static_cast<uint8_t>(i + 1));
        f.push_back(CBoardProtocol::NetChecksum(f.data() + 2, f.size() - 2));
        return f;
    };
    ASSERT_EQ(e.p.ReadFontInfo(), 1);
    EXPECT_EQ(e.p.m_fontInfo.fontVersion, 0x04030201u);
}

TEST(NetData, FrameCountsTheDataBytesOnly) {
    Engine e;
    e.p.m_nLinkKind = LINK_NETWORK;
    e.link.reply = [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{0x06}; };
    const uint8_t data[] = {0x1F, 0x02, 1, 2};
    EXPECT_EQ(e.p.SendNetData(data, 4), 1);
    std::vector<uint8_t> expect = {0x02, 0x17, 4, 0, 0x1F, 0x02, 1, 2};
    expect.push_back(CBoardProtocol::NetChecksum(expect.data(), expect.size()));
    EXPECT_EQ(e.link.sent.back(), expect);
    e.link.reply = [](const std::vector<uint8_t>&) { return std::vector<uint8_t>{0x15}; };
    EXPECT_EQ(e.p.SendNetData(data, 4), -1);
    e.link.reply = nullptr;
    EXPECT_EQ(e.p.SendNetData(data, 4), -1);
}

TEST(WaitAck, AckNakAndTheTwoSecondWindow) {
    Engine e;
    e.p.m_nAckWindowMs = 100;
    e.link.in = {0x41, 0x42, 0x06};
    EXPECT_EQ(e.p.WaitAck(), 1);
    e.link.in = {0x15};
    EXPECT_EQ(e.p.WaitAck(), 0);
    e.link.in.clear();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(e.p.WaitAck(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
}

TEST(StorageTable, CountsAndLengthsThatDoNotFitFail) {
    struct { uint16_t d; int16_t count; size_t entries; bool ok; } cases[] = {
        {14 + 6 + 2, 3, 3, true}, {14 + 6 + 2, 4, 3, false}, {14 + 2, -1, 0, false}, {10, 0, 0, false},
        {14 + 2 * 2049 + 2, 2049, 2049, false}, {0xFFFF, 0, 0, false},
    };
    for (auto c : cases) {
        Engine e;
        e.p.m_storage.count = 1;
        e.p.m_storage.entries[0] = 42;
        e.link.reply = [&](const std::vector<uint8_t>&) {
            std::vector<uint8_t> f = {0x16, 0x05, 0x7F, 2, 0, 0, static_cast<uint8_t>(c.d), static_cast<uint8_t>(c.d >> 8)};
            std::vector<uint8_t> data = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, static_cast<uint8_t>(c.count),
                                         static_cast<uint8_t>(static_cast<uint16_t>(c.count) >> 8)};
            for (size_t i = 0; i < c.entries; ++i) { data.push_back(static_cast<uint8_t>(i + 1)); data.push_back(0); }
            data.resize(std::max<size_t>(data.size() + 2, c.d < 0xFFFF ? c.d : 0) - 2);
            data.push_back(0x57);
            data.push_back(0xEB);
            f.insert(f.end(), data.begin(), data.end());
            return f;
        };
        EXPECT_EQ(e.p.ReadStorageTable(), c.ok ? 1 : 0) << c.d << " " << c.count;
        if (!c.ok) EXPECT_EQ(e.p.m_storage.entries[0], 42);
        else EXPECT_EQ(e.p.m_storage.count, 3);
    }
}

namespace {
// `reply` sent `times` over, then `last`.
std::vector<std::vector<uint8_t>> Repeated(const std::vector<uint8_t>& reply, size_t times,
                                           const std::vector<uint8_t>& last) {
    std::vector<std::vector<uint8_t>> line(times, reply);
    line.push_back(last);
    return line;
}
} // namespace

// A reply to an earlier request that timed out, come late in front of a
// wait's own, is passed over whole by its own length when its trailer
// holds, whatever its kind and length; one that comes garbled or cut, a
// garbled reply of the awaited kind, bytes that open no reply and a board
// that repeats a reply over and over are damaged.
TEST(LateReplies, AWholeReplyOfAnotherKindIsPassedOverAndAGarbledOneIsDamaged) {
    const std::vector<uint8_t> handshake = {0x16, 0x3F, 0x7F, 0x57, 0xEB};
    const std::vector<uint8_t> device = SerialFrame(QUERY_DEVICE_INFO, Device(0xB000, 400));
    const std::vector<uint8_t> font = SerialFrame(QUERY_FONT_INFO, std::vector<uint8_t>(16, 0x57));
    auto trailerOff = [](std::vector<uint8_t> f) {
        f.back() ^= 0x01;
        return f;
    };
    auto storage = [](uint16_t declared) {
        std::vector<uint8_t> f = {0x16, 0x05, 0x7F, 2, 0, 0, static_cast<uint8_t>(declared),
                                  static_cast<uint8_t>(declared >> 8)};
        f.resize(8 + 14 + 4, 0x16);
        f.push_back(0x57);
        f.push_back(0xEB);
        return f;
    };
    // Version 171 sends 76 bytes of settings; 36 is another version's length.
    const std::vector<uint8_t> settings = SerialFrame(QUERY_BOARD_SETTINGS, std::vector<uint8_t>(76, 0xEB));
    const std::vector<uint8_t> shortSettings = SerialFrame(QUERY_BOARD_SETTINGS, std::vector<uint8_t>(36, 0xEB));
    const std::vector<uint8_t> missing = {0x16, 0x93, 0xEC, 2, 0, 0x16, 0x3F, 0x7F, 0x57};
    enum Wait { Handshake, Record, Probe };
    struct Case {
        const char* name;
        Wait wait;
        std::vector<std::vector<uint8_t>> line;  // what comes after the request, in order
        int result;
        Heard heard;
    };
    const Case cases[] = {
        {"a late record before a handshake", Handshake, {device, handshake}, 1, Heard::Answer},
        {"a late storage table before a handshake", Handshake, {storage(14 + 4 + 2), handshake}, 1, Heard::Answer},
        {"late settings of the board's length", Handshake, {settings, handshake}, 1, Heard::Answer},
        {"a late missing list whose entries look like frames", Handshake, {missing, handshake}, 1, Heard::Answer},
        {"two late replies", Handshake, {font, device, handshake}, 1, Heard::Answer},
        {"a late handshake before a record", Record, {handshake, device}, 1, Heard::Answer},
        {"a late font record before a record", Record, {font, device}, 1, Heard::Answer},
        {"a late record before a download probe's reply", Probe, {device, {0x16, 0x06}}, 1, Heard::Answer},
        {"a late record with a wrong trailer", Handshake, {trailerOff(device), handshake}, 0, Heard::Damaged},
        {"late settings of another version's length", Handshake, {shortSettings, handshake}, 0, Heard::Damaged},
        {"a storage table of a length it cannot have", Handshake, {storage(0xFFFF), handshake}, 0, Heard::Damaged},
        {"a late record cut short", Handshake, {std::vector<uint8_t>(device.begin(), device.begin() + 20)}, 0,
         Heard::Damaged},
        {"a late record garbled before a download probe's reply", Probe, {trailerOff(device), {0x16, 0x06}}, 0,
         Heard::Damaged},
        {"a garbled record, the awaited kind", Record, {trailerOff(device)}, 0, Heard::Damaged},
        {"bytes that open no reply", Handshake, {{0x16, 0x41, 0x42, 0x43, 0x44}, handshake}, 0, Heard::Damaged},
        {"a board that repeats a reply of another kind", Handshake, Repeated(device, 1000, handshake), 0,
         Heard::Damaged},
        {"a board that repeats a reply before a download probe's", Probe, Repeated(handshake, 1000, {0x16, 0x06}), 0,
         Heard::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.p.m_deviceInfo.appVersion = 171;
        e.p.m_deviceInfo.modelCode = 0xB000;
        e.link.reply = [&](const std::vector<uint8_t>&) {
            std::vector<uint8_t> all;
            for (const std::vector<uint8_t>& f : c.line) all.insert(all.end(), f.begin(), f.end());
            return all;
        };
        int r = 0;
        switch (c.wait) {
        case Handshake: r = e.p.Handshake(); break;
        case Record: r = e.p.ReadDeviceInfo(); break;
        case Probe:
            e.p.SendRaw(DOWNLOAD_PROBE.data(), static_cast<int>(DOWNLOAD_PROBE.size()));
            r = e.p.WaitDownloadReply();
            break;
        }
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(e.p.LastHeard(), c.heard);
        if (c.result == 1) {
            EXPECT_TRUE(e.link.in.empty());
        }
    }
}

TEST(LinkFrame, NoCarrierClearsTheModemFlagOnlyOnModemLinks) {
    CLinkFrame frame;
    auto feed = [&](const std::string& s) {
        frame.OnCommReceive(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    frame.m_protocol.m_nLinkKind = LINK_MODEM;
    frame.m_protocol.m_bModemConnected = true;
    feed("xxNO CARRIE");
    EXPECT_TRUE(frame.m_protocol.m_bModemConnected);
    feed("R");
    EXPECT_FALSE(frame.m_protocol.m_bModemConnected);
    // The character that breaks a partial match is not tested again.
    frame.m_protocol.m_bModemConnected = true;
    feed("NO CNO CARRIER");
    EXPECT_TRUE(frame.m_protocol.m_bModemConnected);
    frame.m_protocol.m_nLinkKind = LINK_SERIAL;
    frame.m_serialRing.Reset();
    feed("NO CARRIER");
    EXPECT_TRUE(frame.m_protocol.m_bModemConnected);
    std::string stored;
    for (uint16_t v; (v = frame.m_serialRing.Take()) < 0x100;) stored += static_cast<char>(v);
    EXPECT_EQ(stored, "NO CARRIER");
}

TEST(LinkFrame, SettingsLoadWithDefaultsAndRepairWrongSizes) {
    auto profile = MakeMemoryProfile();
    profile->WriteBinary("TRANSSET", "PortNum", std::vector<uint8_t>(10, 1));
    profile->WriteBinary("NDB", "Sndv", std::vector<uint8_t>(47, 1));
    const uint32_t today = 261214;
    FrameSettings settings;
    settings.Load(*profile, today);
    CLinkFrame frame;
    frame.ApplySettings(settings);
    EXPECT_EQ(frame.m_nComPort, 1);
    EXPECT_EQ(frame.m_nBaudRate, 115200);
    EXPECT_EQ(frame.m_nBoardIp, 0xC0A80002u);
    const CBoardProtocol& p = frame.m_protocol;
    EXPECT_EQ(p.m_nBlockSize, 512);
    EXPECT_EQ(p.m_nTransferMethod, METHOD_RESPONSE);
    EXPECT_EQ(p.m_nReplyTimeout, 15);
    EXPECT_EQ(p.m_nDeviceCount, 2);
    EXPECT_EQ(p.m_nPortCount, 0);
    EXPECT_EQ(profile->GetBinary("TRANSSET", "PortNum")->size(), 256u);  // written back
    // The frame's defaults for the board records are the records' own.
    EXPECT_EQ(p.m_noAccident, NoAccidentRecord::Defaults(today));
    EXPECT_EQ(profile->GetBinary("NDB", "Sndv")->size(), 48u);
    EXPECT_EQ(*p.m_pDepartments, DefaultDepartmentTable(today));

    frame.m_nComPort = 4;
    frame.m_protocol.m_nLinkKind = LINK_NETWORK;
    frame.m_protocol.m_portList[3] = 17;
    (*frame.m_protocol.m_pDepartments)[2].name.fill('Q');
    frame.CaptureSettings(settings);
    settings.Save(*profile);
    FrameSettings reloaded;
    reloaded.Load(*profile, today);
    CLinkFrame again;
    again.ApplySettings(reloaded);
    EXPECT_EQ(again.m_nComPort, 4);
    EXPECT_EQ(again.m_protocol.m_nLinkKind, LINK_NETWORK);
    EXPECT_EQ(again.m_protocol.m_portList[3], 17u);
    EXPECT_EQ((*again.m_protocol.m_pDepartments)[2].name[31], 0);  // cut to 31 characters
    EXPECT_EQ(again.m_protocol.m_noAccident, frame.m_protocol.m_noAccident);
}

namespace {
struct RefusingNet final : INetLink {
    int opens = 0;
    bool Open(ReceiveRing&, std::function<void()>) override { ++opens; return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    int Send(const uint8_t*, size_t) override { return -1; }
};
} // namespace

TEST(LinkFrame, NetworkKindReadsTheNetworkRingOnlyWhileOpen) {
    test::RecordingUi ui;
    CLinkFrame frame;
    RefusingNet net;
    frame.SetNetLink(&net);
    frame.m_protocol.m_nLinkKind = LINK_NETWORK;
    frame.m_netRing.Put(0x42);
    EXPECT_EQ(frame.ReadLinkByte(), LINK_CLOSED);  // bytes in the ring, link closed
    frame.m_nNetRetryPauseMs = 0;
    EXPECT_FALSE(frame.EnsureLinkOpen());
    EXPECT_EQ(net.opens, 100);
    EXPECT_TRUE(ui.messages.empty());  // the calling command reports
    EXPECT_EQ(frame.SendLinkByte(1), 0);
}

// A file to send is read a block at a time, never whole: a child that
// sends a 256 MiB file (sparse: no disk) block by block, as the senders do,
// stays far below the file's size in peak memory. The prefix comes first
// and a block may straddle it.
TEST(DownloadSource, FileIsReadABlockAtATime) {
    char dir[] = "/tmp/orvix-download-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/big.bin";
    const uint64_t size = uint64_t(256) << 20;
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("head", f);
        std::fclose(f);
    }
    ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
    const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] {
        DownloadSource source;
        if (!DownloadSource::OpenFile(path, BlockSenderPolicy::WithPrefix({0x1F, 0x08}), source)) return 2;
        if (source.size() != size + 2) return 3;
        std::vector<uint8_t> buffer;
        std::span<const uint8_t> first = source.Bytes(0, 4, buffer);
        if (first.size() != 4 || first[0] != 0x1F || first[1] != 0x08 || first[2] != 'h' || first[3] != 'e') return 4;
        uint64_t sum = 0;
        for (uint64_t at = 0; at < source.size(); at += 4096) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(4096, source.size() - at));
            std::span<const uint8_t> block = source.Bytes(at, length, buffer);
            if (block.size() != length) return 5;
            for (uint8_t b : block) sum += b;
        }
        const uint64_t expected = 0x1F + 0x08 + 'h' + 'e' + 'a' + 'd';
        return sum == expected ? 0 : 6;
    });
    EXPECT_TRUE(peak.Succeeded()) << peak.status;
    EXPECT_LT(peak.growthKb, 64 * 1024);  // KiB, far below the file's 256 MiB

    // A file that shrinks under the sender gives no bytes, not zeros; past
    // the end gives none either.
    DownloadSource source;
    ASSERT_TRUE(DownloadSource::OpenFile(path, BlockSenderPolicy::From(2), source));
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    std::vector<uint8_t> buffer;
    EXPECT_EQ(source.Bytes(0, 2, buffer).size(), 2u);
    EXPECT_TRUE(source.Bytes(4096, 16, buffer).empty());
    EXPECT_TRUE(source.Bytes(source.size(), 1, buffer).empty());
    std::remove(path.c_str());
    ::rmdir(dir);

    // A pipe or device is refused at once.
    EXPECT_FALSE(DownloadSource::OpenFile("/dev/zero", BlockSenderPolicy::File(), source));
}

// A one-way transfer's end waits for what its bytes need at the line's
// speed, however long: 100 KB at 9600 baud take 104 s, far past any fixed
// bound.
TEST(OneWayDrain, TheLimitIsTheLinesTimeForTheBytesAndAMargin) {
    struct Case {
        const char* name;
        uint64_t bytes;
        uint32_t baud;
        int bits;
        int margin;
        int limit;
    };
    const Case cases[] = {
        // 104 167 ms on the line, a tenth more, the margin.
        {"100 KB at 9600", 100000, 9600, 10, 2000, 104167 + 10416 + 2000},
        {"nothing sent", 0, 9600, 10, 2000, 2000},
        {"a command at 115200", 1000, 115200, 10, 2000, 87 + 8 + 2000},
        {"speed unknown: 9600", 960, 0, 10, 0, 1000 + 100},
        {"parity and two stop bits", 9600, 9600, 12, 0, 12000 + 1200},
        {"4 GB at 300 baud stays an int", 0xFFFFFFFFull, 300, 10, 2000, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int limit = LineDrainLimitMs(c.bytes, c.baud, c.bits, c.margin);
        EXPECT_EQ(limit, c.limit);
        const uint64_t lineMs = c.bytes * static_cast<uint64_t>(c.bits) * 1000 / (c.baud ? c.baud : 9600);
        EXPECT_GE(static_cast<uint64_t>(limit), std::min<uint64_t>(lineMs, INT_MAX));
    }
}

// The engine counts every byte of the transfer it put on the line (header,
// whole data frames; a one-way end sends no end frame) and waits for
// exactly that at the line's speed; a transfer that reads back waits for
// its reply instead.
TEST(OneWayDrain, TheEndWaitsForTheWholeTransferAtTheLinesSpeed) {
    for (uint32_t baud : {9600u, 115200u}) {
        SCOPED_TRACE(baud);
        Engine e;
        e.link.baud = baud;
        CBoardProtocol& p = e.p;
        p.m_nTransferMethod = METHOD_SIMPLEX;
        p.m_nBlockSize = 1024;
        p.m_nStatusPeriod = 0;
        p.m_sleep = [](int) {};
        const std::vector<uint8_t> data(100000, 0x5A);
        ASSERT_EQ(p.BeginTransfer(static_cast<uint32_t>(data.size())), 1);
        ASSERT_EQ(p.SendBlocks(DownloadSource(data), BlockSenderPolicy::Buffer(), {}), SEND_OK);
        EXPECT_TRUE(e.link.drainLimits.empty());
        EXPECT_EQ(p.EndTransfer(), END_UNCONFIRMED);
        uint64_t onLine = 0;
        for (const auto& f : e.link.sent) onLine += f.size();
        // 98 frames of 1024 data bytes and their 5 and the header: nothing
        // after the last frame.
        EXPECT_EQ(onLine, 13u + 98u * 1029u);
        EXPECT_EQ(e.link.sent.back().size(), 1029u);
        ASSERT_EQ(e.link.drainLimits.size(), 1u);
        EXPECT_EQ(e.link.drainLimits[0], LineDrainLimitMs(onLine, baud, 10, p.m_nDrainMarginMs));
        if (baud == 9600) {
            EXPECT_GT(e.link.drainLimits[0], 104000 + 2000);
        }
        // The next transfer counts from its own header.
        ASSERT_EQ(p.BeginTransfer(10), 1);
        EXPECT_EQ(p.m_nTransferBytes, 13u);
    }
}

// A file opened checked is read once, whole, through its check, and only
// those bytes are ever sent: held in memory while small enough, so a
// later change on disk does not reach the board; above the limit read
// again slice by slice, and a slice that is no longer the one checked
// gives no bytes (the sender stops before the file's end) while the
// others still read. A check that fails, or a file that cannot be read,
// is told apart. A large file is still never held whole.
TEST(DownloadSource, ACheckedFileSendsOnlyTheBytesItChecked) {
    std::string folder = testing::TempDir() + "orvix-checked-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const char* dir = folder.c_str();
    const std::string path = std::string(dir) + "/data.bin";
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    auto write = [&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    };
    // Flips one byte where it lies: the same file, changed on disk.
    auto garble = [&](long at) {
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, at, SEEK_SET);
        std::fputc(bytes[static_cast<size_t>(at)] ^ 0x5A, f);
        std::fclose(f);
    };
    const std::vector<uint8_t> prefix = {0x1F, 0x08};
    struct Case {
        const char* name;
        uint64_t holdLimit;
        bool held;
    };
    for (const Case& c : {Case{"held", kHeldSendBytes, true}, Case{"read again", 0, false}}) {
        SCOPED_TRACE(c.name);
        write();
        uint64_t seen = 0;
        const SendCheck counting = [&](const std::function<ssize_t(uint8_t*, size_t)>& read, uint64_t size) {
            EXPECT_EQ(size, bytes.size());
            uint8_t buffer[3000];
            for (ssize_t n; (n = read(buffer, sizeof buffer)) > 0;) seen += static_cast<uint64_t>(n);
            return true;
        };
        DownloadSource source;
        ASSERT_EQ(DownloadSource::OpenChecked(path, BlockSenderPolicy::WithPrefix(prefix), counting, source, c.holdLimit),
                  SendFileOpen::Ok);
        EXPECT_EQ(seen, bytes.size());  // every byte through the check, once
        EXPECT_EQ(source.Held(), c.held);
        ASSERT_EQ(source.size(), bytes.size() + 2);
        garble(150000);
        std::vector<uint8_t> buffer;
        // Before the change: the prefix and the first bytes, as checked.
        const std::span<const uint8_t> head = source.Bytes(0, 1000, buffer);
        ASSERT_EQ(head.size(), 1000u);
        EXPECT_TRUE(std::equal(head.begin(), head.begin() + 2, prefix.begin()));
        EXPECT_TRUE(std::equal(head.begin() + 2, head.end(), bytes.begin()));
        const std::span<const uint8_t> changed = source.Bytes(149000 + 2, 2000, buffer);
        if (c.held) {
            ASSERT_EQ(changed.size(), 2000u);
            EXPECT_TRUE(std::equal(changed.begin(), changed.end(), bytes.begin() + 149000));
        } else {
            EXPECT_TRUE(changed.empty());
        }
    }
    write();
    DownloadSource source;
    EXPECT_EQ(DownloadSource::OpenChecked(
                  path, BlockSenderPolicy::File(), [](const auto&, uint64_t) { return false; }, source),
              SendFileOpen::Damaged);
    EXPECT_EQ(DownloadSource::OpenChecked(std::string(dir) + "/missing.bin", BlockSenderPolicy::File(), {}, source),
              SendFileOpen::Unreadable);
    EXPECT_EQ(DownloadSource::OpenChecked("/dev/zero", BlockSenderPolicy::File(), {}, source), SendFileOpen::Unreadable);

    // 256 MiB (sparse: no disk) checked and read through: far below the
    // file's size in peak memory.
    ASSERT_EQ(::truncate(path.c_str(), off_t(256) << 20), 0);
    const orvix::test::ChildPeak peak = orvix::test::ChildPeakGrowth([&] {
        DownloadSource big;
        if (DownloadSource::OpenChecked(path, BlockSenderPolicy::File(), {}, big) != SendFileOpen::Ok) return 2;
        if (big.Held()) return 3;
        std::vector<uint8_t> buffer;
        for (uint64_t at = 0; at < big.size(); at += 1984)
            if (big.Bytes(at, static_cast<size_t>(std::min<uint64_t>(1984, big.size() - at)), buffer).empty()) return 4;
        return 0;
    });
    EXPECT_TRUE(peak.Succeeded()) << peak.status;
    EXPECT_LT(peak.growthKb, 64 * 1024);
    std::remove(path.c_str());
    ::rmdir(dir);
}
