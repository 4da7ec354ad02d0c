// CTerminalEdit: the terminal's read-only output, a multi-line text control
// to which received text is appended like an 80-column teletype. The column
// model is the core's TerminalColumns; this control only applies its edits
// and gives the keyboard focus back to whoever had it.
#pragma once

#include "serlok/core/terminal_model.h"

#include <wx/textctrl.h>

namespace orvix::serlok {

class CTerminalEdit final : public wxTextCtrl, public ITerminalOutput {
public:
    CTerminalEdit(wxWindow* parent, int id);
    void Insert(std::string_view bytes) override;
    void RemoveLast() override;
    void SetOwnerWindow(wxWindow* owner) { m_owner = owner; }

    // The history as the control shows it (lines joined by "\n").
    std::string Shown() const;

private:
    wxWindow* m_owner = nullptr;
};

} // namespace orvix::serlok
