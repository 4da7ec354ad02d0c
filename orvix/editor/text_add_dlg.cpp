/*
 * Runs a dialog in which board text is typed and styled in a rich text control, then rendered and
 * shown as a picture of the board. Values come in through Load, reach the controls in
 * TransferDataToWindow, and go back out through TransferDataFromWindow and then Store.
 * EditorDocument turns the control's contents into a RichTextDocument, which feeds the font
 * warning, the board text check, the RTF and the preview. Toolbar and editor follow each other:
 * toolbar events set members and apply them as a style, and caret moves put the caret's style back
 * on the toolbar. The font settings come from the profile when the dialog is filled and return to
 * it on destruction.
 */
#include "orvix/editor/text_add_dlg.h"

#include "orvix/controls/board_text_check.h"
#include "orvix/controls/colour_picker_button.h"
#include "orvix/controls/message_box/message_box.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/ui/item_dialog_environment.h"
#include "orvix/model/property_values.h"
#include "orvix/render/rich_text_reader.h"
#include "orvix/render/rtf_renderer.h"
#include "platform/font.h"
#include "platform/profile.h"
#include "platform/resources.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/wrapsizer.h>

namespace orvix {

// The position in this table ties a button to its character: button kSpecialCharFirstId + i shows
// and inserts entry i. Each entry is a single UTF-16 unit, so a plain cast gives the whole
// character; one that needs a surrogate pair would not fit here.
const std::array<char16_t, kSpecialCharCount> kSpecialChars = {
    0x20AC, 0xFF04, 0xFFE6, 0xFFE5, 0xFFE1, 0xFFE0, 0x2103, 0x2109, 0x03A9, 0x03C9, 0x03B1, 0x03B2,
    0x33A1, 0x33A5, 0x338F, 0x3389, 0x3391, 0x33C0, 0x2081, 0x2082, 0x2083, 0x2084, 0x00BC, 0x00BD,
    0x00B9, 0x00B2, 0x00B3, 0x2074, 0x00BE, 0x215B, 0x2460, 0x2461, 0x2462, 0x2463, 0x2464, 0x2465,
    0x2474, 0x2475, 0x2476, 0x2477, 0x2478, 0x2479, 0x25B6, 0x25B7, 0x25C0, 0x25C1, 0x25CB, 0x25CE,
    0x260E, 0x260F, 0x261C, 0x261E, 0x2660, 0x2664, 0x25C6, 0x25C7, 0x2665, 0x2661, 0x2663, 0x2667,
    0x2668, 0x2121, 0x2122, 0x2116, 0x203B, 0x2030,
};

namespace {

// ReadProfile and WriteProfile share this section and must use the same key names in it.
constexpr char kSection[] = "RichTextDlg";
constexpr int kMaxFontSize = 1000;  // points; a damaged profile value is clamped

wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }
std::string ToUtf8(const wxString& s) {
    const auto buf = s.utf8_str();
    return std::string(buf.data(), buf.length());
}
// Colours are held as integers with red in the lowest byte, so 255 is pure red, 0x00FF00 is green
// and 0xFFFF (red plus green) is yellow.
wxColour Colour(uint32_t cr) { return wxColour(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF); }
// The inverse of Colour; alpha is dropped, so the top byte of the result is zero.
uint32_t ColorRef(const wxColour& c) { return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16; }

// The editor marks a line break inside a paragraph with this character.
constexpr wxChar kLineBreak = 29;

} // namespace

