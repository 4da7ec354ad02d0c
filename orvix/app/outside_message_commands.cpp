// Messages from other programs of the same user: the movie tool hands a
// file name to the open movie dialog. The socket and its checks are the
// platform's; here the frame forwards what arrives on the UI thread.
#include "main_frame.h"

#include "orvix/editor/editor_form.h"
#include "orvix/editor/movie_file_event.h"

namespace orvix {

void CMainFrame::StartOutsideMessages() {
    const std::string path = OutsideMessageSocketPath();
    std::string error;
    // Without the socket (another Orvix has it, or no private folder) the
    // program runs on; the movie tool then talks to the other one.
    if (path.empty()) return;
    m_outsideMessages.Start(
        path, [this](std::vector<uint8_t> bytes) { CallAfter([this, bytes] { OnCopyData(bytes); }); }, error);
}

void CMainFrame::StopOutsideMessages() { m_outsideMessages.Stop(); }

bool CMainFrame::OnCopyData(const std::vector<uint8_t>& bytes) {
    // Only while a movie dialog is open; otherwise the name is dropped.
    return ForwardMovieFileName(m_wndEditor ? m_wndEditor->m_hMovieDlg : nullptr, bytes);
}

} // namespace orvix
