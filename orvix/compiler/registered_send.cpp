#include "orvix/compiler/registered_send.h"

#include "orvix/compiler/compile_strings.h"
#include "orvix/link/send_checks.h"
#include "platform/reasons.h"
#include "platform/resources.h"

#include <cstdio>

namespace orvix {
namespace {


// Clears the frame's busy flag however the send ends.
class BusyScope {
public:
    explicit BusyScope(const std::function<void(bool)>& set) : m_set(set) {}
    ~BusyScope() {
        if (m_on && m_set) m_set(false);
    }
    void On() {
        m_on = true;
        if (m_set) m_set(true);
    }

private:
    const std::function<void(bool)>& m_set;
    bool m_on = false;
};

RegisteredSendReport Failed(RegisteredSendStep step, int code, std::string why = {}) {
    RegisteredSendReport r;
    r.step = step;
    r.code = code;
    r.why = std::move(why);
    return r;
}

std::string Format(unsigned id, int number, const std::string& detail) {
    std::string pattern = LoadResString(id);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", number);
    if (const size_t at = pattern.find("%d"); at != std::string::npos) pattern.replace(at, 2, buf);
    if (const size_t at = pattern.find("%s"); at != std::string::npos) pattern.replace(at, 2, detail);
    return pattern;
}

} // namespace

RegisteredSendReport SendRegisteredScenario(CLinkFrame& frame, const CDirectScenarioList& list, int id,
                                            const RegisteredSendJob& job) {
    const int index = list.FindById(id);
    if (index < 0 || list.m_entries[size_t(index)].status != 0) return {};
    const DirectScenarioEntry& entry = list.m_entries[size_t(index)];
    CBoardProtocol& p = frame.m_protocol;

    // The registered send speaks the serial block download only.
    if (p.m_nLinkKind == LINK_NETWORK) return Failed(RegisteredSendStep::Link, STEP_LINK);
    // A modem is dialled, never hung up: the line stays for the next send.
    bool linked = true;
    if (p.m_nLinkKind == LINK_CDMA || p.m_nLinkKind == LINK_MODEM) {
        linked = (p.m_nLinkKind == LINK_CDMA ? p.DialCdmaModem() : p.DialModem()) != 0;
        if (linked) p.Pause(100);
    }
    if (linked && !(frame.m_bLinkOpen && frame.m_comm.IsOpen()))
        linked = frame.OpenLink(frame.m_nComPort, frame.m_nBaudRate);
    if (!linked) return Failed(RegisteredSendStep::Link, STEP_LINK);

    BusyScope busy(job.setBusy);
    busy.On();
    // The user's Cancel ends the send between any two steps, and a step it
    // cut short is no failure.
    const auto cancelled = [&frame] { return frame.m_bCommandCancelled; };
    const auto linkFailed = [&](int step) {
        RegisteredSendReport r = Failed(cancelled() ? RegisteredSendStep::Cancelled : RegisteredSendStep::Link, step);
        // Silent, or answered with a damaged reply: the box tells them apart.
        r.result = NoValidReplyResult(frame);
        return r;
    };
    if (cancelled()) return Failed(RegisteredSendStep::Cancelled, 0);
    if (!p.Handshake()) return linkFailed(STEP_HANDSHAKE);
    if (!p.ReadDeviceInfo()) return linkFailed(STEP_DEVICE_INFO);
    if (!p.ReadBoardSettings()) return linkFailed(STEP_BOARD_SETTINGS);
    if (cancelled()) return Failed(RegisteredSendStep::Cancelled, 0);

    RegisteredSendReport report;
    std::string packed;
    // Over a one-way link the board's settings were never read: the board
    // is taken to show the format the scenario was made for.
    const int boardFormat = p.OneWay() ? kScenarioOwnFormat : static_cast<int>(p.m_boardSettings.imageFormat);
    report.pack = PrepareRegisteredPack(entry, job.workFolder, boardFormat, job.env, job.pack, packed, report.why);
    switch (report.pack) {
    case RegisteredPackResult::ReadFailed: report.step = RegisteredSendStep::Read; return report;
    case RegisteredPackResult::ConvertFailed: report.step = RegisteredSendStep::Convert; return report;
    case RegisteredPackResult::PackFailed: report.step = RegisteredSendStep::Pack; return report;
    default: break;
    }
    // The compressor's wait pumps: a Cancel there ends the send here.
    if (cancelled()) return Failed(RegisteredSendStep::Cancelled, 0);
    // Read and checked once before the board is sent a header: the size
    // announced is that of the bytes sent, and a packed file damaged or
    // changed since it was packed reaches no board.
    const BlockSenderPolicy policy = BlockSenderPolicy::File();
    DownloadSource data;
    const SendFileOpen opened = DownloadSource::OpenChecked(packed, policy, CheckOfFile(packed), data);
    if (opened != SendFileOpen::Ok || data.size() == 0) {
        report.step = RegisteredSendStep::Pack;
        report.why = packed + ": " + (opened == SendFileOpen::Damaged ? ReasonText(Reason::SendFileNotWhole) : "missing");
        return report;
    }
    const uint64_t size = data.size();
    report.bytes = size;
    p.SetBusy(true);
    p.PrepareTransfer();
    frame.ResetReceiveRing();
    if (!p.BeginTransfer(static_cast<uint32_t>(size))) {
        report.step = RegisteredSendStep::Header;
        report.result = NoValidReplyResult(frame);
    } else if (const int sent = p.SendBlocks(data, policy, job.progress); sent != SEND_OK) {
        // The end frame closes only a download whose every block arrived.
        report.step = RegisteredSendStep::Blocks;
        report.code = sent;
        report.result = TargetResultOfSend(frame, sent);
    } else {
        report.code = p.EndTransfer();
        report.result = TargetResultAfterLoss(frame, TargetResultOfEnd(report.code));
        const bool held = report.result == TARGET_CONFIRMED || report.result == TARGET_UNCONFIRMED;
        report.step = held ? RegisteredSendStep::Sent : RegisteredSendStep::End;
    }
    p.EndExchange();
    if (cancelled() && report.step != RegisteredSendStep::Sent) {
        report.step = RegisteredSendStep::Cancelled;
        report.result = TARGET_CANCELLED;
    }
    return report;
}

std::string RegisteredSendText(int id, const RegisteredSendReport& r) {
    const std::string why = r.why.empty() ? std::string() : "\n" + r.why;
    // The board exchange names its outcome in the words of every other send.
    const std::string outcome = why + "\n" + TargetResultText(r.result);
    switch (r.step) {
    case RegisteredSendStep::NoEntry:
    case RegisteredSendStep::Cancelled:
    case RegisteredSendStep::Link: return {};
    case RegisteredSendStep::Sent:
        if (r.result == TARGET_UNCONFIRMED) return Format(IDS_REGISTERED_SENT, id, {}) + why + "\n" + SentUnconfirmedText();
        return Format(IDS_REGISTERED_SENT, id, {});
    case RegisteredSendStep::Read: return Format(IDS_REGISTERED_READ_FAILED, id, why);
    case RegisteredSendStep::Convert: return Format(IDS_REGISTERED_CONVERT_FAILED, id, why);
    case RegisteredSendStep::Pack: return Format(IDS_REGISTERED_PACK_FAILED, id, why);
    case RegisteredSendStep::Header: return Format(IDS_REGISTERED_HEADER_REFUSED, id, outcome);
    case RegisteredSendStep::Blocks: return Format(IDS_REGISTERED_BLOCKS_FAILED, id, outcome);
    case RegisteredSendStep::End: return Format(IDS_REGISTERED_END_FAILED, id, outcome);
    }
    return {};
}

} // namespace orvix