// Creates the controls and binds their events. The controls get their real contents later, in
// TransferDataToWindow, from the members that Load has set and from the profile.
CTextAddDlg::CTextAddDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_TEXT_ADD) {
    // The field shows a Windows face name in the family the board draws it
    // in (the program does this at its start; a dialog may come first).
    AliasWindowsFacesForToolkit();
    SetWindowStyle(GetWindowStyle() | wxRESIZE_BORDER);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    BuildToolbar(left);
    // Faces the text names that no installed font has: the board draws
    // them in NanumGothic. A line kept in the layout while empty; names
    // that need more wrap onto more lines, so each reads whole.
    const int oneLine = GetTextExtent("Ag").y;
    m_fontWarning = new CMessageText(this, 1304, wxSize(-1, oneLine));
    m_fontWarning->SetForegroundColour(wxColour(0xC0, 0, 0));
    left->Add(m_fontWarning, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    m_editor = new wxRichTextCtrl(this, 100, wxEmptyString, wxDefaultPosition, wxSize(520, 180),
                                  wxRE_MULTILINE | wxWANTS_CHARS);
    left->Add(m_editor, 1, wxEXPAND | wxALL, 4);

    // Layout numbers of the renderer.
    auto* layout = new wxFlexGridSizer(4, 4, 6);
    // This order is shared with members[] in the text handler below and values[] in
    // TransferDataToWindow: top offset, line spacing, character width, minimum width, minimum
    // height. Change one and the other two must change with it. The label of a field has the
    // field's id plus 10000, so 1132 is labelled by string 11132.
    static const unsigned kLayoutIds[5] = {1132, 1133, 1134, 1135, 1136};
    for (int i = 0; i < 5; ++i) {
        m_layout[i] = NumberEdit(int(kLayoutIds[i]));
        m_layout[i]->SetMinSize(wxSize(70, -1));
        layout->Add(new wxStaticText(this, wxID_ANY, DlgText(kLayoutIds[i] + 10000)), 0, wxALIGN_CENTER_VERTICAL);
        layout->Add(m_layout[i], 0);
    }
    m_shadow = new CColourPickerButton(this, 1156, CColourPickerButton::Kind::Picker, wxSize(70, 24));
    layout->Add(new wxStaticText(this, wxID_ANY, DlgText(11156)), 0, wxALIGN_CENTER_VERTICAL);
    layout->Add(m_shadow, 0);
    left->Add(layout, 0, wxALL, 4);

    auto* back = new wxBoxSizer(wxHORIZONTAL);
    m_checkBackImage = new wxCheckBox(this, 1168, Utf8(LoadResString(61564)));
    m_fileButton = new wxButton(this, 7, DlgText(7));
    m_backImage = new wxStaticText(this, 1167, "", wxDefaultPosition, wxSize(220, -1), wxST_ELLIPSIZE_START);
    back->Add(m_checkBackImage, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    back->Add(m_fileButton, 0, wxRIGHT, 6);
    back->Add(m_backImage, 1, wxALIGN_CENTER_VERTICAL);
    left->Add(back, 0, wxEXPAND | wxALL, 4);

    auto* checks = new wxBoxSizer(wxHORIZONTAL);
    m_checkFit = new wxCheckBox(this, 1219, DlgText(1219));
    m_checkFit->Hide();  // kept and passed through, never shown
    m_checkGrid = new wxCheckBox(this, 1220, DlgText(1220));
    m_checkClearType = new wxCheckBox(this, 1221, "ClearType");
    checks->Add(m_checkGrid, 0, wxRIGHT, 12);
    checks->Add(m_checkClearType, 0);
    left->Add(checks, 0, wxALL, 4);
    top->Add(left, 1, wxEXPAND);

    // The special characters: they go in at the caret; the clipboard is the user's.
    auto* chars = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(11223));
    auto* grid = new wxGridSizer(11, 2, 2);
    for (int i = 0; i < kSpecialCharCount; ++i) {
        const wxString caption(wxUniChar(static_cast<unsigned>(kSpecialChars[size_t(i)])));
        // The id carries the index into kSpecialChars, which lets one handler serve the whole
        // grid.
        auto* b = new CThemedButton(this, kSpecialCharFirstId + i, caption, CIconButton::PushButton,
                                    wxDefaultPosition, wxSize(26, 24));
        b->SetTheme(&m_themeApi);
        b->SetTipText(wxEmptyString, true);
        m_charButtons.push_back(b);
        grid->Add(b, 0);
    }
    chars->Add(grid, 0, wxALL, 2);
    top->Add(chars, 0, wxALL, 4);
    m_body->Add(top, 1, wxEXPAND);

    m_preview = new wxPanel(this, 1050, wxDefaultPosition, wxSize(-1, 120));
    // PaintPreview draws through wxAutoBufferedPaintDC, which requires this background style; the
    // paint handler then fills the whole panel itself.
    m_preview->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_body->Add(m_preview, 0, wxEXPAND | wxALL, 6);

    // "미리보기" is the default button, so Enter previews; "입력" is OK.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* preview = new wxButton(this, 6, DlgText(6));
    auto* ok = new wxButton(this, wxID_OK, DlgText(1));
    auto* cancel = new wxButton(this, wxID_CANCEL, DlgText(2));
    buttons->Add(preview, 0, wxRIGHT, 8);
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(cancel);
    m_body->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    preview->SetDefault();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    // Fitting comes after the last control has been added, so that the smallest size of the dialog
    // takes in all of them.
    SetSizerAndFit(m_body);
    CentreOnParent();

    // What the board text cannot hold is said before the preview shows it
    // as '?'; the editor keeps the text to be changed.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // When the text is refused, Preview does not run and the picture made earlier stays in
        // place.
        if (AcceptBoardText(TypedText(EditorDocument()))) Preview();
    }, 6);
    // The last id of a bound range is inclusive, hence the minus one.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { InsertSpecialChar(e.GetId()); }, kSpecialCharFirstId,
         kSpecialCharFirstId + kSpecialCharCount - 1);
    m_checkGrid->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_bShowGrid = m_checkGrid->GetValue();
        Preview();
    });
    m_checkClearType->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        m_bClearType = m_checkClearType->GetValue();
        // Ticked means smoothing mode 1 and unticked means 2. A loaded mode such as 0 also shows
        // as unticked, and it stays 0 until the user clicks the box.
        m_nSmoothing = m_bClearType ? 1 : 2;
        Preview();
    });
    m_checkFit->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_bFitScreen = m_checkFit->GetValue(); });
    // The path and the button both depend on this box, so a click goes through the same routine
    // that the initial fill uses.
    m_checkBackImage->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateBackImage(); });
    m_fileButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // A refused path opens the chooser again at it.
        const std::string chosen = ChooseStorablePath(
            [&](const std::string& at) -> std::optional<std::string> {
                wxFileDialog dlg(this, Utf8(LoadResString(IDS_TITLE_OPEN_PICTURE)), wxEmptyString, Utf8(at),
                                 Utf8(LoadResString(IDS_FILTER_IMAGES)) + "|*.bmp;*.jpg;*.gif",
                                 wxFD_OPEN | wxFD_FILE_MUST_EXIST);
                // Cancelling ends the choice with no path at all, which is different from a path
                // that was picked and then refused.
                if (dlg.ShowModal() != wxID_OK) return std::nullopt;
                return ToUtf8(dlg.GetPath());
            },
            m_strBackImage);
        // With nothing chosen, the current path and its label stay as they were.
        if (chosen.empty()) return;
        m_strBackImage = chosen;
        m_backImage->SetLabel(Utf8(m_strBackImage));
    });
    for (int i = 0; i < 5; ++i)
        m_layout[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) {
            // Runs on each change of the text, so the members are up to date without a separate
            // step on OK. The field itself is not rewritten: typing 40000 stores 32767 while the
            // field still reads 40000.
            long v = 0;
            // ToLong may leave a partly parsed number in v when it fails, for instance 12 from
            // "12a", so v is set back to 0. An empty field or a lone minus sign also counts as 0.
            if (!m_layout[i]->GetValue().ToLong(&v)) v = 0;
            int* members[5] = {&m_nTopOffset, &m_nLineSpacing, &m_nCharWidthPercent, &m_nMinWidth, &m_nMinHeight};
            *members[i] = int(std::clamp<long>(v, -32767, 32767));
        });
    // One handler serves the four colour buttons and tells them apart by id. Text colour and
    // highlight are character settings and go through ApplyCharStyle; the background belongs to
    // the whole editor and is set on the control, from which it is read back when the text is
    // saved or previewed.
    Bind(EVT_PICKER_COLOR_CHOSEN, [this](wxCommandEvent& e) {
        const auto cr = static_cast<uint32_t>(e.GetExtraLong());
        if (e.GetId() == 1156) {
            m_shadow->SetColour(cr);
            // The member takes what the button reports after the change rather than the raw event
            // value.
            m_crShadow = m_shadow->GetColour();
        } else if (e.GetId() == m_textColour->GetId()) {
            m_textColour->SetColour(cr);
            m_crFontColor = cr;
            ApplyCharStyle();
        } else if (e.GetId() == m_highlight->GetId()) {
            m_highlight->SetColour(cr);
            m_crFontHighlight = cr;
            ApplyCharStyle();
        } else if (e.GetId() == m_background->GetId()) {
            m_background->SetColour(cr);
            m_crBackground = cr;
            m_editor->SetBackgroundColour(Colour(cr));
            m_editor->Refresh();
        }
    });
    m_preview->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintPreview(); });
    // The toolbar follows the text at the caret.
    m_editor->Bind(wxEVT_RICHTEXT_SELECTION_CHANGED, [this](wxRichTextEvent& e) {
        ShowCaretStyle();
        e.Skip();
    });
    m_editor->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
        ShowCaretStyle();
        e.Skip();
    });
    m_editor->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        // This handler runs before the control's own handling of the click, so the style is read
        // later, once the caret is in its new place.
        CallAfter([this] { ShowCaretStyle(); });
        e.Skip();
    });
}

