#include "board_settings_command.h"

#include "connection.h"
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

void ShowUpdateError(int code) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s : Error %d : %d", LoadResString(IDS_PROGRAM_SEND_FAILED).c_str(), 1, code);
    Ui().ShowMessage(buf, LoadResString(IDS_TRANSFER_RESULT), MsgIcon::Error);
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

bool RunPackageUpdate(CLinkFrame& frame, const std::string& path, int which, const std::string& info,
                      const std::string& fontFolder) {
    CBoardProtocol& p = frame.m_protocol;
    const bool network = p.m_nLinkKind == LINK_NETWORK;
    const int mode = network ? UPDATE_NETWORK : which == PACKAGE_FONT ? UPDATE_SERIAL_WHOLE : UPDATE_SERIAL_PACKAGE;
    const std::string file = network ? NetworkPackagePath(fontFolder, path) : path;
    std::vector<uint8_t> data;
    const PackageProblem problem = IsRegularFile(file) ? LoadPackage(file, which, mode, data) : PackageProblem::Unreadable;
    if (problem != PackageProblem::None) {
        Ui().ShowMessage(file + "\n" + PackageProblemText(problem), LoadResString(IDS_TRANSFER_RESULT), MsgIcon::Error);
        return false;
    }
    auto progress = Ui().BeginProgress(info);
    progress->SetText(info);
    progress->SetCancelHandler([&p] { p.SetBusy(false); });
    const int result = SendPackageData(frame, data, [&](int w, long l) {
        if (w == 0) progress->SetRange(0, l, 1);
        else progress->StepIt();
        progress->PeekAndPump();
    });
    progress.reset();
    if (result != PKG_OK) {
        ShowUpdateError(result);
        return false;
    }
    Ui().ShowMessage(LoadResString(IDS_UPDATE_DONE), LoadResString(IDS_UPDATE_DONE_CAPTION), MsgIcon::None);
    return true;
}

TargetsReport RunBoardSettings(CLinkFrame& frame, const PackageFolders& folders,
                               const std::function<void()>& openInfoDialog) {
    CBoardProtocol& p = frame.m_protocol;
    TargetPolicy policy;
    policy.onFailure = OnTargetFailure::Stop;
    int failedStep = 0;
    bool updated = false;
    if (p.m_nLinkKind != LINK_NETWORK && !frame.m_bLinkOpen && !frame.EnsureLinkOpen()) {
        ShowBoardFailure(0);
        return TargetsReport{true, {}, 0};
    }
    if (TargetCount(p) == 0) {
        if (openInfoDialog) openInfoDialog();
        return {};
    }
    TargetsReport r = ForEachTarget(frame, policy, [&](const Target& t) {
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
            if (!Ui().AskYesNo(LoadResString(o.question), caption)) continue;
            RunPackageUpdate(frame, path, o.which, UpdateInfoText(o.which, h, o.name), folders.font);
            updated = true;
        }
        return static_cast<int>(TARGET_CONFIRMED);
    });
    if (r.linkFailed || failedStep != 0) {
        ShowBoardFailure(failedStep);
        return r;
    }
    if (!updated && openInfoDialog) openInfoDialog();
    return r;
}

} // namespace orvix
