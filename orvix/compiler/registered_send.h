// Sending a registered scenario by its shortcut number, without windows:
// the link (dialling a modem first), the board checks, the entry's pack made
// current for the board's image format, then the block download. Every step
// that fails is named in the report. The board exchange ends in a
// TargetResult, as every send of the link does: a board that confirmed the
// end has the scenario; one that said nothing to the end gave no reply.
#pragma once

#include "orvix/compiler/chunks.h"
#include "orvix/compiler/direct_scenario_list.h"
#include "orvix/compiler/registered_convert.h"
#include "orvix/compiler/scenario_compile.h"
#include "orvix/link/board_protocol.h"
#include "orvix/link/for_each_target.h"
#include "orvix/link/link_frame.h"

#include <functional>
#include <string>

namespace orvix {

struct RegisteredSendJob {
    std::string workFolder;
    CompileEnvironment env;   // the editor's sizes and the picture sources
    ChunkPacker pack;         // the compressor
    TransferProgress progress;
    // Told true once the link is open, false when the send ends: the
    // frame's busy flag, which its timers respect.
    std::function<void(bool)> setBusy;
};

enum class RegisteredSendStep {
    NoEntry,       // no usable entry with that number: nothing happens
    Link,          // communication failure, `code` 0..3 (link, handshake, device, settings)
    Read,          // the scenario file cannot be read
    Convert,       // it cannot be turned into board data
    Pack,          // the compressor left no packed file
    Header,        // the board refused the download header
    Blocks,        // the blocks did not all arrive (`code`: SendResult)
    End,           // the board refused the data or did not answer the end (`code`: EndResult)
    Sent,          // the board has the data: confirmed, or sent and not confirmed (`code`: EndResult)
    Cancelled,     // the user's Cancel (CLinkFrame::m_bCommandCancelled): nothing more was sent
};

struct RegisteredSendReport {
    RegisteredSendStep step = RegisteredSendStep::NoEntry;
    int code = 0;
    RegisteredPackResult pack = RegisteredPackResult::Reused;
    uint64_t bytes = 0;  // size of the packed file sent
    // Header, Blocks, End and Sent: the outcome of the board exchange; Link
    // after the board was reached: silent or a damaged reply.
    int result = TARGET_NO_REPLY;
    std::string why;
};

// A Cancel (the frame's m_bCommandCancelled set and the protocol's wait
// ended) stops the send at its next step: nothing more reaches the board.
RegisteredSendReport SendRegisteredScenario(CLinkFrame& frame, const CDirectScenarioList& list, int id,
                                            const RegisteredSendJob& job);

// The text that tells the user how a send ended ("" for NoEntry, for the
// user's Cancel and for a communication failure, which has its own box).
std::string RegisteredSendText(int id, const RegisteredSendReport& report);

} // namespace orvix