// Shows the style of the character before the caret, as that is the one typing continues: with the
// caret at 5 position 4 is read, and at 0 position 0. Just the controls change here; members such
// as m_strFontName keep their values until a toolbar event sets them. The setters used send no
// change events, so following the caret does not apply a style to the text.
void CTextAddDlg::ShowCaretStyle() {
    wxRichTextAttr attr;
    if (!m_editor->GetStyle(std::max(0L, m_editor->GetInsertionPoint() - 1), attr)) return;
    if (attr.HasFontFaceName()) ShowFace(attr.GetFontFaceName());
    if (attr.HasFontPointSize()) m_size->ChangeValue(wxString::Format("%d", attr.GetFontSize()));
    // A missing weight, slant or underline attribute shows as off, whereas a missing face, size,
    // colour or alignment leaves its control as it was.
    m_bold->SetValue(attr.HasFontWeight() && attr.GetFontWeight() >= wxFONTWEIGHT_BOLD);
    m_italic->SetValue(attr.HasFontItalic() && attr.GetFontStyle() == wxFONTSTYLE_ITALIC);
    m_underline->SetValue(attr.HasFontUnderlined() && attr.GetFontUnderlined());
    if (attr.HasTextColour()) m_textColour->SetColour(ColorRef(attr.GetTextColour()));
    if (attr.HasAlignment()) {
        // The alignment code used throughout is 0 for left, 1 for right and 2 for centre, which is
        // also the order of the buttons in m_align.
        const int align = attr.GetAlignment() == wxTEXT_ALIGNMENT_RIGHT    ? 1
                          : attr.GetAlignment() == wxTEXT_ALIGNMENT_CENTRE ? 2
                                                                           : 0;
        for (int i = 0; i < 3; ++i) m_align[i]->SetValue(i == align);
    }
}

// WriteProfile reads the editor and the toolbar, so it has to run here, while they still exist;
// the base class destroys the child windows after this body.
CTextAddDlg::~CTextAddDlg() {
    // The font settings are remembered however the dialog ends.
    WriteProfile();
}

