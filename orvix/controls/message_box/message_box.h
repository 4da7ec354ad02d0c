// Message boxes in the interface language: their buttons read the
// program's own texts (the toolkit's would follow the system's language),
// and a box is at least as wide as its title, so the window manager shows
// the title whole.
#pragma once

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
int ShowMessageBox(const wxString& message, const wxString& caption, long style = wxOK | wxCENTRE,
                   wxWindow* parent = nullptr);

// The theme icon a box of `style` shows: "dialog-error", "dialog-warning",
// "dialog-question" or "dialog-information"; null for wxICON_NONE or a
// style that names no icon.
const char* MessageIconName(long style);

// The width a message box needs for its title: the text as title bars draw
// it and room for the title bar's buttons.
int MessageTitleWidth(const wxString& title);

} // namespace orvix
