// Dialogs that show their texts whole. A window manager cuts a title that
// is wider than its window's title bar ("Clock … nding"), so a dialog is
// made at least as wide as its title needs: the text in the bold face of
// the window's own font, a little larger, as title bars draw it, and room
// for the title bar's buttons. A dialog whose lists and labels are filled
// when it opens (after its size was fixed) grows to what they need.
#pragma once

class wxDialog;
class wxTopLevelWindow;

namespace orvix {

// Room for the title bar's buttons and margins, in pixels.
inline constexpr int kTitleBarExtra = 100;

// The width a window needs for its title.
int TitleBarWidth(const wxTopLevelWindow& window);
// Widens the window (keeping its centre) when it is narrower than that.
void FitTitle(wxTopLevelWindow& window);
// Grows a dialog to what its contents, its group titles and its title
// need; never shrinks.
void FitDialog(wxDialog& dialog);
// From now on every dialog is fitted as it shows and once more after its
// initial data are in, until RemoveDialogFit (before the application
// object goes).
void InstallDialogFit();
void RemoveDialogFit();

} // namespace orvix
