#include "serlok/terminal_edit.h"

#include "platform/text_encoding.h"
#include "serlok/wx_text.h"

#include <wx/window.h>

namespace orvix::serlok {

namespace {
// Keeps the focus where it was while the control changes.
class KeepFocus {
public:
    KeepFocus() : m_window(wxWindow::FindFocus()) {}
    ~KeepFocus() {
        if (m_window && wxWindow::FindFocus() != m_window) m_window->SetFocus();
    }

private:
    wxWindow* m_window;
};
} // namespace

CTerminalEdit::CTerminalEdit(wxWindow* parent, int id)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL | wxVSCROLL | wxTE_PROCESS_ENTER |
                     wxBORDER_SUNKEN) {
    // Courier New of height 18 pixels; the font layer's mapping gives
    // Liberation Mono for it on this system.
    SetFont(wxFont(wxFontInfo(wxSize(0, 18)).Family(wxFONTFAMILY_TELETYPE).FaceName("Liberation Mono")));
}

void CTerminalEdit::Insert(std::string_view bytes) {
    if (bytes.empty()) return;
    KeepFocus keep;
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;  // the control's line end is "\n"
        text.push_back(bytes[i]);
    }
    AppendText(W(Cp949ToUtf8(text)));
}

void CTerminalEdit::RemoveLast() {
    KeepFocus keep;
    long last = GetLastPosition();
    if (last > 0) Remove(last - 1, last);
}

std::string CTerminalEdit::Shown() const { return U(GetValue()); }

} // namespace orvix::serlok
