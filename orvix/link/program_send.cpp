#include "program_send.h"

#include "link_frame.h"
#include "board_settings_command.h"
#include "platform/resources.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace orvix {

std::string ProgramVersionLine(const char* label, int version, uint32_t yymmdd) {
    char buf[96];
    const int date = static_cast<int>(yymmdd);
    std::snprintf(buf, sizeof buf, "%s : %d.%02d ( 20%02d.%02d.%02d )", label, version / 100, version % 100,
                  date / 10000, date / 100 % 100, date % 100);
    return buf;
}

namespace {
// The current target only, with the command's dial and hang-up.
TargetPolicy CurrentTarget() {
    TargetPolicy policy;
    policy.allTargets = false;
    policy.onFailure = OnTargetFailure::Stop;
    return policy;
}

// The failure line of each step of a program transfer, a sentence that
// says where it stopped.
std::string FailedLine(unsigned step) { return LoadResString(step); }

// The word of a result the failure line cannot tell (a damaged reply), as
// a line of its own after it.
void LogResultNote(const ProgramLog& log, int result) {
    if (const std::string note = ResultNote(result); !note.empty()) log(LOG_ERROR, note);
}
} // namespace

bool ReadProgramVersions(CLinkFrame& frame, const ProgramLog& log) {
    CBoardProtocol& p = frame.m_protocol;
    // A one-way link reads nothing: no versions are logged as the board's.
    // The log takes the sentence a line at a time.
    if (p.OneWay()) {
        const std::string text = OneWayCannotReadText();
        for (size_t at = 0; at < text.size();) {
            const size_t nl = std::min(text.find('\n', at), text.size());
            if (nl > at) log(LOG_ERROR, text.substr(at, nl - at));
            at = nl + 1;
        }
        return false;
    }
    TargetPolicy policy = CurrentTarget();
    policy.ensureNetwork = true;
    const TargetsReport r = ForEachTarget(frame, policy, [&](const Target&) {
        return p.Handshake() && p.ReadDeviceInfo() ? static_cast<int>(TARGET_CONFIRMED) : NoValidReplyResult(frame);
    });
    if (r.cancelled) return false;  // the user's Cancel: nothing to say
    if (!r.AllConfirmed()) {
        // A board that answered garbage is not said to be silent.
        log(LOG_ERROR, LoadResString(r.Verdict() == TARGET_DAMAGED_REPLY ? IDS_BOARD_REPLY_DAMAGED : IDS_NO_BOARD_REPLY));
        LogResultNote(log, r.Verdict());
        return false;
    }
    const DeviceInfo& d = p.m_deviceInfo;
    log(LOG_INFO, ProgramVersionLine("OS ", d.osVersion, d.osDate));
    log(LOG_INFO, ProgramVersionLine("APP", d.appVersion, d.appDate));
    return true;
}

bool SendProgramFile(CLinkFrame& frame, const std::string& path, const TransferProgress& progress,
                     const ProgramLog& log) {
    CBoardProtocol& p = frame.m_protocol;
    std::vector<uint8_t> data;
    const PackageProblem problem = LoadProgramFile(path, p.m_deviceInfo, data);
    if (problem == PackageProblem::Unreadable || problem == PackageProblem::TooLarge ||
        problem == PackageProblem::TooShort) {
        log(LOG_ERROR, path + " : " + PackageProblemText(problem));
        return false;
    }
    log(LOG_TEXT, LoadResString(IDS_PROGRAM_SENDING));
    if (problem != PackageProblem::None) {
        // A file of another family would be written over the board's
        // program: refused before anything is sent.
        log(LOG_ERROR, LoadResString(IDS_NOT_PROGRAM_FILE));
        log(LOG_ERROR, PackageProblemText(problem));
        return false;
    }
    int step = PKG_OK;
    int result = TARGET_CONFIRMED;
    bool recoveryExhausted = false;
    uint64_t elapsedMs = 0;
    const TargetsReport r = ForEachTarget(frame, CurrentTarget(), [&](const Target&) {
        const auto t0 = std::chrono::steady_clock::now();
        // Three tries per block with a resend on refusal, three recovery
        // rounds and the modem made sure of before each try.
        step = SendPackageData(frame, data, progress, &recoveryExhausted, BlockSenderPolicy::File(), &result);
        elapsedMs = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        return step == PKG_OK ? static_cast<int>(TARGET_CONFIRMED) : result;
    });
    if (r.cancelled || frame.m_bCommandCancelled) {
        // The user's Cancel Send: said as it is, not as a failure.
        log(LOG_TEXT, LoadResString(IDS_PROGRAM_SEND_CANCELLED));
        return false;
    }
    if (r.linkFailed) {
        log(LOG_ERROR, FailedLine(IDS_PROGRAM_FAILED_LINK));
        return false;
    }
    switch (step) {
    case PKG_OK: break;
    case PKG_PREPARE:
        log(LOG_ERROR, FailedLine(IDS_PROGRAM_FAILED_LINK));
        LogResultNote(log, result);
        return false;
    case PKG_HEADER:
        log(LOG_ERROR, FailedLine(IDS_PROGRAM_FAILED_START));
        LogResultNote(log, result);
        return false;
    case PKG_DATA:
        log(LOG_ERROR, FailedLine(recoveryExhausted ? IDS_PROGRAM_FAILED_MISSING : IDS_PROGRAM_FAILED_DATA));
        LogResultNote(log, result);
        return false;
    case PKG_UNCONFIRMED:
        // Sent whole without a confirmation: said so, never "sent".
        log(LOG_ERROR, SentUnconfirmedText());
        log(LOG_ERROR, LoadResString(IDS_PACKAGE_UNCONFIRMED));
        return false;
    default:
        log(LOG_ERROR, FailedLine(IDS_PROGRAM_FAILED_END));
        LogResultNote(log, result);
        return false;
    }
    if (p.m_nLinkKind == LINK_NETWORK && elapsedMs > 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%9.3f kBps",
                      static_cast<double>(TransferRate(data.size(), elapsedMs)) * 0.0009765625);
        log(LOG_TEXT, buf);
    }
    log(LOG_INFO, LoadResString(IDS_PROGRAM_SENT));
    log(LOG_TEXT, LoadResString(IDS_UPDATE_DONE));
    return true;
}

} // namespace orvix
