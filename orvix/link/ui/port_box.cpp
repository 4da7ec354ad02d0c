/*
 * Creates, fills and reads an editable port drop-down, while the caller keeps the port number.
 */
#include "port_box.h"

#include "dialog_texts.h"
#include "orvix/model/messages.h"
#include "platform/serial_ports.h"

#include <wx/combobox.h>

namespace orvix {

wxComboBox* MakePortBox(wxWindow* parent, int id) {
    return new wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxSize(parent->FromDIP(380), -1), 0, nullptr,
                          wxCB_DROPDOWN);
}

void FillPortBox(wxComboBox* box, const std::vector<std::string>& entries, int port) {
    box->Clear();
    for (const auto& e : entries) box->Append(WxText(e));
    const int i = FindPortEntry(entries, port);
    // An unlisted port empties the box without raising a text event.
    if (i >= 0) box->SetSelection(i);
    else box->ChangeValue(wxEmptyString);
}

bool TakeTypedPort(const wxComboBox* box, int& port) {
    const wxString text = box->GetValue();
    const int chosen = box->GetSelection();
    // A selected index is not enough, since the user may have typed over the entry: the text must
    // still match for `port` to stay as it is.
    if (text.empty() || (chosen != wxNOT_FOUND && text == box->GetString(static_cast<unsigned>(chosen)))) return true;
    const int n = PortNumberOfChoice(text.utf8_string());
    if (n == 0) {
        ShowErrorMessageId(IDS_PORT_NOT_DEVICE);
        return false;
    }
    port = n;
    return true;
}

} // namespace orvix
