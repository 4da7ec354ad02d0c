/*
 * Walks the targets, reads each one, offers it newer packages and picks the box or dialog that
 * follows. RunBoardSettings steers ForEachTarget through the int its lambda returns, while
 * failedStep, updated and silentUpdate carry news out of the walk to the code after it. An
 * accepted offer goes to the caller's runner or to RunPackageUpdate, which puts a progress window
 * around SendPackageUpdate and hands back an outcome without a box. That outcome is shown at once
 * by ShowPackageUpdateResult, except after silence or a cancel.
 */
#include "board_settings_command.h"

#include "connection.h"
#include "exchange_gate.h"
#include "link_frame.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace orvix {

namespace {
// stat follows symbolic links, so a link to a file passes, while a folder or a missing path gives
// false.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithTarget(unsigned caption, const std::string& targetName) {
    std::string c = LoadResString(caption);
    if (!targetName.empty()) c += " : " + targetName;
    return c;
}

// A board that fell silent, or whose line damaged its replies: the walk
// ends there, as every data send does.
bool Silent(int result) {
    return result == TARGET_NO_REPLY || result == TARGET_LINK_LOST || result == TARGET_DAMAGED_REPLY;
}
} // namespace

// Only the step varies; the first number is fixed at 1, so step 3 ends in ": Error 1 : 3". A text
// longer than the buffer is cut by snprintf, not overrun.
std::string PackageUpdateErrorText(int step) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s : Error %d : %d", LoadResString(IDS_PROGRAM_SEND_FAILED).c_str(), 1, step);
    return buf;
}

// The header is read for application and OS packages only. Version 123 with buildDate 240315 gives
// "1.23 (2024.03.15)": 240315 / 10000 is 24, 2403 % 100 is 3 and 240315 % 100 is 15.
std::string UpdateInfoText(int which, const PackageHeader& h, const std::string& fontName) {
    char buf[160];
    if (which == PACKAGE_FONT) {
        std::snprintf(buf, sizeof buf, "Board Font Update : %s", fontName.c_str());
        return buf;
    }
    const int date = h.buildDate;
    std::snprintf(buf, sizeof buf, "%s : %4.02f (20%02d.%02d.%02d)",
                  which == PACKAGE_APP ? "Board Application Update" : "Board Os Update", h.version * 0.01,
                  date / 10000 % 100, date / 100 % 100, date % 100);
    return buf;
}

PackageUpdateOutcome SendPackageUpdate(CLinkFrame& frame, const std::string& path, int which, int mode,
                                       const std::string& fontFolder, const TransferProgress& progress) {
    PackageUpdateOutcome out;
    out.file = mode == UPDATE_NETWORK ? NetworkPackagePath(fontFolder, path) : path;
    std::vector<uint8_t> data;
    // The file test comes first, so a folder or missing file becomes Unreadable without
    // LoadPackage being called.
    out.problem = IsRegularFile(out.file) ? LoadPackage(out.file, which, mode, data) : PackageProblem::Unreadable;
    if (out.problem != PackageProblem::None) {
        // Nothing has been sent yet: the step names the file, and result keeps its confirmed
        // default.
        out.step = PKG_FILE;
        return out;
    }
    // Two answers come back from one send: the step as the return value and the board's result
    // through the pointer.
    out.step = SendPackageData(frame, data, progress, nullptr, BlockSenderPolicy::From(0), &out.result);
    return out;
}

void ShowPackageUpdateResult(const PackageUpdateOutcome& o, const std::string& targetName) {
    const std::string caption = WithTarget(IDS_TRANSFER_RESULT, targetName);
    // The file problem is tested first because it also sets step to PKG_FILE, which would
    // otherwise land in the general failure branch and lose the file name and reason.
    if (o.problem != PackageProblem::None) {
        Ui().ShowMessage(o.file + "\n" + PackageProblemText(o.problem), caption, MsgIcon::Error);
    } else if (o.step == PKG_UNCONFIRMED) {
        // Sent whole, but nothing confirmed it: not a failure, not an update.
        Ui().ShowMessage(SentUnconfirmedText() + "\n" + LoadResString(IDS_PACKAGE_UNCONFIRMED), caption,
                         MsgIcon::Warning);
    } else if (o.step != PKG_OK) {
        Ui().ShowMessage(WithResultNote(PackageUpdateErrorText(o.step), o.result), caption, MsgIcon::Error);
    } else {
        Ui().ShowMessage(LoadResString(IDS_UPDATE_DONE), WithTarget(IDS_UPDATE_DONE_CAPTION, targetName),
                         MsgIcon::None);
    }
}

PackageUpdateOutcome RunPackageUpdate(CLinkFrame& frame, const std::string& path, int which, const std::string& info,
                                      const std::string& fontFolder) {
    CBoardProtocol& p = frame.m_protocol;
    auto progress = Ui().BeginProgress(info);
    progress->SetText(info);
    // Cancel only clears the protocol's busy flag; the window itself stays until this function
    // returns.
    progress->SetCancelHandler([&p] { p.SetBusy(false); });
    // A call with w == 0 carries the total in l and sets the range; any other w moves the bar by
    // one step, whatever l holds.
    return SendPackageUpdate(frame, path, which, UpdateModeFor(p, which), fontFolder, [&](int w, long l) {
        if (w == 0) progress->SetRange(0, l, 1);
        else progress->StepIt();
        progress->PeekAndPump();
    });
}

