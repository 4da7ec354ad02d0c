#include "serlok/terminal_edit.h"

#include "platform/text_encoding.h"
#include "serlok/wx_text.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

namespace orvix::serlok {

namespace {
constexpr int kMargin = 2;
} // namespace

CTerminalEdit::CTerminalEdit(wxWindow* parent, int id)
    : wxScrolledCanvas(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxWANTS_CHARS | wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE) {
    // Courier New of height 18 pixels; the font layer's mapping gives
    // Liberation Mono for it on this system.
    SetFont(wxFont(wxFontInfo(wxSize(0, 18)).Family(wxFONTFAMILY_TELETYPE).FaceName("Liberation Mono")));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    {
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        m_cell = dc.GetTextExtent("M");
        m_cell.y = std::max(m_cell.y, dc.GetCharHeight());
    }
    SetScrollRate(m_cell.x, m_cell.y);
    Changed();
    Bind(wxEVT_PAINT, &CTerminalEdit::OnPaint, this);
    Bind(wxEVT_CHAR_HOOK, &CTerminalEdit::OnCharHook, this);
    Bind(wxEVT_CHAR, &CTerminalEdit::OnChar, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        SetFocus();
        e.Skip();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        Refresh();
        e.Skip();
    });
}

void CTerminalEdit::Insert(std::string_view bytes) {
    if (bytes.empty()) return;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t br = bytes.find("\r\n", pos);
        if (br == std::string_view::npos) {
            m_lines.back().append(bytes.substr(pos));
            break;
        }
        m_lines.back().append(bytes.substr(pos, br - pos));
        m_lines.emplace_back();
        pos = br + 2;
    }
    Changed();
}

void CTerminalEdit::RemoveLast() {
    if (m_lines.back().empty()) return;
    m_lines.back().pop_back();
    Changed();
}

std::string CTerminalEdit::Shown() const {
    std::string text;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (i) text.push_back('\n');
        text += Cp949ToUtf8(m_lines[i]);
    }
    return text;
}

void CTerminalEdit::Copy() {
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(W(Shown())));
    wxTheClipboard->Close();
}

// The history grows at the end and the view follows it, as a teletype's
// paper does.
void CTerminalEdit::Changed() {
    const int lines = static_cast<int>(m_lines.size());
    SetVirtualSize(TERMINAL_COLUMNS * m_cell.x + 2 * kMargin, lines * m_cell.y);
    const int visible = std::max(1, GetClientSize().y / std::max(1, m_cell.y));
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    if (lines > visible) Scroll(x, lines - visible);
    Refresh(false);
}

void CTerminalEdit::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    int vx = 0, vy = 0;
    GetViewStart(&vx, &vy);
    const int rows = GetClientSize().y / std::max(1, m_cell.y) + 2;
    const size_t first = static_cast<size_t>(std::max(0, vy));
    const size_t last = std::min(m_lines.size(), first + static_cast<size_t>(rows));
    for (size_t i = first; i < last; ++i)
        if (!m_lines[i].empty())
            dc.DrawText(W(Cp949ToUtf8(m_lines[i])), kMargin, static_cast<int>(i) * m_cell.y);
    if (HasFocus()) {
        // The caret: where the board's next character will stand.
        const int y = static_cast<int>(m_lines.size() - 1) * m_cell.y;
        const int x = kMargin + (m_lines.back().empty() ? 0 : dc.GetTextExtent(W(Cp949ToUtf8(m_lines.back()))).x);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(dc.GetTextForeground()));
        dc.DrawRectangle(x, y + m_cell.y - 3, std::max(2, m_cell.x), 2);
    }
}

std::string CTerminalEdit::KeyBytes(const wxKeyEvent& e) {
    // Alt and a key is a command, not a character: Alt+letter opens its
    // menu (Alt+F the File menu), Alt+Backspace undoes. It goes to the
    // menus and the frame's shortcuts, never to the board.
    if (e.AltDown()) return {};
    switch (e.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return "\r";
    case WXK_BACK: return "\b";
    case WXK_TAB: return "\t";
    case WXK_ESCAPE: return "\x1b";
    default: break;
    }
    const wxChar uc = e.GetUnicodeKey();
    if (uc == WXK_NONE) {
        const int code = e.GetKeyCode();
        return code >= 1 && code <= 26 ? std::string(1, static_cast<char>(code)) : std::string();
    }
    if (uc == 0 || uc == 0x7F) return {};
    if (uc < 0x80) return std::string(1, static_cast<char>(uc));
    return Utf8ToCp949(U(wxString(uc)));
}

// Ctrl+letter is the board's control character while a link listens: it is
// taken here, before the frame's shortcuts. Without a link the shortcuts
// (Ctrl+C copies) keep it.
void CTerminalEdit::OnCharHook(wxKeyEvent& e) {
    const int code = e.GetKeyCode();
    if (e.ControlDown() && !e.AltDown() && !e.MetaDown() && code >= 'A' && code <= 'Z' && m_sink &&
        m_sink(std::string(1, static_cast<char>(code - 'A' + 1))))
        return;
    e.Skip();
}

void CTerminalEdit::OnChar(wxKeyEvent& e) {
    const std::string bytes = KeyBytes(e);
    if (bytes.empty() || !m_sink || !m_sink(bytes)) e.Skip();
}

} // namespace orvix::serlok
