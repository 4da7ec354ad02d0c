// The main frame's external information: the fetch its timers and the
// settings dialog call, the pushes after it, and the settings command
// (32866). The work is headless in orvix/link (external_info.h,
// external_push.h, external_report.h).
#include "main_frame.h"

#include "orvix/link/exchange_gate.h"
#include "orvix/link/external_push.h"
#include "orvix/link/external_report.h"
#include "orvix/link/ui/xml_setup_dlg.h"
#include "orvix/model/globals.h"
#include "orvix/model/editor_services.h"
#include "platform/profile.h"

namespace orvix {

void CMainFrame::BindExternalInfoCommands() {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnXmlSetting(); }, WxCommandId(ID_XML_SETTING));
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateNoCommandRunning, this, WxCommandId(ID_XML_SETTING));
    m_extInfo.m_pump = [this] { m_link.PumpPendingMessages(); };
}

int CMainFrame::FetchExternalInfo(const std::string& source, const std::string& localFile, int push) {
    int type = 0, mode = 0;
    std::string xml;
    GetAppTypeAndMode(type, mode, xml);
    const int result = m_extInfo.Fetch(source, localFile, type);
    if (result <= 0) return result;
    ExternalValues& v = m_extInfo.m_values;
    if (result == EXT_KIND_PRICE + 1 && type == 0) g_priceItems = v.m_priceItems;
    if (type == 4) {
        const std::vector<uint8_t> block = EncodeExtNoAccidentBlock(v.m_extBlock);
        std::copy(block.begin(), block.end(), m_externalInfoBlock.begin());
    }
    if (push) {
        // The timers' push holds the link for its run; while another
        // command or exchange runs it sends nothing.
        CBoardCommandScope command(m_link, Refusal::Silent);
        int pushing = 0;
        if (command) PushExternalValues({m_link, pushing}, v, type, mode, result - 1);
    }
    return result;
}

void CMainFrame::StoreAppSettings(const int* appType, const int* appMode, const std::string* appXml) {
    // The editor's copy too: it writes its settings back when it closes.
    IProfile& p = Profile();
    EditorSettings* s = m_wndEditor ? &EditorSettingsBlock() : nullptr;
    if (appType) {
        if (s) s->APPTYPE = *appType;
        p.WriteInt(kEditorSection, "APPTYPE", *appType);
    }
    if (appMode) {
        if (s) s->APPMODE = *appMode;
        p.WriteInt(kEditorSection, "APPMODE", *appMode);
    }
    if (appXml) {
        if (s) s->APPXML = *appXml;
        p.WriteString(kEditorSection, "APPXML", *appXml);
    }
    p.Flush();
}

void CMainFrame::OnXmlSetting() {
    if (RefusedOverNetwork(ID_XML_SETTING)) return;
    // Its mode send talks to the boards: the command holds the link while
    // the dialog is open, the button for each send.
    CBoardCommandScope command(m_link);
    if (!command) return;
    int type = 0, mode = 0;
    std::string xml;
    GetAppTypeAndMode(type, mode, xml);
    CXmlSetupDlg::Services services;
    services.fetch = [this](const std::string& site) { return FetchExternalInfo(site, m_strExtInfoFile, 0); };
    services.values = [this]() -> const ExternalValues& { return m_extInfo.m_values; };
    services.storeSite = [this](const std::string& site) { StoreAppSettings(nullptr, nullptr, &site); };
    services.sendMode = [this](int dialogMode) {
        CExchangeScope exchange(m_link);
        if (!exchange) return -1;
        int sending = 0;
        return RunModeSend({m_link, sending}, dialogMode,
                           [this](int t, int m) { StoreAppSettings(&t, &m, nullptr); });
    };
    services.linkOpen = m_link.m_bLinkOpen != 0;
    CXmlSetupDlg dlg(this, services);
    dlg.m_nMode = mode;
    dlg.m_strSite = xml;
    dlg.m_nAppType = type;
    if (m_runXmlSetup) m_runXmlSetup(dlg);
    else dlg.ShowModal();
}

} // namespace orvix
