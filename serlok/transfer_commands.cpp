// CSerlokView's terminal commands: text file send, capture start and stop,
// clock set, the ASCII and interval settings, and the launches of the XMODEM
// receive and the block send (which set TerminalMode and restore it).
#include "serlok/serlok_view.h"

#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/ui_services.h"
#include "serlok/serlok_ids.h"
#include "serlok/ui/ascii_settings_dlg.h"
#include "serlok/ui/block_send_dlg.h"
#include "serlok/ui/capture_file_dlg.h"
#include "serlok/ui/transfer_limit_dlg.h"
#include "serlok/ui/xmodem_receive_dlg.h"
#include "serlok/ui/xmodem_save_dlg.h"
#include "serlok/wx_text.h"

#include <wx/filedlg.h>

#include <ctime>
#include <filesystem>

namespace orvix::serlok {

void CSerlokView::OnSendTextFile() {
    wxFileDialog dlg(this, W(LoadResString(IDS_TITLE_SEND_TEXT_FILE)), wxEmptyString, "*.txt", "Txt Files (*.txt)|*.txt|All Files (*.*)|*.*",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return;
    SendTextFile(U(dlg.GetPath()));
}

bool CSerlokView::SendTextFile(const std::string& path) {
    std::string error;
    // Each failure is shown here, so a caller needs only the result. The text of a file error
    // comes back in error, while that of a link error is kept by m_link.
    switch (SendTextFilePieces(m_link, path, error)) {
    case TextFileSend::Sent: return true;
    case TextFileSend::FileError: Ui().ShowMessage(path + "\n" + error, kSerlokCaption, MsgIcon::Error); break;
    case TextFileSend::LinkError: Ui().ShowMessage(m_link.LastSendError(), kSerlokCaption, MsgIcon::Error); break;
    }
    return false;
}

void CSerlokView::OnCaptureStart() {
    // A start during a running capture does nothing, so the open file is not replaced.
    if (Capturing()) return;
    CCaptureFileDlg dlg(this);
    dlg.m_strPath = Profile().GetString(kSerlokTextSection, "CAPTURE", "");
    if (dlg.Run() != wxID_OK) return;
    StartCapture(dlg.m_strPath);
}

bool CSerlokView::StartCapture(const std::string& path) {
    m_capturePath = path;
    // The path is stored before the open is tried, so even a path that fails is offered the next
    // time and can be corrected there.
    Profile().WriteString(kSerlokTextSection, "CAPTURE", path);
    Profile().Flush();
    std::string error;
    if (!m_capture.Open(path, error)) {
        Ui().ShowMessage(" File couldn't create  \n" + path + ": " + error, kSerlokCaption, MsgIcon::None);
        return false;
    }
    return true;
}

void CSerlokView::OnCaptureStop() { m_capture.Close(); }

void CSerlokView::OnSendTime() {
    std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);  // one reading for both frames
    // The link is in block send mode just for the exchange. It goes back to TERM_SHOW before
    // either message box, which would otherwise hold it in this mode until the user answers.
    m_link.SetMode(TERM_BLOCK_SEND);
    bool ok = RunClockSet(m_link, now);
    m_link.SetMode(TERM_SHOW);
    if (ok) Ui().ShowMessage("Success\t", kSerlokCaption, MsgIcon::None);
    else Ui().ShowMessage("Failed\t", kSerlokCaption, MsgIcon::Error);
}

void CSerlokView::OnAsciiSettings() {
    CAsciiSettingsDlg dlg(this);
    dlg.m_bSendLF = m_settings.sendLF;
    dlg.m_bSendEcho = m_settings.sendEcho;
    dlg.m_bRecvLF = m_settings.recvLF;
    // Cancel leaves before the copy back, so the settings change together or not at all.
    if (dlg.Run() != wxID_OK) return;
    m_settings.sendLF = dlg.m_bSendLF;
    m_settings.sendEcho = dlg.m_bSendEcho;
    m_settings.recvLF = dlg.m_bRecvLF;
}

void CSerlokView::OnTransferLimit() {
    CTransferLimitDlg dlg(this);
    dlg.m_nLimit = m_settings.ymLimit;
    if (dlg.Run() != wxID_OK) return;
    // CBlockSendDlg::OnSend reads this limit at the start of each send, so a new value counts from
    // the next send on.
    m_settings.ymLimit = dlg.m_nLimit;
}

void CSerlokView::OnXmodemReceive() {
    if (m_link.TcpMode()) return;  // XMODEM runs on the serial link only
    CXmodemSaveDlg save(this);
    save.m_strFolder = m_xmodemFolder;
    save.m_strName = m_xmodemName;
    if (save.Run() != wxID_OK) return;
    // The folder and name are remembered from here on, even when the overwrite question below is
    // answered No.
    m_xmodemFolder = save.m_strFolder;
    m_xmodemName = save.m_strName;
    const std::string target = m_xmodemFolder + "/" + m_xmodemName;
    // XMODEM carries no name: the user's name may be a file worth keeping.
    // No keeps it and receives nothing.
    std::error_code ec;
    // With ec, exists reports a failed lookup as false instead of throwing.
    if (std::filesystem::exists(target, ec) &&
        !Ui().AskYesNo(target + "\n" + LoadResString(IDS_XMODEM_OVERWRITE), kSerlokCaption))
        return;
    // The mode changes only after the last early return, so none of them can leave the link in
    // XMODEM mode.
    m_link.SetMode(TERM_XMODEM_RECEIVE);
    {
        CXmodemReceiveDlg dlg(this, target);
        m_pXmodemDlg = &dlg;
        dlg.Run();
    }
    m_link.SetXmodemSink(nullptr);
    m_link.SetMode(TERM_SHOW);
    m_pXmodemDlg = nullptr;
}

void CSerlokView::OnBlockSend() {
    m_link.SetMode(TERM_BLOCK_SEND);
    {
        // The inner block destroys the dialog, and with it its sender and timer, before the mode
        // goes back.
        CBlockSendDlg dlg(this);
        dlg.Run();
    }
    m_link.SetMode(TERM_SHOW);
}

} // namespace orvix::serlok