// Creates the character and alignment controls, adds them to the given sizer and binds them. The
// bar wraps, so a narrow dialog gets a second row rather than cut-off buttons.
void CTextAddDlg::BuildToolbar(wxSizer* into) {
    auto* bar = new wxWrapSizer(wxHORIZONTAL);
    // A face is picked from the list or typed (Enter applies it).
    m_face = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(150, -1), 0, nullptr,
                            wxTE_PROCESS_ENTER);
    // Every outline family installed here, as a font list offers them.
    const std::vector<std::string> families = InstalledOutlineFamilies();
    // The built-in list is used when no installed family was found, so the box does not come up
    // empty.
    if (families.empty())
        for (const char* f : kOfferedFontFamilies) m_face->Append(f);
    for (const std::string& f : families) m_face->Append(Utf8(f));
    // Wide enough for the longest name, each read from its start.
    int longest = 0;
    for (const wxString& f : m_face->GetStrings()) longest = std::max(longest, m_face->GetTextExtent(f).x);
    // The width is never below 150, and grows to whatever the longest listed name needs including
    // the drop-down button.
    m_face->SetMinSize(wxSize(std::max(150, m_face->GetSizeFromTextSize(longest).x), -1));
    m_size = new wxTextCtrl(this, wxID_ANY, "10", wxDefaultPosition, wxSize(44, -1), wxTE_PROCESS_ENTER);
    m_bold = new wxToggleButton(this, wxID_ANY, "B", wxDefaultPosition, wxSize(36, -1));
    m_italic = new wxToggleButton(this, wxID_ANY, "I", wxDefaultPosition, wxSize(36, -1));
    m_underline = new wxToggleButton(this, wxID_ANY, "U", wxDefaultPosition, wxSize(36, -1));
    static const char* const kAlign[3] = {"|<", ">|", "><"};
    m_textColour = new CColourPickerButton(this, 1301, CColourPickerButton::Kind::Picker, wxSize(60, 26));
    m_highlight = new CColourPickerButton(this, 1302, CColourPickerButton::Kind::Picker, wxSize(60, 26));
    m_background = new CColourPickerButton(this, 1303, CColourPickerButton::Kind::Picker, wxSize(60, 26));
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_face, m_size, m_bold, m_italic, m_underline})
        bar->Add(w, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 3);
    for (int i = 0; i < 3; ++i) {
        m_align[i] = new wxToggleButton(this, wxID_ANY, kAlign[i], wxDefaultPosition, wxSize(40, -1));
        bar->Add(m_align[i], 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 3);
        // The three toggles act as one choice because ApplyAlignment sets the state of each of
        // them after a click.
        m_align[i]->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) { ApplyAlignment(i); });
    }
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_textColour, m_highlight, m_background})
        bar->Add(w, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 3);
    into->Add(bar, 0, wxEXPAND | wxALL, 4);
    // Shared by the face, size and style controls: reads them all into the members, then applies
    // the whole set. It captures just the dialog pointer, so each Bind can hold its own copy.
    auto apply = [this](wxCommandEvent&) {
        m_strFontName = ToUtf8(m_face->GetValue());
        long size = 10;
        // A size that is not a number leaves m_nFontSize unchanged; otherwise it is held within 1
        // to kMaxFontSize, so 0 becomes 1 and 5000 becomes 1000.
        if (m_size->GetValue().ToLong(&size)) m_nFontSize = int(std::clamp<long>(size, 1, kMaxFontSize));
        m_bBold = m_bold->GetValue(), m_bItalic = m_italic->GetValue(), m_bUnderline = m_underline->GetValue();
        ApplyCharStyle();
        UpdateFontWarning(EditorDocument());
    };
    m_face->Bind(wxEVT_COMBOBOX, apply);
    // Typing the start of a name picks the first face of the list that
    // begins so, the rest of its name selected, so that more letters narrow
    // it and Backspace takes the completion back.
    m_face->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        e.Skip();
        const wxString typed = m_face->GetValue();
        // Completion is tried just when the text got longer. Otherwise Backspace, which removes
        // the selected rest of a name, would bring it straight back.
        const bool grew = typed.length() > m_faceTyped.length();
        m_faceTyped = typed;
        // After the toolkit has placed the caret behind the typed letter.
        if (grew) CallAfter([this] { CompleteFace(); });
    });
    m_face->Bind(wxEVT_TEXT_ENTER, apply);
    m_size->Bind(wxEVT_TEXT_ENTER, apply);
    // A size typed without Enter is taken when the field loses the focus. The empty command event
    // is there to fit the signature of apply.
    m_size->Bind(wxEVT_KILL_FOCUS, [apply](wxFocusEvent& e) {
        wxCommandEvent c;
        apply(c);
        e.Skip();
    });
    for (wxToggleButton* t : {m_bold, m_italic, m_underline}) t->Bind(wxEVT_TOGGLEBUTTON, apply);
}

// Puts a face in the box without sending a text event. m_faceTyped is set along with it, so that
// the next keystroke is compared with the name now shown, and the caret goes to the start so a
// long name is read from its beginning.
void CTextAddDlg::ShowFace(const wxString& face) {
    m_face->ChangeValue(face);
    m_faceTyped = face;
    m_face->SetInsertionPoint(0);
}

// Completes a partly typed face name. With "na" typed and NanumGothic in the list, the box becomes
// "NanumGothic" with everything after the second letter selected. m_faceTyped stays at "na" on
// purpose: the next "n" replaces the selection and gives "Nan", three letters against two, so it
// counts as growth and completion runs again. With the full name stored there, it would look like
// a deletion.
void CTextAddDlg::CompleteFace() {
    const wxString typed = m_face->GetValue();
    long from = 0, to = 0;
    // This call was deferred, so the text or the selection may have changed since the key was
    // pressed; the test below then drops the completion.
    m_face->GetSelection(&from, &to);
    // Only a name typed up to the caret at its end, and not yet completed.
    if (typed != m_faceTyped || typed.empty() || from != to || m_face->GetInsertionPoint() != long(typed.length()))
        return;
    const wxString lower = typed.Lower();
    for (const wxString& face : m_face->GetStrings()) {
        // Case is ignored, and the first match in list order wins. The typed letters take on the
        // capitals of the listed name.
        if (!face.Lower().StartsWith(lower)) continue;
        m_face->ChangeValue(face);
        m_face->SetSelection(long(typed.length()), -1);
        return;
    }
}

