// CTerminalEdit: the terminal's screen, a control of our own that draws the
// history as an 80-column teletype (the column model is the core's
// TerminalColumns; this control keeps the lines and draws them) and takes
// the keyboard. It is not a text editor: a read-only native text view never
// hands typed text on under GTK, so letters, Ctrl+letter, Tab, Esc and what
// an input method commits (a Korean syllable) would never reach the board.
// Every key becomes the bytes the board expects and goes to the key sink;
// a sink that declines (nothing connected) leaves the key its usual course.
#pragma once

#include "serlok/core/terminal_model.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <wx/scrolwin.h>

class wxKeyEvent;

namespace orvix::serlok {

class CTerminalEdit final : public wxScrolledCanvas, public ITerminalOutput {
public:
    CTerminalEdit(wxWindow* parent, int id);
    void Insert(std::string_view bytes) override;
    void RemoveLast() override;
    void SetOwnerWindow(wxWindow* owner) { m_owner = owner; }
    // Receives the bytes of each typed key; true when they went out.
    void SetKeySink(std::function<bool(std::string_view)> sink) { m_sink = std::move(sink); }

    // The history as the control shows it (lines joined by "\n").
    std::string Shown() const;
    // The whole history to the clipboard.
    void Copy();
    bool AcceptsFocus() const override { return true; }

    // The bytes a key of a character event sends: the character in CP949,
    // CR for Enter, BS, TAB, ESC, 0x01-0x1A for Ctrl+letter; "" for keys
    // that send nothing (arrows, function keys, anything with Alt held).
    static std::string KeyBytes(const wxKeyEvent& event);

private:
    void OnPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void Changed();

    wxWindow* m_owner = nullptr;
    std::function<bool(std::string_view)> m_sink;
    std::vector<std::string> m_lines{std::string()};  // CP949 bytes; the last is the current line
    wxSize m_cell;
};

} // namespace orvix::serlok
