#include "board_protocol.h"
#include "net_frames.h"

#include "platform/byte_io.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <cstdio>

namespace orvix {

int g_nMaxPartBytes = 500000;
int g_nMaxScenarioBytes = 512000;
bool g_bBoardAbove520 = false;

namespace {

constexpr uint32_t kSmallMemoryModels[] = {
    0xA002, 0xA003, 0xA007, 0xA00A, 0xA00C, 0xA00E, 0xA00F, 0xA014, 0xA018, 0xA01A,
    0xA022, 0xA026, 0xA028, 0xA02D, 0xA02E, 0xA030, 0xA034, 0xA038, 0xA03B, 0xA03D,
    0xA03F, 0xA04A, 0xA04B, 0xA04E, 0xA04F, 0xA050, 0xA051, 0xA059, 0xA05E, 0xA05F,
    0xA060, 0xA063, 0xA144, 0xA149, 0xA14A, 0xA201, 0xA202, 0xA249, 0xA24C, 0xA264,
};

constexpr uint32_t kLargeModuleModels[] = {
    0xD114, 0xDB22, 0xDB2A, 0xDB36, 0xDB39, 0xDC02, 0xDC10, 0xDC42, 0xDC5C, 0xDC6C, 0xDF2C,
};

bool InList(uint32_t code, std::span<const uint32_t> list) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

void ModuleSize(const DeviceInfo& device, int8_t moduleType, int& w, int& h) {
    w = 16;
    h = 16;
    if (device.modelCode == 0xDB2B) { w = h = 1; return; }
    if (!InList(device.modelCode, kLargeModuleModels)) return;
    switch (static_cast<uint8_t>(moduleType)) {
    case 0: w = 40; h = 32; break;
    case 2: w = 8; h = 20; break;
    case 4: w = 1; h = 20; break;
    case 6: w = 32; h = 32; break;
    case 9: w = 1; h = 1; break;
    case 10: w = 16; h = 8; break;
    case 1: case 3: case 5: case 7: case 8: w = 16; h = 16; break;
    default: w = 40; h = 32; break;  // 11 to 255
    }
}

} // namespace

bool IsSmallMemoryModel(uint32_t modelCode) { return InList(modelCode, kSmallMemoryModels); }

int GetModuleWidthPx(const DeviceInfo& device, int8_t moduleType) {
    int w, h;
    ModuleSize(device, moduleType, w, h);
    return w;
}

int GetModuleHeightPx(const DeviceInfo& device, int8_t moduleType) {
    int w, h;
    ModuleSize(device, moduleType, w, h);
    return h;
}

void ShowBoardFailure(int step, const std::string& note, bool boardAnswered) {
    std::string caption = LoadResString(IDS_COMM_ERROR);
    char buf[64];
    std::snprintf(buf, sizeof buf, " : %d", step);
    caption += buf;
    // A board that answered with bytes that made no reply is not said to be
    // silent, nor is the cable blamed for it.
    std::string text = LoadResString(boardAnswered ? IDS_BOARD_REPLY_DAMAGED : IDS_NO_BOARD_REPLY);
    if (step == 0 && !LastLinkRefusal().empty()) text = LastLinkRefusal();
    if (!note.empty() && note != text) text += "\n\n" + note;
    Ui().ShowMessage(text, caption, MsgIcon::Error);
}

// -------------------------------------------------------------------------

CBoardProtocol::CBoardProtocol(ILinkHost* link)
    : m_pDepartments(std::make_unique<DepartmentTable>()), m_link(link) {}

CBoardProtocol::~CBoardProtocol() = default;

CBoardProtocol::Millis CBoardProtocol::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CBoardProtocol::IsReplyTimedOut(Millis& now, Millis since) const {
    now = NowMs();
    return now - since > ReplyTimeoutMs();
}

bool CBoardProtocol::IsTimedOutSeconds(Millis& now, Millis since, int seconds) const {
    now = NowMs();
    return now - since > static_cast<Millis>(std::max(seconds, 1)) * 1000;
}

bool CBoardProtocol::IsLongTimedOut(Millis& now, Millis since, int tens) const {
    now = NowMs();
    return now - since > static_cast<Millis>(std::max(tens, 1)) * 10000;
}

bool CBoardProtocol::IsStatusDue(Millis& now, Millis since) const {
    now = NowMs();
    return now - since > static_cast<Millis>(m_nStatusPeriod) * 1000;
}

void CBoardProtocol::PumpMessages() {
    if (m_link) m_link->PumpPendingMessages();
    else Ui().PumpMessages();
}

void CBoardProtocol::PumpOnce() {
    if (m_link) m_link->PumpWithoutWaiting();
    else Ui().PumpMessages();
}

int CBoardProtocol::SendRaw(const uint8_t* data, int length) {
    if (!m_link) return 0;
    if (m_nLinkKind != LINK_NETWORK) {
        // Let earlier bytes leave first; a far end that takes nothing ends
        // the wait at the reply time-out (or a cancel) instead of hanging.
        const bool cancelledBefore = m_bCancelRequested;
        Millis since = NowMs(), now = since;
        while (m_link->GetOutQueueCount() != 0) {
            if (IsReplyTimedOut(now, since)) break;
            PumpMessages();
        }
        // Cancelled while it waited: the request does not go.
        if (!cancelledBefore && m_bCancelRequested) return 0;
        // Nothing goes after a frame that did not go out whole: the board
        // would take the next bytes for the rest of the cut one.
        if (m_bWriteFailed) return -1;
        const int sent = m_link->SendLinkData(data, length);
        if (sent > 0) m_nTransferBytes += static_cast<uint64_t>(length);
        if (sent < 0) m_bWriteFailed = true;
        return sent;
    }
    return m_link->SendLinkData(data, length);
}

bool CBoardProtocol::Collect(uint8_t* out, size_t need, bool sync, uint8_t syncByte, int timeoutMs,
                             bool testActive, bool testCancel) {
    size_t got = 0;
    // Bytes that came, stored or skipped before the sync byte: a wait that
    // ends without the whole reply heard a damaged one, not silence.
    bool heard = false;
    m_lastHeard = Heard::Nothing;
    auto fail = [&] {
        m_lastHeard = heard ? Heard::Damaged : Heard::Nothing;
        return false;
    };
    Millis since = NowMs();
    for (bool pumped = false;; pumped = true) {
        // A Cancel handled in the last pump wins over bytes that came with
        // it: a reply completed after the Cancel must not count.
        if (pumped && testActive && !m_bExchangeActive) return fail();
        if (pumped && testCancel && m_bCancelRequested) return fail();
        uint16_t v = m_link->ReadLinkByte();
        // A full ring or a transport that closed ends the wait at once.
        if (v == RING_OVERFLOW || v == LINK_CLOSED) return fail();
        if (!(v & 0x8000)) {
            uint8_t b = static_cast<uint8_t>(v);
            heard = true;
            if (got > 0 || !sync || b == syncByte) {
                out[got++] = b;
                since = NowMs();
                if (got == need) {
                    m_lastHeard = Heard::Answer;
                    return true;
                }
            }
        }
        Millis now;
        now = NowMs();
        if (now - since > timeoutMs) return fail();
        if (testActive && !m_bExchangeActive) return fail();
        if (testCancel && m_bCancelRequested) return fail();
        PumpMessages();
    }
}

QueryReplyLengths CBoardProtocol::ReplyLengths() const {
    QueryReplyLengths l;
    l.settings = BoardSettingsSerialLength(m_deviceInfo.appVersion, m_deviceInfo.modelCode);
    l.special = m_deviceInfo.appVersion < 357 ? 16 : SpecialInfo::kSize;
    return l;
}

CBoardProtocol::LateReply CBoardProtocol::PassLateReply(std::span<const uint8_t, 5> head, int timeoutMs,
                                                        bool testActive, bool testCancel) {
    std::vector<uint8_t> frame(head.begin(), head.end());
    // The rest of a reply that has begun is collected as the rest of any
    // reply: bytes that stop coming make a cut reply, damaged.
    auto more = [&](size_t whole) {
        const size_t have = frame.size();
        frame.resize(whole);
        return Collect(frame.data() + have, whole - have, false, 0, timeoutMs, testActive, testCancel);
    };
    const size_t headLength = ReplyHeadLength(head);
    if (headLength > frame.size() && !more(headLength)) return LateReply::Damaged;
    // The settings' and the size reply's lengths follow the board's version:
    // before this link has read a board (a reply left by an earlier run of
    // the program) every length a board sends is tried, shortest first,
    // until the trailer holds at its end.
    const bool boardRead = m_deviceInfo.appVersion != 0 || m_deviceInfo.modelCode != 0;
    if (!boardRead && head[0] == SYN && head[2] == REPLY_MARK &&
        (head[1] == QUERY_BOARD_SETTINGS || head[1] == QUERY_SPECIAL_INFO)) {
        static constexpr size_t kSettingsLengths[] = {36, 40, 76, BoardSettings::kSize};
        static constexpr size_t kSpecialLengths[] = {16, SpecialInfo::kSize};
        const std::span<const size_t> lengths = head[1] == QUERY_BOARD_SETTINGS ? std::span<const size_t>(kSettingsLengths)
                                                                                : std::span<const size_t>(kSpecialLengths);
        for (const size_t payload : lengths) {
            const size_t whole = 5 + payload;
            if (whole > frame.size() && !more(whole)) return LateReply::Damaged;
            if (IsWholeBoardReply(frame)) return LateReply::Passed;
        }
        return LateReply::Damaged;
    }
    const size_t whole = BoardReplyLength(frame, ReplyLengths());
    // A head read past the first five bytes that declares no length the
    // reply can have opened no reply: the wait cannot go back on it.
    if (whole == 0) return headLength > head.size() ? LateReply::Damaged : LateReply::NotOne;
    if (whole > frame.size() && !more(whole)) return LateReply::Damaged;
    return IsWholeBoardReply(frame) ? LateReply::Passed : LateReply::Damaged;
}

bool CBoardProtocol::CollectReply(uint8_t* out, size_t need, bool sync, int timeoutMs, OwnReply own, uint8_t query,
                                  bool testActive, bool testCancel) {
    constexpr size_t kHead = 5;
    for (int passed = 0;;) {
        if (!Collect(out, std::min(need, kHead), sync, SYN, timeoutMs, testActive, testCancel)) return false;
        if (need < kHead) return true;
        const std::span<const uint8_t, kHead> head(out, kHead);
        if (!own(head, query)) {
            switch (PassLateReply(head, timeoutMs, testActive, testCancel)) {
            case LateReply::Passed:
                if (++passed > kMostLateReplies) return DamagedReply();
                continue;
            case LateReply::Damaged: return DamagedReply();
            case LateReply::NotOne: break;
            }
        }
        if (need == kHead) return true;
        if (Collect(out + kHead, need - kHead, false, 0, timeoutMs, testActive, testCancel)) return true;
        m_lastHeard = Heard::Damaged;
        return false;
    }
}

namespace {
// A serial query's reply starts 16 n 7F.
bool QueryReplyHead(std::span<const uint8_t, 5> r, uint8_t query) {
    return r[0] == SYN && r[1] == query && r[2] == REPLY_MARK;
}
} // namespace

int CBoardProtocol::BeginRequest(const uint8_t* data, int length) {
    m_link->ResetReceiveRing();
    m_lastHeard = Heard::Nothing;
    m_bExchangeActive = true;
    return SendRaw(data, length);
}

bool CBoardProtocol::SerialQuery(uint8_t query, bool sync, size_t payloadLength, std::vector<uint8_t>& payload) {
    if (!m_link) return false;
    const uint8_t request[3] = {SYN, query, QUERY_TAIL};
    BeginRequest(request, 3);
    std::vector<uint8_t> reply(3 + payloadLength + 2);
    bool ok = CollectReply(reply.data(), reply.size(), sync, ReplyTimeoutMs(), QueryReplyHead, query);
    m_bExchangeActive = false;
    if (!ok) return false;
    if (reply[0] != SYN || reply[1] != query || reply[2] != REPLY_MARK) return DamagedReply();
    if (reply[3 + payloadLength] != TRAILER_0 || reply[4 + payloadLength] != TRAILER_1) return DamagedReply();
    payload.assign(reply.begin() + 3, reply.begin() + 3 + static_cast<std::ptrdiff_t>(payloadLength));
    return true;
}

bool CBoardProtocol::NetQuery(uint8_t query, size_t payloadLength, std::vector<uint8_t>& payload) {
    if (!m_link) return false;
    const uint8_t request[3] = {STX, NET_QUERY, query};
    BeginRequest(request, 3);
    std::vector<uint8_t> frame(NET_REPLY_MAX);
    bool ok = Collect(frame.data(), 3, true, STX, ReplyTimeoutMs());
    size_t total = 0;
    if (ok) {
        total = static_cast<size_t>(frame[1] | (frame[2] << 8));
        // The declared length must hold the head, the payload and the
        // checksum, and fit the reply buffer.
        if (total < 5 || total > frame.size() || total < 5 + payloadLength) ok = DamagedReply();
    }
    // The rest of a reply whose head came: a wait that ends short is a cut
    // reply, whatever the rest's own wait heard.
    if (ok) ok = Collect(frame.data() + 3, total - 3, false, 0, ReplyTimeoutMs()) || DamagedReply();
    m_bExchangeActive = false;
    if (!ok) return false;
    if (frame[total - 1] != NetChecksum(frame.data(), total - 1)) return DamagedReply();
    payload.assign(frame.begin() + 4, frame.begin() + 4 + static_cast<std::ptrdiff_t>(payloadLength));
    return true;
}

bool CBoardProtocol::WaitOneByte(int timeoutMs, uint8_t& byte) {
    bool ok = Collect(&byte, 1, false, 0, timeoutMs);
    m_bExchangeActive = false;
    return ok;
}

// Handshake ---------------------------------------------------------------

int CBoardProtocol::Handshake() {
    if (m_nLinkKind == LINK_NETWORK) return NetHandshake();
    if (!m_link) return 0;
    // The first step of every command: a line that failed an earlier
    // command's write is tried afresh.
    m_bWriteFailed = false;
    m_link->ResetReceiveRing();
    if (IsSerialSimplex()) return 1;
    m_bExchangeActive = true;
    SendRaw(HANDSHAKE_PROBE.data(), static_cast<int>(HANDSHAKE_PROBE.size()));
    uint8_t reply[5];
    bool ok = CollectReply(reply, 5, true, ReplyTimeoutMs(), QueryReplyHead, HANDSHAKE_PROBE[1]);
    m_bExchangeActive = false;
    if (!ok) return 0;
    return std::equal(HANDSHAKE_REPLY.begin(), HANDSHAKE_REPLY.end(), reply) ? 1 : DamagedReply();
}

int CBoardProtocol::NetHandshake(int timeoutMs) {
    if (!m_link) return 0;
    BeginRequest(NET_HANDSHAKE_PROBE.data(), static_cast<int>(NET_HANDSHAKE_PROBE.size()));
    uint8_t b = 0;
    if (!WaitOneByte(timeoutMs > 0 ? timeoutMs : ReplyTimeoutMs(), b)) return 0;
    return b == ACK ? 1 : DamagedReply();
}

// Device information ------------------------------------------------------

namespace {
void AfterDeviceInfo(DeviceInfo& d) {
    d.Complete();
    if (IsSmallMemoryModel(d.modelCode)) {
        g_bBoardAbove520 = d.appVersion > 520;
        g_nMaxScenarioBytes = 128000;
        g_nMaxPartBytes = 120000;
    }
}
} // namespace

int CBoardProtocol::ReadDeviceInfo() {
    if (m_nLinkKind == LINK_NETWORK) return NetReadDeviceInfo();
    if (IsSerialSimplex()) return 1;
    std::vector<uint8_t> p;
    if (!SerialQuery(QUERY_DEVICE_INFO, true, DeviceInfo::kSize, p)) return 0;
    DeviceInfo d;
    if (!d.Decode(p)) return DamagedReply();
    AfterDeviceInfo(d);
    m_deviceInfo = d;
    return 1;
}

int CBoardProtocol::NetReadDeviceInfo() {
    std::vector<uint8_t> p;
    if (!NetQuery(QUERY_DEVICE_INFO, DeviceInfo::kSize, p)) return 0;
    DeviceInfo d;
    if (!d.Decode(p)) return DamagedReply();
    AfterDeviceInfo(d);
    m_deviceInfo = d;
    return 1;
}

// Board settings ----------------------------------------------------------

int CBoardProtocol::ReadBoardSettings() {
    if (m_nLinkKind == LINK_NETWORK) return NetReadBoardSettings();
    if (IsSerialSimplex()) return 1;
    const size_t len = ReplyLengths().settings;
    std::vector<uint8_t> p;
    if (!SerialQuery(QUERY_BOARD_SETTINGS, false, len, p)) return 0;
    m_boardSettings = SettingsFromSerialReply(p, m_deviceInfo.appVersion, m_deviceInfo.modelCode);
    return 1;
}

int CBoardProtocol::NetReadBoardSettings() {
    std::vector<uint8_t> p;
    if (!NetQuery(QUERY_BOARD_SETTINGS, BoardSettings::kSize, p)) return 0;
    m_boardSettings = SettingsFromNetReply(p, m_deviceInfo.appVersion);
    return 1;
}

// Size and application type -----------------------------------------------

int CBoardProtocol::ReadSpecialInfo() {
    if (m_nLinkKind == LINK_NETWORK) return NetReadSpecialInfo();
    if (IsSerialSimplex()) return 1;
    const size_t len = ReplyLengths().special;
    std::vector<uint8_t> p;
    if (!SerialQuery(QUERY_SPECIAL_INFO, true, len, p)) return 0;
    m_specialInfo = SpecialInfoFromReply(p);
    return 1;
}

int CBoardProtocol::NetReadSpecialInfo() {
    std::vector<uint8_t> p;
    if (!NetQuery(QUERY_SPECIAL_INFO, SpecialInfo::kSize, p)) return 0;
    m_specialInfo = SpecialInfoFromReply(p);
    return 1;
}

// Font package ------------------------------------------------------------

int CBoardProtocol::ReadFontInfo() {
    if (m_nLinkKind == LINK_NETWORK) return NetReadFontInfo();
    // Zeroed before the query: a failed read leaves "no font package known".
    m_fontInfo = FontInfo{};
    if (IsSerialSimplex()) return 1;
    std::vector<uint8_t> p;
    if (!SerialQuery(QUERY_FONT_INFO, false, FontInfo::kSize, p)) return 0;
    m_fontInfo.Decode(p);
    return 1;
}

int CBoardProtocol::NetReadFontInfo() {
    m_fontInfo = FontInfo{};
    std::vector<uint8_t> p;
    if (!NetQuery(QUERY_FONT_INFO, FontInfo::kSize, p)) return 0;
    m_fontInfo.Decode(p);
    return 1;
}

// No-accident data --------------------------------------------------------

int CBoardProtocol::ReadNoAccident() {
    if (m_nLinkKind == LINK_NETWORK) return NetReadNoAccident();
    if (IsSerialSimplex()) return 1;
    std::vector<uint8_t> p;
    if (!SerialQuery(QUERY_NOACCIDENT, true, NoAccidentRecord::kSize, p)) return 0;
    return m_noAccident.Decode(p) ? 1 : DamagedReply();
}

int CBoardProtocol::NetReadNoAccident() {
    std::vector<uint8_t> p;
    if (!NetQuery(QUERY_NOACCIDENT, NoAccidentRecord::kSize, p)) return 0;
    return m_noAccident.Decode(p) ? 1 : DamagedReply();
}

int CBoardProtocol::ReadDepartments() {
    // The serial query is sent on every link kind.
    if (IsSerialSimplex()) return 1;
    std::vector<uint8_t> p;
    if (!SerialQuery(QUERY_DEPARTMENTS, true, kBoardDepartmentCount * DepartmentRecord::kSize, p)) return 0;
    for (size_t i = 0; i < kBoardDepartmentCount; ++i) {
        DepartmentRecord d;
        d.Decode(std::span<const uint8_t>(p).subspan(i * DepartmentRecord::kSize, DepartmentRecord::kSize));
        d.TerminateName();
        (*m_pDepartments)[i] = d;
    }
    return 1;
}

// Storage -----------------------------------------------------------------

namespace {
// The table data: three u32, an i16 count and the entries; the count must
// fit both the limit and the bytes that carry it.
bool ParseStorageData(std::span<const uint8_t> data, uint8_t state, StorageTable& out) {
    ByteReader r(data);
    StorageTable t;
    t.state = state;
    t.totalKb = r.u32();
    t.freeKb = r.u32();
    t.thirdWord = r.u32();
    t.count = r.s16();
    if (!r.ok() || t.count < 0 || t.count > STORAGE_MAX_ENTRIES) return false;
    if (r.remaining() < static_cast<size_t>(t.count) * 2) return false;
    for (int i = 0; i < t.count; ++i) t.entries[static_cast<size_t>(i)] = r.u16();
    out = t;
    return true;
}
} // namespace

int CBoardProtocol::ReadStorageTable() {
    if (m_nLinkKind == LINK_NETWORK) return NetReadStorageTable();
    if (IsSerialSimplex()) {
        // Nothing is read back: an empty table, never the previous board's.
        m_storage = StorageTable{};
        return 1;
    }
    if (!m_link) return 0;
    const uint8_t request[3] = {SYN, QUERY_STORAGE_TABLE, QUERY_TAIL};
    BeginRequest(request, 3);
    uint8_t head[8];
    bool ok = CollectReply(head, 8, true, ReplyTimeoutMs(), QueryReplyHead, QUERY_STORAGE_TABLE);
    std::vector<uint8_t> data;
    if (ok) {
        size_t d = static_cast<size_t>(head[6] | (head[7] << 8));
        if (d < kStorageDataMin || d > kStorageDataMax) ok = DamagedReply();
        else {
            data.resize(d);
            ok = Collect(data.data(), d, false, 0, ReplyTimeoutMs()) || DamagedReply();
        }
    }
    m_bExchangeActive = false;
    if (!ok) return 0;
    if (data[data.size() - 2] != TRAILER_0 || data[data.size() - 1] != TRAILER_1) return DamagedReply();
    StorageTable t;
    if (!ParseStorageData(std::span<const uint8_t>(data).first(data.size() - 2), head[3], t)) return DamagedReply();
    m_storage = t;
    return 1;
}

int CBoardProtocol::NetReadStorageTable() {
    if (!m_link) return 0;
    const uint8_t request[3] = {STX, NET_QUERY, QUERY_STORAGE_TABLE};
    BeginRequest(request, 3);
    std::vector<uint8_t> frame(4 + 14 + 2 * STORAGE_MAX_ENTRIES + 1);
    bool ok = Collect(frame.data(), 4, true, STX, ReplyTimeoutMs());
    size_t total = 0;
    if (ok) {
        total = static_cast<size_t>(frame[2] | (frame[3] << 8));
        if (total < 19 || total > frame.size()) ok = DamagedReply();
        else ok = Collect(frame.data() + 4, total - 4, false, 0, ReplyTimeoutMs()) || DamagedReply();
    }
    m_bExchangeActive = false;
    if (!ok) return 0;
    // The last byte (a checksum) is not checked by the boards' peers either.
    StorageTable t;
    if (!ParseStorageData(std::span<const uint8_t>(frame).subspan(4, total - 5), frame[1], t)) return DamagedReply();
    m_storage = t;
    return 1;
}

int CBoardProtocol::FormatStorage() {
    if (IsSerialSimplex()) return 1;
    if (!m_link) return 0;
    const uint8_t request[3] = {SYN, QUERY_FORMAT, QUERY_TAIL};
    BeginRequest(request, 3);
    uint8_t reply[8];
    bool ok = CollectReply(reply, 8, true, m_nFormatTimeoutMs, QueryReplyHead, QUERY_FORMAT);
    m_bExchangeActive = false;
    if (!ok) return 0;
    if (reply[6] != TRAILER_0 || reply[7] != TRAILER_1) return DamagedReply();
    m_storage.state = reply[3];
    return 1;
}

int CBoardProtocol::InitBoard() {
    if (m_nLinkKind == LINK_NETWORK) return NetInitBoard();
    if (!m_link) return 0;
    const uint8_t request[3] = {SYN, QUERY_INIT, QUERY_TAIL};
    const int sent = BeginRequest(request, 3);
    if (IsSerialSimplex()) {
        m_bExchangeActive = false;
        return sent > 0 ? 1 : 0;
    }
    uint8_t reply[5];
    bool ok = CollectReply(reply, 5, false, ReplyTimeoutMs(), QueryReplyHead, QUERY_INIT);
    m_bExchangeActive = false;
    static constexpr uint8_t kExpected[5] = {SYN, QUERY_INIT, REPLY_MARK, TRAILER_0, TRAILER_1};
    if (!ok) return 0;
    return std::equal(reply, reply + 5, kExpected) ? 1 : DamagedReply();
}

int CBoardProtocol::NetInitBoard() {
    if (!m_link) return 0;
    const uint8_t request[3] = {STX, NET_QUERY, QUERY_INIT};
    BeginRequest(request, 3);
    uint8_t b = 0;
    if (!WaitOneByte(ReplyTimeoutMs(), b)) return 0;
    return b == ACK ? 1 : DamagedReply();
}

// Network data command ----------------------------------------------------

int CBoardProtocol::SendNetData(const uint8_t* data, int length) {
    if (!m_link || length < 0 || length > NET_DATA_MAX) return -1;
    std::vector<uint8_t> frame;
    ByteWriter w(frame);
    w.u8(STX);
    w.u8(NET_DATA);
    w.u16(static_cast<uint16_t>(length));  // data bytes only
    w.bytes(data, static_cast<size_t>(length));
    w.u8(NetChecksum(frame.data(), frame.size()));
    BeginRequest(frame.data(), static_cast<int>(frame.size()));
    uint8_t b = 0;
    const bool got = WaitOneByte(ReplyTimeoutMs(), b);
    // Any byte but ACK and NAK is no answer the command has: a damaged one.
    m_lastHeard = !got ? m_lastHeard : b == ACK ? Heard::Answer : b == NAK ? Heard::Refusal : Heard::Damaged;
    return m_lastHeard == Heard::Answer ? 1 : -1;
}

int CBoardProtocol::WaitAck() {
    if (!m_link) return 0;
    // Another byte opens a new window, but never past the reply time-out
    // from the start: stray bytes cannot keep the wait alive. A cancel or a
    // closed transport ends it.
    const Millis start = NowMs();
    Millis since = start;
    m_lastHeard = Heard::Nothing;
    // Bytes that are neither ACK nor NAK and no answer after them: the
    // answer came damaged.
    auto fail = [&](bool heard) {
        if (heard) m_lastHeard = Heard::Damaged;
        return 0;
    };
    bool heard = false;
    for (;;) {
        uint16_t v = m_link->ReadLinkByte();
        if (v == RING_OVERFLOW || v == LINK_CLOSED) return fail(heard);
        if (!(v & 0x8000)) {
            if (v == ACK) {
                m_lastHeard = Heard::Answer;
                return 1;
            }
            if (v == NAK) {
                m_lastHeard = Heard::Refusal;
                return 0;
            }
            heard = true;
            since = NowMs();
        }
        Millis now = NowMs();
        if (now - since > m_nAckWindowMs || now - start > std::max(ReplyTimeoutMs(), m_nAckWindowMs))
            return fail(heard);
        if (m_bCancelRequested) return fail(heard);
        PumpMessages();
    }
}

// Checksums ---------------------------------------------------------------

uint8_t CBoardProtocol::NetChecksum(const uint8_t* data, size_t n) {
    return NetSum(std::span<const uint8_t>(data, n));
}

uint16_t CBoardProtocol::Crc16Update(uint16_t crc, uint8_t byte) { return Crc16XmodemUpdate(crc, byte); }

uint16_t CBoardProtocol::Crc16(const uint8_t* data, size_t length) {
    return Crc16Xmodem(std::span<const uint8_t>(data, length));
}

} // namespace orvix
