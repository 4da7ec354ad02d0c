// A dialog's message area that shows its message whole, whatever its
// length and language: the lines wrap at the area's width (between words,
// and inside a word or a run of kanji or Hangul that is wider than the
// area), and the area is as tall as the wrapped lines are in the font it
// draws with, a CJK face's taller lines included. A message that needs more
// than the area has grows the area and its dialog; the dialog never
// shrinks while it is open.
#pragma once

#include <wx/stattext.h>

class wxDialog;

namespace orvix {

class CMessageText : public wxStaticText {
public:
    // `size`: the width the lines wrap at and the least height.
    CMessageText(wxWindow* parent, int id, const wxSize& size, long style = 0);

    // Shows `text` (no mnemonics) and grows the area to it.
    void SetMessage(const wxString& text);
    // The height the current text needs when its lines wrap at `width`, as
    // the toolkit lays it out in this control's font.
    int HeightForWidth(int width) const;

protected:
    // The width the lines wrap at and the height they need there: what a
    // sizer and a fit check must give the text.
    wxSize DoGetBestSize() const override;

private:
    int WrapWidth() const;
    int m_nLeastHeight;
};

} // namespace orvix
