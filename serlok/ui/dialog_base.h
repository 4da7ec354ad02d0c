// What every Serlok dialog shares: its caption and control texts come from
// the active resource module by the dialog's id, and Run shows it modally.
#pragma once

#include "platform/resources.h"
#include "serlok/wx_text.h"

#include <wx/dialog.h>

namespace orvix::serlok {

class CSerlokDialog : public wxDialog {
public:
    CSerlokDialog(wxWindow* parent, unsigned dialogId)
        : wxDialog(parent, wxID_ANY, W(LoadDialogText(dialogId, 0)), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE),
          m_dialogId(dialogId) {}
    // Shows the dialog modally; wxID_OK or wxID_CANCEL.
    virtual int Run() { return ShowModal(); }

protected:
    wxString Text(unsigned controlId) const { return W(LoadDialogText(m_dialogId, controlId)); }
    unsigned m_dialogId;
};

} // namespace orvix::serlok
