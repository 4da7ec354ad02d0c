/*
 * Runs a piece of work on each target of a link and reports what became of each one. A run plans
 * its targets, dials or opens the link where the policy asks, then selects each target, calls the
 * work and records its outcome. The work's engine results are mapped to outcome codes here, with
 * lost links and damaged replies told apart from silence. The report then derives one verdict and
 * the texts shown to the user. Board commands are sent from within such a run, since it resets the
 * receive ring and the write-failure mark that the mapping relies on.
 */
#include "for_each_target.h"

#include "platform/reasons.h"
#include "platform/resources.h"

#include <algorithm>

namespace orvix {

namespace {
struct ResultText {
    int result;
    unsigned textId;
    const char* word;  // the English text of textId
};
// Texts 62060-62066, 62500, 62501 and 62850 of the string table, and 62220 and
// 62502 below.
constexpr ResultText kResultTexts[] = {
    {TARGET_CONFIRMED, 62060, "confirmed by the board"},
    {TARGET_UNCONFIRMED, 62061, "sent, not confirmed by the board"},
    {TARGET_REFUSED, 62062, "refused by the board"},
    {TARGET_NO_REPLY, 62063, "no reply from the board"},
    {TARGET_LINK_LOST, 62064, "link lost while sending"},
    {TARGET_LINK_FAILED, 62065, "port or device not reachable"},
    {TARGET_CANCELLED, 62066, "cancelled"},
    {TARGET_DAMAGED_REPLY, 62500, "damaged reply from the board"},
    {TARGET_NOT_READ, 62501, "not read: a one-way link cannot read the board"},
    {TARGET_LOCAL_FILE, 62850, "a file on this computer cannot be read"},
};
// The fallback is found by position: the row at index 3 must stay the one for TARGET_NO_REPLY, so
// new rows belong after it.
const ResultText& EntryOf(int result) {
    for (const ResultText& t : kResultTexts)
        if (t.result == result) return t;
    return kResultTexts[3];  // anything else is no valid reply
}
} // namespace

std::string TargetResultText(int result) {
    const ResultText& t = EntryOf(result);
    return TableText(t.textId, t.word);
}

// Gives the English literal without consulting the string table. The pointer stays valid for the
// life of the program.
const char* TargetResultWord(int result) { return EntryOf(result).word; }

constexpr const char* kSentUnconfirmed = "The data was sent to the board, but the board could not confirm it.";
constexpr const char* kOneWayCannotRead =
    "Over a one-way (Simplex) link nothing comes back from the board, so the board cannot be read.\n\nTo read it, "
    "choose Duplex or Response as the data transfer method in Communication Method.";

std::string SentUnconfirmedText() { return TableText(IDS_SENT_UNCONFIRMED, kSentUnconfirmed); }

std::string OneWayCannotReadText() { return TableText(IDS_ONE_WAY_CANNOT_READ, kOneWayCannotRead); }

// Only two results have more to say than the main message: a link failure brings the reason kept
// from the last refusal, a damaged reply its own text. An empty string means there is no note.
std::string ResultNote(int result) {
    if (result == TARGET_LINK_FAILED) return LastLinkRefusal();
    return result == TARGET_DAMAGED_REPLY ? TargetResultText(result) : std::string{};
}

std::string WithResultNote(const std::string& text, int result) {
    const std::string note = ResultNote(result);
    return note.empty() ? text : text + "\n\n" + note;
}

std::string NoValidReplyText(int result) {
    return WithResultNote(LoadResString(result == TARGET_DAMAGED_REPLY ? IDS_BOARD_REPLY_DAMAGED : IDS_NO_BOARD_REPLY),
                          result);
}

std::vector<TextEntry> TargetResultTexts() {
    std::vector<TextEntry> texts;
    // Ids and words come from the same constants the messages use, so a row added to the table is
    // listed here as well.
    for (const ResultText& t : kResultTexts) texts.push_back({t.textId, t.word});
    texts.push_back({IDS_SENT_UNCONFIRMED, kSentUnconfirmed});
    texts.push_back({IDS_ONE_WAY_CANNOT_READ, kOneWayCannotRead});
    return texts;
}

// Corrects a result by the state of the line, and the order of the checks decides. A confirmation
// or a cancel stands whatever happened to the link afterwards. A failed write overrides an
// unconfirmed send, but a link lost after all bytes went out does not. The remaining results
// become link lost when the link is gone.
int TargetResultAfterLoss(const CLinkFrame& frame, int result) {
    if (result == TARGET_CONFIRMED || result == TARGET_CANCELLED) return result;
    // Bytes the line did not take were not sent: never "sent, not
    // confirmed" for them.
    if (frame.m_protocol.LineWriteFailed()) return TARGET_LINK_LOST;
    if (result == TARGET_UNCONFIRMED) return result;
    return frame.LinkLost() ? TARGET_LINK_LOST : result;
}

// Depends on what the protocol heard last, so it must be called straight after the failed
// exchange, before another one changes that.
int NoValidReplyResult(const CLinkFrame& frame) {
    const bool damaged = frame.m_protocol.LastHeard() == Heard::Damaged;
    return TargetResultAfterLoss(frame, damaged ? TARGET_DAMAGED_REPLY : TARGET_NO_REPLY);
}

int TargetResultOfSend(const CLinkFrame& frame, int sendResult) {
    int result = TARGET_NO_REPLY;
    switch (sendResult) {
    case SEND_OK: return TARGET_CONFIRMED;
    case SEND_REFUSED:
    case SEND_STILL_MISSING: result = TARGET_REFUSED; break;
    case SEND_CANCELLED:
        // The engine's cancelled result counts as the user's cancel only when a cancel was
        // requested; otherwise it is treated as no reply and may still turn into a lost link.
        result = frame.m_protocol.m_bCancelRequested ? TARGET_CANCELLED : TARGET_NO_REPLY;
        break;
    case SEND_NO_REPLY: result = TARGET_NO_REPLY; break;
    case SEND_DAMAGED_REPLY: result = TARGET_DAMAGED_REPLY; break;
    case SEND_LINK_LOST: return TARGET_LINK_LOST;
    case SEND_NO_FILE: return TARGET_LOCAL_FILE;
    default: break;
    }
    return TargetResultAfterLoss(frame, result);
}

// Port 3 gives COM3. A run with a single plain target has neither port nor device number, so its
// name is empty.
std::string TargetName(const Target& t) {
    if (t.port > 0) return "COM" + std::to_string(t.port);
    if (t.device > 0) return "RX1001-" + std::to_string(t.device);
    return {};
}

std::string TargetsReport::OutcomeLines() const {
    // A single target needs no list; OutcomeNote then falls back to the note of the verdict.
    if (targetCount <= 1 || planned.size() <= 1) return {};
    std::string lines;
    // Goes through the planned targets and not the outcomes, so that targets behind an early end
    // of the run are listed too.
    for (const Target& t : planned) {
        if (!lines.empty()) lines += '\n';
        lines += TargetName(t) + " : " + OutcomeTextOf(t);
    }
    return lines;
}

std::string TargetsReport::OutcomeTextOf(const Target& target) const {
    // A target the loop reached has its outcome (a port or device that
    // could not be reached included); the others were never sent to.
    const TargetOutcome* ran = nullptr;
    // The index links a planned target to its outcome, since port and device numbers are zero on
    // links that do not use them.
    for (const TargetOutcome& o : outcomes)
        if (o.target.index == target.index) ran = &o;
    if (ran) return TargetResultText(ran->result);
    return TableText(IDS_RESULT_NOT_SENT, "not sent: the run ended before this board");
}

std::string TargetsReport::OutcomeNote() const {
    const std::string lines = OutcomeLines();
    return lines.empty() ? ResultNote(Verdict()) : lines;
}

std::string TargetsReport::WithOutcomes(const std::string& text) const {
    const std::string note = OutcomeNote();
    return note.empty() ? text : text + "\n\n" + note;
}

bool TargetsReport::AllConfirmed() const {
    // Comparing the counts catches a run that stopped early: two confirmed outcomes of three
    // targets are not a full success.
    if (linkFailed || static_cast<int>(outcomes.size()) != targetCount) return false;
    return std::all_of(outcomes.begin(), outcomes.end(),
                       [](const TargetOutcome& o) { return o.result == TARGET_CONFIRMED; });
}

bool TargetsReport::AllSent() const {
    if (linkFailed || static_cast<int>(outcomes.size()) != targetCount) return false;
    return std::all_of(outcomes.begin(), outcomes.end(), [](const TargetOutcome& o) {
        return o.result == TARGET_CONFIRMED || o.result == TARGET_UNCONFIRMED;
    });
}

// Reduces the run to one code. Confirmed, unconfirmed and refused outcomes together give refused,
// because the first outcome that is neither confirmed nor unconfirmed decides.
int TargetsReport::Verdict() const {
    if (cancelled) return TARGET_CANCELLED;
    if (AllConfirmed()) return TARGET_CONFIRMED;
    if (AllSent()) return TARGET_UNCONFIRMED;
    for (const TargetOutcome& o : outcomes)
        if (o.result != TARGET_CONFIRMED && o.result != TARGET_UNCONFIRMED) return o.result;
    // Reached when no outcome is bad but the run is incomplete, for example when dialling failed
    // before the first target.
    return linkFailed ? TARGET_LINK_FAILED : TARGET_NO_REPLY;
}

TargetPolicy DataSendPolicy() {
    TargetPolicy policy;
    // Stop and goOnAfterAnswer work together: a silent or lost target ends the run, while one that
    // refused or could not confirm lets the next have its turn.
    policy.onFailure = OnTargetFailure::Stop;
    policy.goOnAfterAnswer = true;
    return policy;
}

int TargetCount(const CBoardProtocol& p) {
    if (p.m_nLinkKind == LINK_MULTIPLEXER) return p.m_nFoundDevices;
    // The configured count may exceed the list: a count of 4 with 2 listed ports gives 2. This
    // keeps the indexing of m_portList in range, as long as the list does not shrink during a run.
    if (p.m_nLinkKind == LINK_MULTIPORT) return std::clamp(p.m_nPortCount, 0, static_cast<int>(p.m_portList.size()));
    return 1;
}

namespace {
// The report of a run before its loop: every target the policy serves, in order.
TargetsReport PlannedReport(const CBoardProtocol& p, const TargetPolicy& policy) {
    TargetsReport report;
    const int kind = p.m_nLinkKind;
    report.targetCount = policy.allTargets ? TargetCount(p) : 1;
    // The fields set here must match those ForEachTarget sets in its loop, as the report compares
    // planned targets with outcomes. Device numbers start at 1, the index at 0.
    for (int i = 0; i < report.targetCount; ++i) {
        Target t;
        t.index = i;
        t.count = report.targetCount;
        if (policy.allTargets && kind == LINK_MULTIPORT) t.port = static_cast<int>(p.m_portList[static_cast<size_t>(i)]);
        if (policy.allTargets && kind == LINK_MULTIPLEXER) t.device = i + 1;
        report.planned.push_back(t);
    }
    return report;
}
} // namespace

// Does nothing unless the policy asks for the hang-up and the link is a CDMA one, so callers need
// not check the link kind.
void EndCdmaCall(CBoardProtocol& p, const TargetPolicy& policy) {
    if (policy.hangUpCdma && p.m_nLinkKind == LINK_CDMA) {
        p.Pause(100);
        p.HangUpCdmaModem();
    }
}

// Gives the first target the result and leaves the others without an outcome, so they read as not
// sent. At least one outcome is present, which lets callers take the first without a check.
TargetsReport EndBeforeAnyTarget(const CBoardProtocol& p, const TargetPolicy& policy, int result) {
    TargetsReport report = PlannedReport(p, policy);
    // A multiplexer not searched yet has no devices counted: the run still
    // has its one target to say the result of.
    if (report.planned.empty()) {
        report.targetCount = 1;
        report.planned.push_back(Target{});
    }
    report.outcomes.push_back({report.planned.front(), result});
    return report;
}

TargetsReport ForEachTarget(CLinkFrame& frame, const TargetPolicy& policy,
                            const std::function<int(const Target&)>& work) {
    CBoardProtocol& p = frame.m_protocol;
    TargetsReport report = PlannedReport(p, policy);
    const int kind = p.m_nLinkKind;

    auto hangUp = [&] { EndCdmaCall(p, policy); };
    // Common exit for a link that cannot be used: it ends the call, clears the exchange flag and
    // returns the report with the outcomes gathered so far.
    auto linkFailure = [&] {
        hangUp();
        p.m_bExchangeActive = false;
        report.linkFailed = true;
        report.cancelled = frame.m_bCommandCancelled;
        return report;
    };

    // Dialling and opening the network happen once for the whole run, before the first target. A
    // failure here leaves the outcomes empty and only linkFailed set.
    if (policy.dial && kind == LINK_CDMA) {
        if (!p.DialCdmaModem()) return linkFailure();
        p.Pause(policy.dialPauseMs);
    }
    if (policy.ensureNetwork && kind == LINK_NETWORK && !frame.EnsureLinkOpen()) return linkFailure();
    if (policy.dial && kind == LINK_MODEM) {
        if (!p.DialModem()) return linkFailure();
        p.Pause(policy.dialPauseMs);
    }

    for (int i = 0; i < report.targetCount; ++i) {
        // Catches a cancel that came while dialling or while an earlier port or device failed to
        // open. This target gets no outcome, so it reads as not sent.
        if (frame.m_bCommandCancelled) {
            report.cancelled = true;
            break;
        }
        Target t;
        t.index = i;
        t.count = report.targetCount;
        if (policy.allTargets && kind == LINK_MULTIPORT) {
            t.port = static_cast<int>(p.m_portList[static_cast<size_t>(i)]);
            if (policy.openPorts && !frame.OpenLink(t.port, frame.m_nBaudRate)) {
                // The outcome is recorded before the policy is asked, so the report names the
                // failed port even when the run ends here. If the run goes on, linkFailed stays as
                // it was and this outcome alone prevents a full success.
                report.outcomes.push_back({t, TARGET_LINK_FAILED});
                if (policy.onPortFailure == OnTargetFailure::Stop) return linkFailure();
                continue;
            }
        }
        if (policy.allTargets && kind == LINK_MULTIPLEXER) {
            // Every device in turn, whatever the one before did.
            t.device = i + 1;
            if (p.m_nCurrentDevice != t.device) {
                if (!p.SelectDevice(t.device)) {
                    report.outcomes.push_back({t, TARGET_LINK_FAILED});
                    if (policy.onSelectFailure == OnTargetFailure::Stop) return linkFailure();
                    continue;
                }
                // Noted only once the selection has succeeded; a device that was not reached is
                // never taken as the current one.
                p.m_nCurrentDevice = t.device;
            }
        }
        // Each target starts fresh: bytes left from the one before could be read as this board's
        // reply, and an old write failure would make TargetResultAfterLoss report a lost link.
        frame.ResetReceiveRing();
        p.m_bExchangeActive = true;
        p.ClearWriteFailure();
        int result = work(t);
        p.m_bExchangeActive = false;
        // A cancel replaces whatever the work returned, even a confirmation.
        if (frame.m_bCommandCancelled) result = TARGET_CANCELLED;
        report.outcomes.push_back({t, result});
        if (result == TARGET_CANCELLED) {
            report.cancelled = true;
            break;
        }
        // With DataSendPolicy and three targets, a refusal by the first lets the second run; if
        // that one is silent, the loop ends and the third stays without an outcome.
        const bool answered = result == TARGET_REFUSED || result == TARGET_UNCONFIRMED;
        if (result != TARGET_CONFIRMED && policy.onFailure == OnTargetFailure::Stop &&
            !(answered && policy.goOnAfterAnswer))
            break;
    }
    // After a full success the CDMA call stays up unless the policy says otherwise, so a caller
    // can go on using it. In all other cases it is ended, if hangUpCdma is set.
    if (policy.hangUpCdmaAfterSuccess || !report.AllConfirmed()) hangUp();
    return report;
}

int TargetResultOfEnd(int endResult) {
    switch (endResult) {
    case END_STORED: return TARGET_CONFIRMED;
    case END_UNCONFIRMED: return TARGET_UNCONFIRMED;
    case END_REFUSED: return TARGET_REFUSED;
    case END_LINK_LOST: return TARGET_LINK_LOST;
    case END_DAMAGED_REPLY: return TARGET_DAMAGED_REPLY;
    default: return TARGET_NO_REPLY;
    }
}

// Cuts the packet into numbered frames: 600 bytes with a block size of 256 give frames 0 and 1 of
// 256 bytes and frame 2 of 88. The block size must be above zero or the loop would not advance;
// SendBoardCommand checks this. A false return means a failed frame or a cancel.
bool SendCommandFrames(CBoardProtocol& p, std::span<const uint8_t> packet) {
    const size_t block = static_cast<size_t>(p.m_nBlockSize);
    for (size_t at = 0, n = 0; at < packet.size(); at += block, ++n) {
        const size_t len = std::min(block, packet.size() - at);
        if (p.SendDataFrame(static_cast<uint16_t>(n), packet.data() + at, static_cast<uint16_t>(len),
                            static_cast<uint16_t>(block)) <= 0)
            return false;
        if (p.Cancelled()) return false;
    }
    return true;
}

// Picks one of four ways by link kind and packet size: a large or a plain network send, the buffer
// sender, or plain frames. Expects the target to be selected already, as it is inside the work of
// ForEachTarget.
int SendBoardCommand(CLinkFrame& frame, std::span<const uint8_t> packet, const CommandSendOptions& options) {
    CBoardProtocol& p = frame.m_protocol;
    if (p.m_nLinkKind == LINK_NETWORK && packet.size() > static_cast<size_t>(NET_DATA_MAX)) {
        return TargetResultOfSend(frame, p.NetSendData({}, packet, 6));
    }
    // The buffer sender is used only for packets longer than one block; shorter ones take the
    // plain frames below even when the option is set.
    if (options.bufferSender && p.m_nLinkKind != LINK_NETWORK && packet.size() > static_cast<size_t>(p.m_nBlockSize) &&
        p.m_nBlockSize > 0) {
        p.PrepareTransfer();
        if (!p.BeginTransfer(static_cast<uint32_t>(packet.size()))) return NoValidReplyResult(frame);
        if (const int sent = p.SendBuffer(packet.data(), static_cast<uint32_t>(packet.size())); sent != SEND_OK)
            return TargetResultOfSend(frame, sent);
        return TargetResultAfterLoss(frame, TargetResultOfEnd(p.EndTransfer()));
    }
    if (p.m_nLinkKind == LINK_NETWORK) {
        int r = p.SendNetData(packet.data(), static_cast<int>(packet.size()));
        if (r > 0) {
            // The command has been accepted by now, so the outcome of reopening the link does not
            // change the result.
            if (options.reconnect) frame.OpenLink(0, 0);
            return TARGET_CONFIRMED;
        }
        // Only a NAK is a refusal; silence is no reply and another byte a
        // damaged reply, as on every path.
        return p.LastHeard() == Heard::Refusal ? TargetResultAfterLoss(frame, TARGET_REFUSED) : NoValidReplyResult(frame);
    }
    // Checked before anything goes out: frame lengths are passed as 16-bit values, and a block
    // size of zero would keep the frame loop from ending. An empty packet has nothing to send.
    if (p.m_nBlockSize <= 0 || p.m_nBlockSize > 0xFFFF || packet.empty()) return TARGET_REFUSED;
    p.PrepareTransfer();
    if (!p.BeginTransfer(static_cast<uint32_t>(packet.size()))) return NoValidReplyResult(frame);
    // The frames go straight to the end frame: a board that answers no
    // missing-block query after a command packet still gets its end.
    if (!SendCommandFrames(p, packet)) return TargetResultAfterLoss(frame, TARGET_NO_REPLY);
    p.Pause(10);
    return TargetResultAfterLoss(frame, TargetResultOfEnd(p.EndTransfer()));
}

} // namespace orvix