// Applies the toolbar's character settings to the selection and to what is
// typed next.
void CTextAddDlg::ApplyCharStyle() {
    // The style carries every character setting, so the selection takes on all of them, not just
    // the one that was changed.
    wxRichTextAttr attr;
    attr.SetFontFaceName(Utf8(m_strFontName));
    attr.SetFontSize(m_nFontSize);
    attr.SetTextColour(Colour(m_crFontColor));
    attr.SetBackgroundColour(Colour(m_crFontHighlight));
    attr.SetFontWeight(m_bBold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    attr.SetFontStyle(m_bItalic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    attr.SetFontUnderlined(m_bUnderline != 0);
    if (m_editor->HasSelection()) m_editor->SetStyle(m_editor->GetSelectionRange(), attr);
    // An empty editor takes the settings as its basic style too: moving the
    // caret resets the typing style to the style at the caret, which in an
    // empty editor is the basic one (else the control's black text).
    if (m_editor->GetLastPosition() <= 0) m_editor->SetBasicStyle(attr);
    m_editor->SetDefaultStyle(attr);
    // The focus returns to the text, so that typing can go on after a toolbar click.
    m_editor->SetFocus();
}

void CTextAddDlg::ApplyAlignment(int align) {
    m_nAlign = std::clamp(align, 0, 2);
    // Clicking a button that is already pressed would release it; setting all three here presses
    // it again and releases the others.
    for (int i = 0; i < 3; ++i) m_align[i]->SetValue(i == m_nAlign);
    wxRichTextAttr attr;
    attr.SetAlignment(m_nAlign == 1 ? wxTEXT_ALIGNMENT_RIGHT : m_nAlign == 2 ? wxTEXT_ALIGNMENT_CENTRE
                                                                             : wxTEXT_ALIGNMENT_LEFT);
    const long pos = m_editor->GetInsertionPoint();
    // Without a selection the range is just the caret position, which is enough: with the
    // paragraphs-only flag the style goes to the paragraph that holds it.
    wxRichTextRange range = m_editor->HasSelection() ? m_editor->GetSelectionRange() : wxRichTextRange(pos, pos);
    m_editor->SetStyleEx(range, attr, wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY | wxRICHTEXT_SETSTYLE_WITH_UNDO);
}

// These getters report the toolbar buttons, not the text. They agree with the text as far as
// ShowCaretStyle has last brought the buttons in line with the caret.
bool CTextAddDlg::RichEditIsBold() const { return m_bold->GetValue(); }
bool CTextAddDlg::RichEditIsItalic() const { return m_italic->GetValue(); }
bool CTextAddDlg::RichEditIsUnderline() const { return m_underline->GetValue(); }
int CTextAddDlg::RichEditGetAlignment() const {
    if (m_align[0]->GetValue()) return 0;
    if (m_align[1]->GetValue()) return 1;
    if (m_align[2]->GetValue()) return 2;
    // With no button pressed, the alignment counts as left.
    return 0;
}

// Loads the font settings, forcing each number into its valid range. A size below 1 becomes 10 and
// one above the limit becomes the limit; colours are cut to 24 bits, so a stored -1 reads as
// white, 0xFFFFFF.
void CTextAddDlg::ReadProfile() {
    IProfile& p = Profile();
    std::string fallback = LoadResString(61533);
    // A last resort for when the resource string is empty, so that the default face has a name.
    if (fallback.empty()) fallback = "MS Sans Serif";
    m_strFontName = p.GetString(kSection, "Font", fallback);
    const int size = p.GetInt(kSection, "FontSize", 10);
    m_nFontSize = size < 1 ? 10 : std::min(size, kMaxFontSize);
    // With nothing stored, the text is yellow (0xFFFF) on a black highlight and a black
    // background.
    m_crFontColor = uint32_t(p.GetInt(kSection, "FontColor", 0xFFFF)) & 0xFFFFFF;
    m_crFontHighlight = uint32_t(p.GetInt(kSection, "FontHighlight", 0)) & 0xFFFFFF;
    m_crBackground = uint32_t(p.GetInt(kSection, "Background", 0)) & 0xFFFFFF;
    m_bBold = p.GetInt(kSection, "Bold", 0) != 0;
    m_bItalic = p.GetInt(kSection, "Italic", 0) != 0;
    m_bUnderline = p.GetInt(kSection, "Underline", 0) != 0;
    m_nAlign = std::clamp(p.GetInt(kSection, "Align", 0), 0, 2);
}

void CTextAddDlg::WriteProfile() {
    // The flag makes a second call do nothing, so the first one decides what is stored.
    if (m_bProfileWritten) return;
    m_bProfileWritten = true;
    // The current selection's settings, as the toolbar shows them.
    wxRichTextAttr attr;
    // The same position rule as in ShowCaretStyle: the character before the caret, or position 0
    // at the start.
    const long pos = std::max(0L, m_editor->GetInsertionPoint() - 1);
    m_editor->GetStyle(pos, attr);
    IProfile& p = Profile();
    // What the text at the caret does not specify, here and in the lines below, is taken from the
    // member instead. An empty face name also falls back to m_strFontName.
    const std::string face = attr.HasFontFaceName() ? ToUtf8(attr.GetFontFaceName()) : m_strFontName;
    p.WriteString(kSection, "Font", face.empty() ? m_strFontName : face);
    p.WriteInt(kSection, "FontSize", attr.HasFontPointSize() ? attr.GetFontSize() : m_nFontSize);
    p.WriteInt(kSection, "FontColor", int(attr.HasTextColour() ? ColorRef(attr.GetTextColour()) : m_crFontColor));
    p.WriteInt(kSection, "FontHighlight",
               int(attr.HasBackgroundColour() ? ColorRef(attr.GetBackgroundColour()) : m_crFontHighlight));
    p.WriteInt(kSection, "Background", int(ColorRef(m_editor->GetBackgroundColour())));
    p.WriteInt(kSection, "Bold", RichEditIsBold());
    p.WriteInt(kSection, "Italic", RichEditIsItalic());
    p.WriteInt(kSection, "Underline", RichEditIsUnderline());
    p.WriteInt(kSection, "Align", RichEditGetAlignment());
    p.Flush();
}

// Fills members and touches no control; TransferDataToWindow shows them later. A missing key takes
// the default given beside it. The board, module, image format and LED values serve the preview
// and are not handed back by Store, and the background colour is read from the profile rather than
// from here.
void CTextAddDlg::Load(const DialogValues& v) {
    m_strRtf = v.String("m_strRtf");
    m_nMinWidth = v.Int("m_nMinWidth", 0);
    m_nMinHeight = v.Int("m_nMinHeight", 0);
    m_nCharWidthPercent = v.Int("m_nCharWidthPercent", 0);
    m_nTopOffset = v.Int("m_nTopOffset", 0);
    m_nLineSpacing = v.Int("m_nLineSpacing", 0);
    m_crShadow = uint32_t(v.Int("m_crShadow", 255));
    m_nSmoothing = v.Int("m_nSmoothing", 0);
    m_bFitScreen = v.Int("m_bFitScreen", 0);
    m_strBackImage = v.String("m_strBackImage");
    m_nBoardWidth = v.Int("m_nBoardWidth", 0);
    m_nBoardHeight = v.Int("m_nBoardHeight", 0);
    m_nModuleWidth = v.Int("m_nModuleWidth", 0);
    m_nModuleHeight = v.Int("m_nModuleHeight", 0);
    m_nImageFormat = v.Int("m_nImageFormat", 2);
    m_crFirstLed = uint32_t(v.Int("m_crFirstLed", 255));
    m_crSecondLed = uint32_t(v.Int("m_crSecondLed", 0x00FF00));
}

// Copies members out and does not look at the controls, so TransferDataFromWindow has to run first
// to bring the RTF, the background and the image flag up to date. The keys match those of Load
// where a value travels both ways.
void CTextAddDlg::Store(DialogValues& v) const {
    v.strings["m_strRtf"] = m_strRtf;
    v.ints["m_crBackground"] = int(m_crBackground);
    v.ints["m_nMinWidth"] = m_nMinWidth;
    v.ints["m_nMinHeight"] = m_nMinHeight;
    v.ints["m_nCharWidthPercent"] = m_nCharWidthPercent;
    v.ints["m_nTopOffset"] = m_nTopOffset;
    v.ints["m_nLineSpacing"] = m_nLineSpacing;
    v.ints["m_crShadow"] = int(m_crShadow);
    v.ints["m_nSmoothing"] = m_nSmoothing;
    v.ints["m_bFitScreen"] = m_bFitScreen;
    v.ints["m_bBackImage"] = m_bBackImage;
    v.strings["m_strBackImage"] = m_strBackImage;
}

bool CTextAddDlg::TransferDataToWindow() {
    // This comes first because the toolbar, the background and the initial typing style below are
    // all set from the members it fills.
    ReadProfile();
    const int values[5] = {m_nTopOffset, m_nLineSpacing, m_nCharWidthPercent, m_nMinWidth, m_nMinHeight};
    // ChangeValue sends no text event, so showing the numbers does not run the handler that writes
    // them back to the members.
    for (int i = 0; i < 5; ++i) m_layout[i]->ChangeValue(wxString::Format("%d", values[i]));
    ShowFace(Utf8(m_strFontName));
    m_size->ChangeValue(wxString::Format("%d", m_nFontSize));
    m_bold->SetValue(m_bBold), m_italic->SetValue(m_bItalic), m_underline->SetValue(m_bUnderline);
    m_textColour->SetColour(m_crFontColor);
    m_highlight->SetColour(m_crFontHighlight);
    m_background->SetColour(m_crBackground);
    m_editor->SetBackgroundColour(Colour(m_crBackground));
    // The editor gets the profile's style before any text is loaded, while it is still empty, so
    // that ApplyCharStyle also makes it the basic style.
    ApplyCharStyle();
    ApplyAlignment(m_nAlign);
    // The given text keeps its own formatting.
    if (!m_strRtf.empty()) LoadEditor(m_strRtf);
    // The box must be set before UpdateBackImage below, which clears the path when it finds the
    // box unticked. A loaded path would be lost if the two were swapped.
    m_checkBackImage->SetValue(!m_strBackImage.empty());
    m_shadow->SetColour(m_crShadow);
    m_bClearType = m_nSmoothing == 1;
    m_checkClearType->SetValue(m_bClearType);
    m_checkGrid->SetValue(m_bShowGrid);
    m_checkFit->SetValue(m_bFitScreen);
    UpdateBackImage();
    m_editor->SetFocus();
    m_editor->SetInsertionPointEnd();
    if (m_strRtf.empty()) {
        // The caret move took the (empty) style at the caret as the typing
        // style: the first key types in the chosen settings.
        ApplyCharStyle();
    } else {
        // The caret is at the end, so the toolbar takes the style of the last character.
        ShowCaretStyle();
        // A text opened for editing shows its board picture at once.
        CallAfter([this] { Preview(); });
    }
    return true;
}

// Joins the text of all runs for the character check. Nothing is put between paragraphs, so the
// result is not meant for display or for finding positions.
std::string CTextAddDlg::TypedText(const RichTextDocument& doc) {
    std::string text;
    for (const RichTextParagraph& para : doc.paragraphs)
        for (const RichTextRun& run : para.runs) text += run.text;
    return text;
}

bool CTextAddDlg::TransferDataFromWindow() {
    // A text the board cannot hold stays in the dialog to be changed.
    if (!AcceptBoardText(TypedText(EditorDocument()))) return false;
    m_strRtf = EditorRtf();
    m_crBackground = ColorRef(m_editor->GetBackgroundColour());
    m_bBackImage = m_checkBackImage->GetValue();
    return true;
}

// Unticking the box forgets the path as well, so ticking it again starts with no file until one is
// chosen.
void CTextAddDlg::UpdateBackImage() {
    m_bBackImage = m_checkBackImage->GetValue();
    if (!m_bBackImage) m_strBackImage.clear();
    m_fileButton->Enable(m_bBackImage != 0);
    m_backImage->SetLabel(Utf8(m_strBackImage));
}

// Replaces the contents of the editor with the given RTF, paragraph by paragraph and run by run.
// EditorDocument does the reverse.
void CTextAddDlg::LoadEditor(const std::string& rtf) {
    const RichTextDocument doc = ReadRichText(rtf, m_crFontColor);
    m_editor->Clear();
    for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
        const RichTextParagraph& para = doc.paragraphs[p];
        // The break goes between paragraphs, not after each, so the text does not gain an empty
        // paragraph at the end.
        if (p > 0) m_editor->Newline();
        // Taken after the new line, so that the alignment set at the end of the loop covers this
        // paragraph and not the one before.
        const long start = m_editor->GetLastPosition();
        for (const RichTextRun& run : para.runs) {
            wxRichTextAttr attr;
            if (!run.faceName.empty()) attr.SetFontFaceName(Utf8(run.faceName));
            // Sizes in a run are half points: 20 gives 10 points, and an odd 21 is rounded down to
            // 10 too. A size of 0 or 1 is raised to 1 point.
            attr.SetFontSize(std::clamp(run.halfPoints / 2, 1, kMaxFontSize));
            attr.SetTextColour(Colour(run.colour));
            if (run.hasHighlight) attr.SetBackgroundColour(Colour(run.highlight));
            attr.SetFontWeight(run.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
            attr.SetFontStyle(run.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
            attr.SetFontUnderlined(run.underline);
            // Each style is ended right after its text, so one run's attributes do not pass to the
            // next.
            m_editor->BeginStyle(attr);
            m_editor->WriteText(Utf8(run.text));
            m_editor->EndStyle();
        }
        wxRichTextAttr align;
        align.SetAlignment(para.alignment == 1   ? wxTEXT_ALIGNMENT_RIGHT
                           : para.alignment == 2 ? wxTEXT_ALIGNMENT_CENTRE
                                                 : wxTEXT_ALIGNMENT_LEFT);
        // An empty paragraph gives a range of a single position, which still marks the paragraph
        // to align.
        m_editor->SetStyleEx(wxRichTextRange(start, std::max(start, m_editor->GetLastPosition())), align,
                             wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
    }
}

// Walks the paragraphs of the buffer and the plain text pieces in them. Other kinds of object,
// such as pictures, are skipped. A paragraph without text is still added, so blank lines are kept.
RichTextDocument CTextAddDlg::EditorDocument() const {
    RichTextDocument doc;
    wxRichTextBuffer& buffer = m_editor->GetBuffer();
    for (wxRichTextObjectList::compatibility_iterator n = buffer.GetChildren().GetFirst(); n; n = n->GetNext()) {
        auto* para = wxDynamicCast(n->GetData(), wxRichTextParagraph);
        if (!para) continue;
        RichTextParagraph out;
        const wxRichTextAttr paraAttr = para->GetCombinedAttributes();
        out.alignment = paraAttr.GetAlignment() == wxTEXT_ALIGNMENT_RIGHT    ? 1
                        : paraAttr.GetAlignment() == wxTEXT_ALIGNMENT_CENTRE ? 2
                                                                             : 0;
        for (wxRichTextObjectList::compatibility_iterator c = para->GetChildren().GetFirst(); c; c = c->GetNext()) {
            auto* text = wxDynamicCast(c->GetData(), wxRichTextPlainText);
            if (!text) continue;
            // A piece of text may hold just the attributes in which it differs, so they are merged
            // with those it inherits before they are read.
            const wxRichTextAttr a = para->GetCombinedAttributes(text->GetAttributes());
            RichTextRun run;
            wxString t = text->GetText();
            t.Replace(wxString(kLineBreak), "\n");
            run.text = ToUtf8(t);
            // An attribute that is still unset after the merge falls back to the member with the
            // current toolbar setting, here and for the size and colour below.
            run.faceName = a.HasFontFaceName() ? ToUtf8(a.GetFontFaceName()) : m_strFontName;
            // Points become half points, so 10 is stored as 20, the unit LoadEditor divides by
            // two.
            run.halfPoints = (a.HasFontPointSize() ? a.GetFontSize() : m_nFontSize) * 2;
            run.colour = a.HasTextColour() ? ColorRef(a.GetTextColour()) : m_crFontColor;
            run.hasHighlight = a.HasBackgroundColour();
            run.highlight = run.hasHighlight ? ColorRef(a.GetBackgroundColour()) : 0;
            run.bold = a.HasFontWeight() && a.GetFontWeight() >= wxFONTWEIGHT_BOLD;
            run.italic = a.HasFontItalic() && a.GetFontStyle() == wxFONTSTYLE_ITALIC;
            run.underline = a.HasFontUnderlined() && a.GetFontUnderlined();
            out.runs.push_back(std::move(run));
        }
        doc.paragraphs.push_back(std::move(out));
    }
    return doc;
}

std::string CTextAddDlg::EditorRtf() const { return WriteRtf(EditorDocument()); }

void CTextAddDlg::InsertSpecialChar(int buttonId) {
    const int i = buttonId - kSpecialCharFirstId;
    // An id outside the table is ignored rather than used as an index.
    if (i < 0 || i >= kSpecialCharCount) return;
    m_editor->WriteText(wxString(wxUniChar(unsigned(kSpecialChars[size_t(i)]))));
    // The click moved the focus to the button; it goes back so that typing continues after the
    // inserted character.
    m_editor->SetFocus();
}

// True when the focus is in the editor or the face box, where Enter has its own use: a new line,
// or applying the typed name. Elsewhere the base class decides. The walk goes up through the
// parents because the focus may be on an inner window of a control, and it stops at the dialog.
bool CTextAddDlg::KeepsEnter(wxWindow* focus) const {
    for (wxWindow* w = focus; w && w != this; w = w->GetParent())
        if (w == m_editor || w == m_face) return true;
    return CPropertyDialog::KeepsEnter(focus);
}

void CTextAddDlg::UpdateFontWarning(const RichTextDocument& doc) {
    std::vector<std::string> missing;
    // Keeps each missing face once, in the order in which it is first met, however many runs use
    // it.
    auto note = [&missing](const std::string& face) {
        if (FontFaceMissing(face) && std::find(missing.begin(), missing.end(), face) == missing.end())
            missing.push_back(face);
    };
    for (const RichTextParagraph& para : doc.paragraphs)
        for (const RichTextRun& run : para.runs) note(run.faceName);
    note(m_strFontName);  // what is typed next
    wxString text;
    if (!missing.empty()) {
        text = DlgText(1304);
        // Two missing faces A and B are added to the message as "A", "B", each in quotes. With
        // none missing the text stays empty, which clears an earlier warning.
        for (size_t i = 0; i < missing.size(); ++i) text += (i ? ", \"" : " \"") + Utf8(missing[i]) + "\"";
    }
    // The label is compared with the text as KeepKoreanWordsWhole shapes it, and the message is
    // set just when the two differ, so an unchanged list causes no new layout.
    if (m_fontWarning->GetLabelText() != KeepKoreanWordsWhole(text)) m_fontWarning->SetMessage(text);
}

// Renders the current text to a board picture and paints it. The warning and the RTF are both made
// from one reading of the editor, so they describe the same text. It also updates m_strRtf and
// m_crBackground, as TransferDataFromWindow does.
void CTextAddDlg::Preview() {
    const RichTextDocument doc = EditorDocument();
    UpdateFontWarning(doc);
    m_strRtf = WriteRtf(doc);
    m_crBackground = ColorRef(m_editor->GetBackgroundColour());
    // Cleared before rendering, so if that fails the panel turns black instead of showing a
    // picture of older text.
    m_previewCanvas.clear();
    CRtfRenderer renderer;
    renderer.Load(m_strRtf);
    renderer.SetMinWidth(m_nMinWidth);
    renderer.SetMinHeight(m_nMinHeight);
    renderer.SetTopOffset(m_nTopOffset);
    renderer.SetLineSpacing(m_nLineSpacing);
    renderer.SetCharWidthPercent(m_nCharWidthPercent);
    renderer.SetBackColor(m_crBackground);
    renderer.SetShadowColor(m_crShadow);
    renderer.SetSmoothingMode(m_nSmoothing);
    // Zero from Render means success. The size is tested as well, so that an empty picture is not
    // passed on.
    if (renderer.Render() == 0 && renderer.m_nWidth >= 1 && renderer.m_nHeight >= 1) {
        BoardPreviewInput in;
        // This points into the renderer's own buffer, so the picture has to be composed inside
        // this block, while the renderer still exists and has not rendered again.
        in.bits = renderer.m_pBits.data();
        in.rowBytes = renderer.m_nRowBytes;
        in.width = renderer.m_nWidth, in.height = renderer.m_nHeight;
        in.boardWidth = m_nBoardWidth, in.boardHeight = m_nBoardHeight;
        in.moduleWidth = m_nModuleWidth, in.moduleHeight = m_nModuleHeight;
        in.imageFormat = m_nImageFormat;
        in.firstLed = m_crFirstLed, in.secondLed = m_crSecondLed;
        in.showGrid = m_bShowGrid != 0;
        m_previewCanvas = ComposeBoardPreview(in);
    }
    m_preview->Refresh();
    // Paints at once instead of waiting for the next paint event.
    m_preview->Update();
}

// Draws the stored canvas without rendering again, so resizing or uncovering the dialog just
// rescales it.
void CTextAddDlg::PaintPreview() {
    wxAutoBufferedPaintDC dc(m_preview);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxSize area = m_preview->GetClientSize();
    // The margin is taken off on both sides of the area and passed on as well, which leaves room
    // for the frame around the picture.
    m_previewRect = PlacePreview(area.x - 2 * m_nMargin, area.y - 2 * m_nMargin, m_nBoardWidth, m_nBoardHeight,
                                 m_nMargin);
    // Before the first preview, after a failed one, or in a panel too small for the margins, just
    // the black background is drawn.
    if (m_previewCanvas.empty() || m_previewRect.width < 1 || m_previewRect.height < 1) return;
    // The last argument tells wxImage that it does not own the pixels, so it will not free the
    // vector's memory. The canvas must hold three bytes for each dot of the board, and must not
    // change while the image is in use.
    wxImage image(m_nBoardWidth, m_nBoardHeight, m_previewCanvas.data(), true);
    // Nearest-neighbour scaling keeps the dots sharp; smoothing would blend neighbouring dots and
    // the grid.
    const wxBitmap scaled(image.Scale(m_previewRect.width, m_previewRect.height, wxIMAGE_QUALITY_NEAREST));
    const int pen = m_nMargin;
    dc.SetPen(wxPen(wxColour(0x80, 0x80, 0x80), pen));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The pen is centred on the outline, so the rectangle is moved out by half its width and one
    // pixel more. With a margin of 4 and a picture 100 wide at x 10, it starts at 7 and is 105
    // wide, so its outline runs from 7 to 111 around a picture covering 10 to 109.
    dc.DrawRectangle(m_previewRect.x - pen / 2 - 1, m_previewRect.y - pen / 2 - 1, m_previewRect.width + pen + 1,
                     m_previewRect.height + pen + 1);
    dc.DrawBitmap(scaled, m_previewRect.x, m_previewRect.y);
}

// Ties the dialog id to this class, so the runner can open the dialog by its id; that needs this
// call to have been made first.
void RegisterTextAddDialog() {
    CWxDialogRunner::Register(IDD_TEXT_ADD, RunPropertyDialog<CTextAddDlg>);
}

} // namespace orvix
