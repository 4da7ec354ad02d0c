#include "orvix/controls/sash_splitter.h"

#include <wx/dcclient.h>
#include <wx/region.h>

namespace orvix {

CSashSplitter::CSashSplitter(wxWindow* parent, wxWindowID id, long style)
    : wxSplitterWindow(parent, id, wxDefaultPosition, wxDefaultSize, style) {
    // Runs ahead of the splitter's own paint, which it lets through only
    // when there is something of the splitter's own to draw.
    Bind(wxEVT_PAINT, &CSashSplitter::OnPaintOutsideSash, this);
}

wxRect CSashSplitter::SashRect() const {
    if (!IsSplit()) return {};
    const wxSize size = GetClientSize();
    const int position = GetSashPosition();
    const int thickness = GetSashSize();
    if (GetSplitMode() == wxSPLIT_VERTICAL) return {position, 0, thickness, size.y};
    return {0, position, size.x, thickness};
}

void CSashSplitter::OnPaintOutsideSash(wxPaintEvent& event) {
    // A border runs round the whole window: the splitter draws it as before.
    if (HasFlag(wxSP_3DBORDER) || HasFlag(wxSP_BORDER)) {
        event.Skip();
        return;
    }
    const wxRect sash = SashRect();
    if (!sash.IsEmpty() && GetUpdateRegion().Contains(sash) != wxOutRegion) {
        event.Skip();
        return;
    }
    // Nothing of the splitter's own is in the area: the paint ends here.
    wxPaintDC dc(this);
}

} // namespace orvix
