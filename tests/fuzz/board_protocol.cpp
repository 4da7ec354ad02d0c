// Board replies on a noisy line: the protocol engine runs a sequence of
// exchanges chosen by the input over a fake link whose every reply is the
// next piece of the input (serial or network, with or without replies), the
// storage table included; and the record decoders take the input directly.
// A record that decodes encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "orvix/link/board_protocol.h"
#include "orvix/link/board_records.h"
#include "orvix/link/download_frames.h"
#include "orvix/link/link_constants.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

using namespace orvix;

// Each request is answered with the next length-prefixed piece of the
// input. An empty ring reads as full once the input is used up, so a wait
// ends at once instead of running into its time-out.
class ReplyLink final : public ILinkHost {
public:
    explicit ReplyLink(fuzz::InputTaker& in) : m_in(in) {}
    uint16_t ReadLinkByte() override {
        if (m_queue.empty()) {
            if (m_in.Left() == 0) return RING_OVERFLOW;
            // Bytes that arrive while nothing is asked for.
            const auto late = m_in.Bytes(64);
            m_queue.insert(m_queue.end(), late.begin(), late.end());
            if (m_queue.empty()) return RING_EMPTY;
        }
        const uint8_t b = m_queue.front();
        m_queue.pop_front();
        return b;
    }
    void ResetReceiveRing() override { m_queue.clear(); }
    int SendLinkData(const uint8_t*, int length) override {
        const auto reply = m_in.Bytes(4200);
        m_queue.insert(m_queue.end(), reply.begin(), reply.end());
        return length;
    }
    uint32_t GetOutQueueCount() override { return 0; }
    void PumpPendingMessages() override {}

private:
    fuzz::InputTaker& m_in;
    std::deque<uint8_t> m_queue;
};

template <typename Record>
void CheckRecord(std::span<const uint8_t> bytes) {
    Record r;
    if (!r.Decode(bytes)) return;
    const std::vector<uint8_t> again = r.Encode();
    Record twice;
    if (!twice.Decode(again) || twice.Encode() != again) std::abort();
}

void DecodeRecords(std::span<const uint8_t> bytes) {
    CheckRecord<DeviceInfo>(bytes);
    CheckRecord<BoardSettings>(bytes);
    CheckRecord<SpecialInfo>(bytes);
    CheckRecord<FontInfo>(bytes);
    CheckRecord<NoAccidentRecord>(bytes);
    CheckRecord<DepartmentRecord>(bytes);
    DepartmentTable table;
    (void)DecodeDepartmentTable(bytes, table);
    const int16_t version = bytes.size() >= 2 ? int16_t(bytes[0] | (bytes[1] << 8)) : 0;
    const uint32_t model = bytes.size() >= 6 ? uint32_t(bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (uint32_t(bytes[5]) << 24)) : 0;
    (void)SettingsFromSerialReply(bytes.first(std::min(bytes.size(), BoardSettingsSerialLength(version, model))), version, model);
    (void)SettingsFromNetReply(bytes.first(std::min<size_t>(bytes.size(), 116)), version);
    (void)SpecialInfoFromReply(bytes.first(std::min<size_t>(bytes.size(), 32)));
    // A reply told by its head: never shorter than the head that told it,
    // never longer than the longest reply the board sends.
    if (bytes.size() >= 5) {
        const size_t head = ReplyHeadLength(bytes.first<5>());
        if (bytes.size() >= head) {
            QueryReplyLengths lengths;
            lengths.settings = BoardSettingsSerialLength(version, model);
            lengths.special = version < 357 ? 16 : SpecialInfo::kSize;
            const size_t whole = BoardReplyLength(bytes.first(head), lengths);
            if (whole != 0 && (whole < head || whole > 8 + kStorageDataMax)) std::abort();
            if (whole != 0 && bytes.size() >= whole) (void)IsWholeBoardReply(bytes.first(whole));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodeRecords(std::span<const uint8_t>(data, size));

    // The limits a small-memory board lowers are program-wide: each input
    // starts from the values at start-up.
    g_nMaxPartBytes = 500000;
    g_nMaxScenarioBytes = 512000;
    g_bBoardAbove520 = false;

    fuzz::InputTaker in(data, size);
    ReplyLink link(in);
    CBoardProtocol p(&link);
    const uint8_t mode = in.Byte();
    p.m_nLinkKind = (mode & 1) ? LINK_NETWORK : LINK_SERIAL;
    p.m_nTransferMethod = (mode & 2) ? METHOD_SIMPLEX : METHOD_RESPONSE;
    p.m_nReplyTimeoutMs = 1;
    p.m_nFormatTimeoutMs = 1;
    p.m_nAckWindowMs = 1;
    for (int step = 0; step < 12 && in.Left() > 0; ++step) {
        int r = 1;
        switch (in.Byte() % 18) {
        case 0: r = p.Handshake(); break;
        case 1: r = p.ReadDeviceInfo(); break;
        case 2: r = p.ReadBoardSettings(); break;
        case 3: r = p.ReadSpecialInfo(); break;
        case 4: r = p.ReadFontInfo(); break;
        case 5: r = p.ReadNoAccident(); break;
        case 6: r = p.ReadDepartments(); break;
        case 7: r = p.ReadStorageTable(); break;
        case 8: r = p.NetReadDeviceInfo(); break;
        case 9: r = p.NetReadBoardSettings(); break;
        case 10: r = p.NetReadSpecialInfo(); break;
        case 11: r = p.NetReadFontInfo(); break;
        case 12: r = p.NetReadNoAccident(); break;
        case 13: r = p.NetReadStorageTable(); break;
        case 14: r = p.WaitAck(); break;
        case 15: {
            const uint8_t block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            r = p.SendNetData(block, sizeof block);
            break;
        }
        case 16: r = p.NetHandshakeQuick(); break;
        default: r = p.FormatStorage(); break;
        }
        // A failed exchange says what it heard: nothing, a refusal or a
        // damaged reply, never an answer.
        if (r <= 0 && p.LastHeard() == Heard::Answer) std::abort();
    }
    // What the reads stored stays inside its own bounds.
    if (p.m_storage.count < 0 || size_t(p.m_storage.count) > p.m_storage.entries.size()) std::abort();
    return 0;
}
