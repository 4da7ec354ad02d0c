// Dialogs that show their texts whole. A window manager cuts a title that
// is wider than its window's title bar ("Clock … nding"), so a dialog is
// made at least as wide as its title needs: the text in the bold face of
// the window's own font, a little larger, as title bars draw it, and room
// for the title bar's buttons. A dialog whose lists and labels are filled
// when it opens (after its size was fixed) grows to what they need.
#pragma once

#include <wx/gdicmn.h>

class wxDialog;
class wxTopLevelWindow;

namespace orvix {

// Room for the title bar's buttons and margins, in pixels.
inline constexpr int kTitleBarExtra = 100;

// The width a window needs for its title.
int TitleBarWidth(const wxTopLevelWindow& window);
// Widens the window when it is narrower than that.
void FitTitle(wxTopLevelWindow& window);
// Grows a dialog to what its contents, its group titles and its title
// need; never shrinks. A shown dialog that grew is placed again.
void FitDialog(wxDialog& dialog);
// Where a window of `window`'s size goes: centred on `parent` (frame
// rectangles), then moved as little as needed to lie wholly inside
// `screen` (its top left corner wins when it is larger).
wxRect PlacementOnParent(const wxRect& window, const wxRect& parent, const wxRect& screen);
// Moves `window` there: on its top-level parent, else on the application's
// main window, else on the screen.
void PlaceOnParent(wxTopLevelWindow& window);
// From now on every dialog is fitted and centred on its parent as it shows,
// and fitted once more after its initial data are in; an active dialog
// whose keys reach none of its controls gives the focus to its default
// button (else Cancel or Close), so Escape and Enter work. Until
// RemoveDialogFit (before the application object goes).
void InstallDialogFit();
void RemoveDialogFit();

} // namespace orvix
