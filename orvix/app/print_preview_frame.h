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
    // The bar's texts: its Close button and the tips of its buttons. Its
    // Print button (and Enter on the page, which prints too) takes the keys
    // back when the print dialog and the printing end.
    void CreateControlBar() override;

private:
    // Prints as the bar does, then this window is the active one again with
    // its control that had the keys, whatever the dialog's outcome: a window
    // manager that activates some other window when the dialog goes (openbox
    // picks the main window, which this window keeps disabled) would leave
    // the keys going nowhere until a click.
    void PrintAndTakeKeysBack();
};

} // namespace orvix
