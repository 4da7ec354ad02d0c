// Message boxes in the interface language: their buttons read the
// program's own texts (the toolkit's would follow the system's language),
// and a box is at least as wide as its title, so the window manager shows
// the title whole.
#pragma once

#include <functional>
#include <string>
#include <wx/defs.h>
#include <wx/string.h>

class wxWindow;

namespace orvix {

struct MessageBoxLabels {
    wxString ok, cancel, yes, no;
};

// The button texts of every box from now on; an empty text leaves that
// button's pair to the toolkit.
void SetMessageBoxLabels(const MessageBoxLabels& labels);

// wxMessageBox with those labels: the same styles (wxOK, wxYES_NO, wxCANCEL,
// wxNO_DEFAULT, the icons) and results (wxOK, wxYES, wxNO, wxCANCEL). The
// icon a style names is shown beside the text (the toolkit's boxes show
// none of their own).
// When the box goes, the window it came over (its parent, else the one
// with the keys) is made the active one again, its control with the keys
// taking them back, and the box has no minimise or maximise.
int ShowMessageBox(const wxString& message, const wxString& caption, long style = wxOK | wxCENTRE,
                   wxWindow* parent = nullptr);

// `opener` made the active window again, when it is still there and
// usable, and `control` (if any, and still usable) given the keys: after a
// window in front of it went away, whatever the window manager does.
void GiveFocusBack(wxWindow* opener, wxWindow* control);

// `text` as it is laid out in a box: Korean lines break at the spaces
// between words, never between the syllables of one word ("끝나/지"), as
// the toolkit's line breaking would; a word wider than the whole line
// still breaks where it must. (A word joiner, which is not drawn, stands
// between the syllables.)
wxString KeepKoreanWordsWhole(const wxString& text);

// The text a box shows for `message`: without the blanks the table keeps
// around some texts for other places (" Scenario sent "), so its first
// line begins at the box's margin, and with Korean words kept whole.
wxString MessageBoxText(const wxString& message);

// The theme icon a box of `style` shows: "dialog-error", "dialog-warning",
// "dialog-question" or "dialog-information"; null for wxICON_NONE or a
// style that names no icon.
const char* MessageIconName(long style);

// The width a message box needs for its title: the text as title bars draw
// it and room for the title bar's buttons.
int MessageTitleWidth(const wxString& title);

// The toolkit's start (`start`: the application's Initialize) with what it
// logs held back: its own report of a display it cannot open would need a
// window and end the program by a signal. When no display could be opened,
// `message()` is written to the error output and false comes back.
bool StartToolkitOrSayWhy(const std::function<bool()>& start, const std::function<std::string()>& message);

} // namespace orvix
