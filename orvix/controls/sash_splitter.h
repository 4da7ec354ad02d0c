// A splitter that draws its sash only when the sash needs it.
//
// On GTK a child's paint reaches every window above it with the child's
// area as the update region. The plain splitter draws its themed sash at
// every one of those paints, so a strip below the sash that shows a new
// frame many times a second paid for a sash that never changed.
#pragma once

#include <wx/splitter.h>

namespace orvix {

class CSashSplitter : public wxSplitterWindow {
public:
    CSashSplitter(wxWindow* parent, wxWindowID id, long style);

    // The sash's area in client coordinates; empty while the window is not split.
    wxRect SashRect() const;

private:
    void OnPaintOutsideSash(wxPaintEvent& event);
};

} // namespace orvix
