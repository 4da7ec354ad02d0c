#include "dialog_fit.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <vector>
#include <memory>

namespace orvix {

int TitleBarWidth(const wxTopLevelWindow& window) {
    const wxString title = window.GetTitle();
    if (title.empty()) return 0;
    wxFont font = window.GetFont();
    font.MakeBold();
    font.Scale(1.1f);
    int width = 0, height = 0;
    window.GetTextExtent(title, &width, &height, nullptr, nullptr, &font);
    return width + window.FromDIP(kTitleBarExtra);
}

namespace {

// Grows `window` to `size` (each side only when larger). The position is
// left alone: before the window shows it is not yet where it will be, and a
// shown window is placed again by the caller (PlaceOnParent).
bool GrowTo(wxTopLevelWindow& window, wxSize size) {
    const wxSize now = window.GetSize();
    size.IncTo(now);
    if (size == now) return false;
    wxSize min = window.GetMinSize();
    min.IncTo(wxSize(size.x, -1));
    window.SetMinSize(min);
    window.SetSize(size);
    return true;
}

// A group box's title runs across its top: every group is made at least
// as wide as its title (the toolkit's sizer does not count it).
void WidenGroupsToTitles(wxSizer* sizer) {
    if (!sizer) return;
    if (auto* group = dynamic_cast<wxStaticBoxSizer*>(sizer)) {
        wxStaticBox* box = group->GetStaticBox();
        const int need = box->GetTextExtent(box->GetLabelText()).x + box->FromDIP(16);
        if (!box->GetLabelText().empty() && group->GetMinSize().x < need) group->SetMinSize(wxSize(need, -1));
    }
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->IsSizer()) WidenGroupsToTitles(item->GetSizer());
        else if (item->IsWindow() && !item->GetWindow()->IsTopLevel()) WidenGroupsToTitles(item->GetWindow()->GetSizer());
    }
}

} // namespace

void FitTitle(wxTopLevelWindow& window) { GrowTo(window, wxSize(TitleBarWidth(window), 0)); }

wxRect PlacementOnParent(const wxRect& window, const wxRect& parent, const wxRect& screen) {
    wxRect r = window;
    r.x = parent.x + (parent.width - r.width) / 2;
    r.y = parent.y + (parent.height - r.height) / 2;
    // Wholly on the screen; a window larger than the screen keeps its top
    // left corner (title bar and close button) on it.
    r.x = std::max(screen.x, std::min(r.x, screen.GetRight() + 1 - r.width));
    r.y = std::max(screen.y, std::min(r.y, screen.GetBottom() + 1 - r.height));
    return r;
}

namespace {

// Where PlaceOnParent puts `window` at its present size.
wxRect PlacementNow(wxTopLevelWindow& window) {
    wxWindow* parent = window.GetParent() ? wxGetTopLevelParent(window.GetParent()) : wxTheApp->GetTopWindow();
    if (parent == &window || (parent && !parent->IsShown())) parent = nullptr;
    const int index = wxDisplay::GetFromWindow(parent ? parent : &window);
    const wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
    return PlacementOnParent(window.GetRect(), parent ? parent->GetRect() : screen, screen);
}

// Tells the watch of a shown dialog, if any, where it was placed.
void NotePlaced(wxTopLevelWindow& window);

} // namespace

void PlaceOnParent(wxTopLevelWindow& window) {
    window.Move(PlacementNow(window).GetPosition());
    NotePlaced(window);
}

void FitDialog(wxDialog& dialog) {
    wxSize need(TitleBarWidth(dialog), 0);
    if (dialog.GetSizer()) {
        WidenGroupsToTitles(dialog.GetSizer());
        dialog.InvalidateBestSize();
        need.IncTo(dialog.GetBestSize());
    }
    const bool grew = GrowTo(dialog, need);
    // Controls whose needs grew get their room even when the dialog did not.
    dialog.Layout();
    if (grew && dialog.IsShown()) PlaceOnParent(dialog);
}

namespace {

// A dialog whose keys reach no control (the control that had the focus was
// disabled, or none took it) ignores Escape and Enter: the focus goes to
// its default button, else to Cancel or Close, else to its first control.
void KeepKeysInside(wxDialog& dialog) {
    if (!dialog.IsShown() || !dialog.IsActive()) return;
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == &dialog) return;
    wxWindow* def = dialog.GetDefaultItem();
    if (def && def->IsShownOnScreen() && def->IsEnabled()) {
        def->SetFocus();
        return;
    }
    for (int id : {int(wxID_CANCEL), int(wxID_CLOSE)})
        if (wxWindow* button = dialog.FindWindow(id); button && button->IsShownOnScreen() && button->IsEnabled()) {
            button->SetFocus();
            return;
        }
    dialog.SetFocus();
}

// The window manager's frame of `window` on the screen, as the X server has
// it now (the toolkit's own idea of it may be a report behind); empty
// before the window is realised.
wxPoint FramePositionNow(wxTopLevelWindow& window, bool& known) {
    known = false;
    GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(window.GetHandle()));
    if (!gdk) return {};
    // The manager may be taking the frame down meanwhile: an error is
    // caught and the place read again at the next look.
    GdkDisplay* display = gdk_window_get_display(gdk);
    GdkRectangle r{};
    gdk_x11_display_error_trap_push(display);
    gdk_window_get_frame_extents(gdk, &r);
    known = gdk_x11_display_error_trap_pop(display) == 0;
    return {r.x, r.y};
}

