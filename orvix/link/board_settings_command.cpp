#include "board_settings_command.h"

#include "connection.h"
#include "exchange_gate.h"
#include "link_frame.h"
#include "platform/resources.h"
#include "platform/ui_services.h"

#include <cstdio>
#include <sys/stat.h>

namespace orvix {

namespace {
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ShowUpdateError(int code, const std::string& more = {}) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s : Error %d : %d", LoadResString(IDS_PROGRAM_SEND_FAILED).c_str(), 1, code);
    Ui().ShowMessage(more.empty() ? std::string(buf) : buf + std::string("\n") + more,
                     LoadResString(IDS_TRANSFER_RESULT), MsgIcon::Error);
}
} // namespace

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
    out.problem = IsRegularFile(out.file) ? LoadPackage(out.file, which, mode, data) : PackageProblem::Unreadable;
    if (out.problem != PackageProblem::None) {
        out.step = PKG_FILE;
        return out;
    }
    out.step = SendPackageData(frame, data, progress);
    return out;
}

void ShowPackageUpdateResult(const PackageUpdateOutcome& o) {
    if (o.problem != PackageProblem::None) {
        Ui().ShowMessage(o.file + "\n" + PackageProblemText(o.problem), LoadResString(IDS_TRANSFER_RESULT),
                         MsgIcon::Error);
    } else if (o.step == PKG_UNCONFIRMED) {
        // Sent whole, but nothing confirmed it: not a failure, not an update.
        Ui().ShowMessage(SentUnconfirmedText() + "\n" + LoadResString(IDS_PACKAGE_UNCONFIRMED),
                         LoadResString(IDS_TRANSFER_RESULT), MsgIcon::Warning);
    } else if (o.step != PKG_OK) {
        ShowUpdateError(o.step);
    } else {
        Ui().ShowMessage(LoadResString(IDS_UPDATE_DONE), LoadResString(IDS_UPDATE_DONE_CAPTION), MsgIcon::None);
    }
}

bool RunPackageUpdate(CLinkFrame& frame, const std::string& path, int which, const std::string& info,
                      const std::string& fontFolder) {
    CBoardProtocol& p = frame.m_protocol;
    auto progress = Ui().BeginProgress(info);
    progress->SetText(info);
    progress->SetCancelHandler([&p] { p.SetBusy(false); });
    const PackageUpdateOutcome o =
        SendPackageUpdate(frame, path, which, UpdateModeFor(p, which), fontFolder, [&](int w, long l) {
            if (w == 0) progress->SetRange(0, l, 1);
            else progress->StepIt();
            progress->PeekAndPump();
        });
    progress.reset();
    ShowPackageUpdateResult(o);
    return o.step == PKG_OK;
}

TargetsReport RunBoardSettings(CLinkFrame& frame, const PackageFolders& folders, const PackageUpdateRunner& runUpdate,
                               const std::function<void()>& openInfoDialog) {
    CBoardProtocol& p = frame.m_protocol;
    // The packages go by the rule of every data send.
    const TargetPolicy policy = DataSendPolicy();
    int failedStep = 0;
    bool updated = false;
    // Up while the boards are read; down for the offers and the dialogs.
    CBoardWaitWindow wait(frame, LoadResString(IDS_BOARD_CONNECTION), BoardWait::Reading);
    if (p.m_nLinkKind != LINK_NETWORK && !frame.m_bLinkOpen && !frame.EnsureLinkOpen()) {
        wait.Close();
        ShowBoardFailure(0);
        return TargetsReport{true, {}, 0};
    }
    if (TargetCount(p) == 0) {
        wait.Close();
        if (openInfoDialog) openInfoDialog();
        return {};
    }
    TargetsReport r = ForEachTarget(frame, policy, [&](const Target& t) {
        wait.Open();
        if (!p.Handshake()) return failedStep = 1, static_cast<int>(TARGET_NO_REPLY);
        if (!p.ReadDeviceInfo()) return failedStep = 2, static_cast<int>(TARGET_NO_REPLY);
        if (!p.ReadBoardSettings()) return failedStep = 3, static_cast<int>(TARGET_NO_REPLY);
        p.ReadFontInfo();
        const DeviceInfo& d = p.m_deviceInfo;
        if (IsSmallMemoryModel(d.modelCode) && d.osVersion < 112) return static_cast<int>(TARGET_CONFIRMED);
        std::string caption = LoadResString(IDS_UPDATE_CHECK);
        if (t.device > 0) caption += " : RX1001-" + std::to_string(t.device);
        struct Offer { int which; std::string name; unsigned question; const std::string& folder; };
        const Offer offers[] = {
            {PACKAGE_APP, GetAppPackageName(d), IDS_ASK_APP_UPDATE, folders.app},
            {PACKAGE_OS, GetOsPackageName(d), IDS_ASK_OS_UPDATE, folders.app},
            {PACKAGE_FONT, GetFontPackageName(d), IDS_ASK_FONT_UPDATE, folders.font},
        };
        for (const Offer& o : offers) {
            if (o.name.empty()) continue;
            std::string folder = o.folder;
            if (!folder.empty() && folder.back() != '/') folder += '/';
            const std::string path = folder + o.name;
            PackageHeader h;
            if (!IsPackageNewer(o.which, path, d, p.m_fontInfo, &h)) continue;
            wait.Close();
            if (!Ui().AskYesNo(LoadResString(o.question), caption)) continue;
            const std::string info = UpdateInfoText(o.which, h, o.name);
            if (runUpdate) runUpdate(path, o.which, info);
            else RunPackageUpdate(frame, path, o.which, info, folders.font);
            updated = true;
        }
        return static_cast<int>(TARGET_CONFIRMED);
    });
    wait.Close();
    if (r.cancelled) return r;
    if (r.linkFailed || failedStep != 0) {
        ShowBoardFailure(failedStep);
        return r;
    }
    if (!updated && openInfoDialog) openInfoDialog();
    return r;
}

} // namespace orvix