// The wait window must be down before any box, question or dialog, so each early return closes it
// first. After the walk the order of tests matters: cancel, silent update, reading failure, and
// only then the information dialog.
TargetsReport RunBoardSettings(CLinkFrame& frame, const PackageFolders& folders, const PackageUpdateRunner& runUpdate,
                               const std::function<void()>& openInfoDialog) {
    CBoardProtocol& p = frame.m_protocol;
    // The packages go by the rule of every data send.
    const TargetPolicy policy = DataSendPolicy();
    // Set by the lambda just before it gives up on a board and not reset for the next one, so a
    // reading failure is still reported after later boards have answered.
    int failedStep = 0;
    bool updated = false;
    // The update a board fell silent in: its box comes after the walk.
    std::optional<PackageUpdateOutcome> silentUpdate;
    // Up while the boards are read; down for the offers and the dialogs.
    CBoardWaitWindow wait(frame, LoadResString(IDS_BOARD_CONNECTION), BoardWait::Reading);
    // The network kind skips this test; the others try to open the link only when it is not open
    // yet.
    if (p.m_nLinkKind != LINK_NETWORK && !frame.m_bLinkOpen && !frame.EnsureLinkOpen()) {
        wait.Close();
        ShowBoardFailure(0);
        TargetsReport none;
        none.linkFailed = true;
        return none;
    }
    if (TargetCount(p) == 0) {
        wait.Close();
        if (openInfoDialog) openInfoDialog();
        return {};
    }
    TargetsReport r = ForEachTarget(frame, policy, [&](const Target& t) {
        // An offer to the previous board may have closed the window, so every board opens it again
        // for its reading.
        wait.Open();
        // The comma operator stores the step first, then returns the result computed from the
        // frame.
        if (!p.Handshake()) return failedStep = 1, NoValidReplyResult(frame);
        if (!p.ReadDeviceInfo()) return failedStep = 2, NoValidReplyResult(frame);
        if (!p.ReadBoardSettings()) return failedStep = 3, NoValidReplyResult(frame);
        // No result is tested here, so unlike the three reads above it cannot end the board's
        // turn.
        p.ReadFontInfo();
        const DeviceInfo& d = p.m_deviceInfo;
        // On a small memory model osVersion 111 ends the turn without offers and 112 goes on. The
        // cast keeps the lambda's deduced return type int, which all its returns must share.
        if (IsSmallMemoryModel(d.modelCode) && d.osVersion < 112) return static_cast<int>(TARGET_CONFIRMED);
        // Stays empty on a run with a single target, which leaves the result box's caption without
        // a board name.
        const std::string name = t.count > 1 ? TargetName(t) : std::string();
        std::string caption = LoadResString(IDS_UPDATE_CHECK);
        if (t.device > 0) caption += " : RX1001-" + std::to_string(t.device);
        struct Offer { int which; std::string name; unsigned question; const std::string& folder; };
        const Offer offers[] = {
            {PACKAGE_APP, GetAppPackageName(d), IDS_ASK_APP_UPDATE, folders.app},
            {PACKAGE_OS, GetOsPackageName(d), IDS_ASK_OS_UPDATE, folders.app},
            {PACKAGE_FONT, GetFontPackageName(d), IDS_ASK_FONT_UPDATE, folders.font},
        };
        // The worst answer of this board's updates: a refusal or a send
        // without a confirmation lets its other offers and the next board
        // go on; silence and a cancel end the board and the walk.
        int result = TARGET_CONFIRMED;
        for (const Offer& o : offers) {
            if (o.name.empty()) continue;
            // Works on a copy, as the offer only refers to the caller's folder. "/pkg" and "a.kpp"
            // join to "/pkg/a.kpp"; an empty folder leaves the bare name.
            std::string folder = o.folder;
            if (!folder.empty() && folder.back() != '/') folder += '/';
            const std::string path = folder + o.name;
            PackageHeader h;
            if (!IsPackageNewer(o.which, path, d, p.m_fontInfo, &h)) continue;
            wait.Close();
            // A "no" moves on to the next offer and leaves updated false, so the information
            // dialog can still open.
            if (!Ui().AskYesNo(LoadResString(o.question), caption)) continue;
            const std::string info = UpdateInfoText(o.which, h, o.name);
            const PackageUpdateOutcome u =
                runUpdate ? runUpdate(path, o.which, info) : RunPackageUpdate(frame, path, o.which, info, folders.font);
            // Set however the update ended, even when its file was refused before sending.
            updated = true;
            // Tested before any box is shown: a cancelled update ends the walk without a message.
            if (u.result == TARGET_CANCELLED) return static_cast<int>(TARGET_CANCELLED);
            if (Silent(u.result)) {
                silentUpdate = u;
                return u.result;
            }
            ShowPackageUpdateResult(u, name);
            // A refusal sticks: refused then unconfirmed stays refused, unconfirmed then refused
            // becomes refused, and a later confirmed update changes neither.
            if (u.result != TARGET_CONFIRMED && result != TARGET_REFUSED) result = u.result;
        }
        return result;
    });
    wait.Close();
    if (r.cancelled) return r;
    // Comes before the reading failure below so that the box names the update's step.
    if (silentUpdate) {
        Ui().ShowMessage(r.WithOutcomes(PackageUpdateErrorText(silentUpdate->step)), LoadResString(IDS_TRANSFER_RESULT),
                         MsgIcon::Error);
        return r;
    }
    // With linkFailed set and no reading step failed, the code passed on is 0.
    if (r.linkFailed || failedStep != 0) {
        ShowBoardFailure(failedStep, r.OutcomeNote(), r.Verdict() == TARGET_DAMAGED_REPLY);
        return r;
    }
    if (!updated && openInfoDialog) openInfoDialog();
    return r;
}

} // namespace orvix