// A dialog is placed as it shows, at the size it has then; its final size
// comes later, and on a busy machine much later: the toolkit grows it to
// what its controls ask once they are realised, and the window manager's
// frame adds its title bar and borders, whenever the manager gets to it.
// No wait is long enough for that, so none is made: as long as the dialog
// shows and stands at a place it was put at, it is placed again whenever
// its size changes. One that someone else moved (the user, by its title
// bar) is left where it is from then on. The toolkit reports a window's
// place late, so a place reported is a move only when the dialog was never
// put there: an earlier place of its own, or where the manager mapped it
// first, is old news, and until the X server has its frame where it was
// last placed any place is.
class CPlacementWatch final : public wxTimer {
public:
    explicit CPlacementWatch(wxDialog& dialog) : m_dialog(dialog), m_placed(dialog.GetRect()) {
        m_ours.push_back(m_placed.GetPosition());
    }
    void Placed() {
        m_placed = m_dialog.GetRect();
        m_confirmed = false;
        if (std::find(m_ours.begin(), m_ours.end(), m_placed.GetPosition()) == m_ours.end())
            m_ours.push_back(m_placed.GetPosition());
    }
    void Notify() override {
        if (!m_dialog.IsShown()) return;
        const wxRect now = m_dialog.GetRect();
        const wxRect want = PlacementNow(m_dialog);
        if (!m_confirmed) {
            bool known = false;
            const wxPoint server = FramePositionNow(m_dialog, known);
            m_confirmed = known && server == m_placed.GetPosition() && now.GetPosition() == m_placed.GetPosition();
        }
        const bool ours =
            std::find(m_ours.begin(), m_ours.end(), now.GetPosition()) != m_ours.end() || !m_confirmed;
        if (now.GetPosition() == want.GetPosition()) {
            if (now != m_placed) m_confirmed = false;
            m_placed = now;  // where it belongs (perhaps placed by the late fit meanwhile)
        } else if (ours) {
            // Still at a place it was put at (or a late report of one), but
            // its size or its parent changed since: placed again. A manager
            // that will not have it there is not fought for ever.
            if (++m_moves > kMostMoves) {
                Stop();
                return;
            }
            m_dialog.Move(want.GetPosition());
            Placed();
        } else {
            Stop();  // moved by someone else
        }
    }
    static constexpr int kTickMs = 50;

private:
    static constexpr int kMostMoves = 40;
    wxDialog& m_dialog;
    wxRect m_placed;
    std::vector<wxPoint> m_ours;  // every place it was put at since it showed
    int m_moves = 0;
    bool m_confirmed = false;  // the X server has had its frame where it was placed
};

class CDialogFitFilter final : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override {
        // The window is half gone by then: found by its address alone.
        if (event.GetEventType() == wxEVT_DESTROY) m_watches.erase(event.GetEventObject());
        if (event.GetEventType() == wxEVT_ACTIVATE && static_cast<wxActivateEvent&>(event).GetActive())
            if (auto* dialog = dynamic_cast<wxDialog*>(event.GetEventObject()))
                dialog->CallAfter([dialog] { KeepKeysInside(*dialog); });
        if (event.GetEventType() == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown())
            if (auto* dialog = dynamic_cast<wxDialog*>(event.GetEventObject())) {
                auto& watch = m_watches[static_cast<wxObject*>(dialog)];
                watch = std::make_unique<CPlacementWatch>(*dialog);
                watch->Start(CPlacementWatch::kTickMs);
                FitDialog(*dialog);
                PlaceOnParent(*dialog);
                // The dialog's initial data come in right after it shows;
                // a pending call goes with the dialog if it closes first.
                // The toolkit may have sized it again meanwhile: placed again.
                dialog->CallAfter([dialog] {
                    FitDialog(*dialog);
                    PlaceOnParent(*dialog);
                });
            }
        if (event.GetEventType() == wxEVT_SHOW && !static_cast<wxShowEvent&>(event).IsShown())
            m_watches.erase(event.GetEventObject());
        return Event_Skip;
    }

    void Placed(wxTopLevelWindow& window) {
        if (auto it = m_watches.find(static_cast<wxObject*>(&window)); it != m_watches.end()) it->second->Placed();
    }

private:
    std::map<const wxObject*, std::unique_ptr<CPlacementWatch>> m_watches;
};

CDialogFitFilter* g_filter = nullptr;

void NotePlaced(wxTopLevelWindow& window) {
    if (g_filter) g_filter->Placed(window);
}

} // namespace

void InstallDialogFit() {
    if (g_filter) return;
    g_filter = new CDialogFitFilter;
    wxEvtHandler::AddFilter(g_filter);
}

void RemoveDialogFit() {
    if (!g_filter) return;
    wxEvtHandler::RemoveFilter(g_filter);
    delete g_filter;
    g_filter = nullptr;
}

} // namespace orvix
