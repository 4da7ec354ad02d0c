// File > Print Preview's window: the toolkit's preview window with every
// text of its button bar and its page count in the interface language, from
// the program's own table (the toolkit has no texts of its own for every
// language).
#pragma once

#include <wx/print.h>

namespace orvix {

class CPrintPreviewFrame : public wxPreviewFrame {
public:
    CPrintPreviewFrame(wxPrintPreviewBase* preview, wxWindow* parent, const wxString& title);
    // The preview's page count ("Page 1 of 2") comes here: it is shown in
    // the interface language. Any other text is shown as it is.
    void SetStatusText(const wxString& text, int number = 0) override;
    // The bar's texts: its Close button and the tips of its buttons.
    void CreateControlBar() override;
};

} // namespace orvix
