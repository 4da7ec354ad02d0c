// The one loop over the targets of the board link: every device of a
// multiplexer, every port of a multi-port link, otherwise the one board.
// Connect, Transmit and the board commands run their per-target work
// through it with an explicit policy: what is opened, dialled and selected
// around the work, and what a failure does.
#pragma once

#include "link_frame.h"
#include "platform/reasons.h"

#include <functional>
#include <span>
#include <vector>

namespace orvix {

enum class OnTargetFailure { NextTarget, Stop };

struct TargetPolicy {
    // CDMA and dial-up: dial before the first target (a failed dial is a
    // link failure), then pause.
    bool dial = true;
    int dialPauseMs = 100;
    // CDMA: hang up after the last target and after a link failure.
    bool hangUpCdma = true;
    // false: a run whose every target confirmed leaves the call up (the
    // external-information pushes); failures still hang up.
    bool hangUpCdmaAfterSuccess = true;
    // Network: make sure the link is open before the first target.
    bool ensureNetwork = true;
    // false: the current link only (one target, no port or device loop).
    bool allTargets = true;
    // A target whose work did not confirm (refused, no reply, not confirmed).
    OnTargetFailure onFailure = OnTargetFailure::NextTarget;
    // With onFailure Stop: a board that answered (refused the data, or took
    // it over a one-way link) still lets the loop go on; only silence stops.
    bool goOnAfterAnswer = false;
    // A port of a multi-port link that does not open.
    OnTargetFailure onPortFailure = OnTargetFailure::Stop;
    // Multi-port: open each target's port before its work. false: the work
    // opens `Target::port` itself (Connect shows its progress first).
    bool openPorts = true;
    // A multiplexer device that cannot be selected.
    OnTargetFailure onSelectFailure = OnTargetFailure::Stop;
};

// The one rule of every send of data to the targets (a scenario, its item
// files, packages and files, a registered scenario, the developer tool's
// send): a target that fell silent (no reply, a lost link, a port or
// device not reachable) ends the loop, no later target is sent anything;
// one that answered (refused the data, or took it over a one-way link)
// lets the next have its turn.
TargetPolicy DataSendPolicy();

// One target as the work sees it.
struct Target {
    int index = 0;    // 0-based
    int count = 1;
    int port = 0;     // the port opened for it (multi-port), else 0
    int device = 0;   // the multiplexer device selected for it, else 0
};

// What the work of one target gives back.
enum TargetResult : int {
    TARGET_CANCELLED = -3,    // the user cancelled: the loop ends here
    TARGET_LINK_FAILED = -2,  // its port or device could not be reached
    TARGET_REFUSED = -1,      // the board refused the data
    TARGET_NO_REPLY = 0,      // no valid reply
    TARGET_CONFIRMED = 1,     // the board confirmed
    // Sent, not confirmed: nothing is read back (simplex). A two-way board
    // that says nothing to the end gave no reply.
    TARGET_UNCONFIRMED = 2,
    TARGET_LINK_LOST = 3,     // the line or the connection went away during the work
    // The board answered, but no valid reply came (a garbled or cut frame,
    // a wrong checksum or CRC): the line damaged it. No refusal, though it
    // ends a data send as silence does: the line is at fault.
    TARGET_DAMAGED_REPLY = 4,
    // A read asked of a one-way link: nothing comes back on it, so the
    // board was not read (and nothing was sent to it).
    TARGET_NOT_READ = 5,
    // A file to send could not be read here (missing, unreadable or
    // damaged): the board was not at fault, and nothing of it was sent.
    TARGET_LOCAL_FILE = 6,
};

// The one text of each TargetResult, the same in every path: the windows
// show TargetResultText (the user's language), the developer tools print
// TargetResultWord, the English text of the same entry.
std::string TargetResultText(int result);
const char* TargetResultWord(int result);

// The one sentence every command's box gives a target that was sent the
// data without a confirmation (TARGET_UNCONFIRMED: a one-way link reads
// nothing back), never the command's own "taken" text.
inline constexpr unsigned IDS_SENT_UNCONFIRMED = 62220;
std::string SentUnconfirmedText();

// What a window says when it is asked to read a board over a one-way link
// (Board Information, a dialog's Read, the program's versions): nothing
// comes back on it, and what to choose to read the board.
inline constexpr unsigned IDS_ONE_WAY_CANNOT_READ = 62502;
std::string OneWayCannotReadText();

// The one rule of every box about an exchange that failed: the box keeps
// its own text (it speaks of silence or a refusal) and, where that text
// cannot tell it, the result's word follows on a line of its own. Only a
// damaged reply has such a word today: the board answered, but what came
// was no reply. "" for every other result.
std::string ResultNote(int result);
// `text`, and after a blank line the note of `result` when it has one.
std::string WithResultNote(const std::string& text, int result);
// The text of a box about a board that gave no valid reply, by what it
// did: a board that answered with a damaged reply is told so (62859), not
// said to be silent nor sent to its cable (61490); the result's note
// follows as in WithResultNote.
std::string NoValidReplyText(int result);

// Every text above: the result words, the unconfirmed sentence and the
// one-way one.
std::vector<TextEntry> TargetResultTexts();

// The result of a file or block sender (SendResult) on the current target:
// a board that refused the data or kept blocks missing refused it; one that
// fell silent gave no reply; a cancel is a cancel; a link that went away
// during the send is lost, whatever the sender made of the silence.
int TargetResultOfSend(const CLinkFrame& frame, int sendResult);
// The same for a target result reached without a sender's word.
int TargetResultAfterLoss(const CLinkFrame& frame, int result);
// The result of a target whose board gave no valid reply to the wait that
// just failed (a handshake, a read, a header): a damaged reply when bytes
// came that made none (CBoardProtocol::LastHeard), else no reply; a line
// that went away meanwhile is lost.
int NoValidReplyResult(const CLinkFrame& frame);

struct TargetOutcome {
    Target target;
    int result = TARGET_NO_REPLY;
};

// The name a box gives a target of a run over several: "COM3" for a port of
// a multi-port link, "RX1001-2" for a multiplexer device; "" for the one
// board of a link.
std::string TargetName(const Target& target);

// The outcome line of a target that a run over several ended before.
inline constexpr unsigned IDS_RESULT_NOT_SENT = 62382;

struct TargetsReport {
    // Dialling, opening the network, a port or a device selection failed
    // and the policy stopped the loop there.
    bool linkFailed = false;
    std::vector<TargetOutcome> outcomes;
    int targetCount = 0;
    // The user cancelled (TARGET_CANCELLED, or the command's wait window):
    // the loop ended there and nothing is said about it.
    bool cancelled = false;
    // Every target the run was to serve, in order, with its port or
    // device, whether the loop reached it or not.
    std::vector<Target> planned;
    // What became of each target of a run over several, one line each in
    // the user's language, in the words of TargetResultText:
    //   RX1001-1 : confirmed by the board
    //   RX1001-2 : no reply from the board
    //   RX1001-3 : not sent ...
    // so that a box about one target's failure also says which boards took
    // the data. Empty for a run of one target.
    std::string OutcomeLines() const;
    // The line of one planned target: its result in the words of
    // TargetResultText, or the not-sent line for one the run ended before.
    std::string OutcomeTextOf(const Target& target) const;
    // What a box about the run says after its own text: the outcome lines
    // of a run over several, else the note of the one target's result
    // (ResultNote), else "".
    std::string OutcomeNote() const;
    // `text`, and after a blank line the outcome note when there is one.
    std::string WithOutcomes(const std::string& text) const;
    // Every target ran and confirmed.
    bool AllConfirmed() const;
    // Every target ran and was sent the whole data: confirmed, or sent
    // without a confirmation.
    bool AllSent() const;
    // The one result that says what the whole run came to: a cancel, every
    // target confirmed, every target sent without a confirmation, else the
    // first target that failed (a link that failed before any target: not
    // reachable).
    int Verdict() const;
};

// The targets of the link kind: the devices found on a multiplexer, the
// ports of a multi-port link, otherwise 1.
int TargetCount(const CBoardProtocol& protocol);

TargetsReport ForEachTarget(CLinkFrame& frame, const TargetPolicy& policy,
                            const std::function<int(const Target&)>& work);

// The report of a run that ended before it reached any target, for a cause
// known before the link is touched (a file to send that cannot be read):
// the targets the policy plans, the first with `result`, the others not
// sent. Nothing is dialled, opened or selected and no byte goes on the line.
TargetsReport EndBeforeAnyTarget(const CBoardProtocol& protocol, const TargetPolicy& policy, int result);

// Hangs up a CDMA call after a run that failed, when the policy says so.
void EndCdmaCall(CBoardProtocol& protocol, const TargetPolicy& policy);

// How a board command packet travels.
struct CommandSendOptions {
    // Network: the board drops the connection after a data command; the
    // commands that expect it open the link again.
    bool reconnect = true;
    // Serial: a packet longer than a block goes through the buffer sender
    // (with its missing-block query before the end); otherwise the data
    // frames are followed by the end frame directly.
    bool bufferSender = false;
};

// The work of one target for a board command packet (command word and
// payload): one network data command, or header, whole data blocks and the
// end frame on the serial kinds. A packet longer than one network data
// command goes in the network transfer frames; one longer than a serial
// block in numbered blocks. A TargetResult.
int SendBoardCommand(CLinkFrame& frame, std::span<const uint8_t> packet, const CommandSendOptions& options = {});

// The data frames of a command packet after its header: block i carries the
// packet from i x block size, the last one padded with zeros. false on a
// cancel.
bool SendCommandFrames(CBoardProtocol& protocol, std::span<const uint8_t> packet);

// The EndResult of a serial download or a sender's result as a TargetResult.
int TargetResultOfEnd(int endResult);

} // namespace orvix
