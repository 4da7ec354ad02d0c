/*
 * Builds the wxWidgets dialogs that edit an item's effect, clock, external-information, D-day and
 * accident-free settings, and registers each under its resource id. Load copies the opener's
 * values into members, TransferDataToWindow brings them into range and fills the controls, and
 * Store writes the members back. Between those steps the event handlers keep the members current,
 * so the sample panels paint from members rather than from controls. Some controls are read again,
 * or only, in TransferDataFromWindow, so that step must come before Store. The dialogs with a
 * digit sample share PaintDigits, and the effect dialog leaves its choice rules to m_choice.
 */
#include "orvix/editor/item_dialogs.h"

#include "orvix/controls/colour_picker_button.h"
#include "orvix/controls/control_art.h"
#include "orvix/controls/date_field.h"
#include "orvix/controls/image_slider.h"
#include "orvix/editor/editor_form.h"
#include "orvix/model/depart_columns.h"
#include "orvix/model/property_values.h"
#include "orvix/render/effect_catalogue.h"
#include "orvix/render/item_rendering.h"
#include "orvix/render/ui/effect_lists.h"
#include "orvix/render/ui/effect_preview.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/dcbuffer.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {

// The length is passed, so an embedded NUL does not cut the text. Bytes that are not valid UTF-8
// give an empty wxString.
wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// Added to a control's id to get the resource id of its caption where the caption is looked up
// directly: 1115 becomes 11115.
constexpr unsigned kLabelOffset = 10000;
// Shared by the digit samples and read at each paint, so a new folder shows from the next repaint
// on.
std::string g_digitFontDir = "font/";

// The mask keeps the index within 0..7 for any int: 9 reads entry 1 and -1 reads entry 7.
uint32_t ColourOfIndex(int index) { return kPickerColours[index & 7]; }

// Rows keep the order of `entries`, and the dialogs store the row number as the value. Reordering
// a list therefore changes what saved numbers mean. The parent window owns the control.
wxChoice* ChoiceOf(wxWindow* parent, int id, const std::vector<std::string>& entries) {
    auto* c = new wxChoice(parent, id);
    for (const auto& e : entries) c->Append(Utf8(e));
    return c;
}

std::vector<std::string> DigitSizeEntries() { return {std::begin(kDigitSizeNames), std::end(kDigitSizeNames)}; }

// wxDateTime counts months from 0 while the yymmdd helpers count from 1, hence the + 1 here and
// the - 1 in DateOf.
int TodayYymmdd() {
    const wxDateTime now = wxDateTime::Today();
    return ToYymmdd(now.GetYear(), now.GetMonth() + 1, now.GetDay());
}

// Turns a stored date into one the date control can show. Parts that form no real date, such as
// month 2 with day 30, give today instead.
wxDateTime DateOf(int yymmdd) {
    int y, m, d;
    FromYymmdd(yymmdd, y, m, d);
    // The month is tested first because GetNumberOfDays needs a valid Month; month 0 would
    // otherwise be passed on as -1.
    if (m < 1 || m > 12 || d < 1 || d > wxDateTime::GetNumberOfDays(wxDateTime::Month(m - 1), y))
        return wxDateTime::Today();
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d), wxDateTime::Month(m - 1), y);
}

// Picker rows: the picker notifies with its own id; the dialog stores the
// colour and keeps the button showing it.
void BindPicker(wxWindow* dlg, CColourPickerButton* picker, std::function<void(uint32_t)> chosen) {
    // The lambda outlives this call, so it holds `picker` and `chosen` by value. The binding names
    // no id, which is why the handler compares ids itself.
    dlg->Bind(EVT_PICKER_COLOR_CHOSEN, [picker, chosen](wxCommandEvent& e) {
        if (e.GetId() != picker->GetId()) return;
        picker->SetColour(static_cast<uint32_t>(e.GetExtraLong()));
        chosen(picker->GetColour());
    });
}

} // namespace

void SetDigitFontFolder(const std::string& folder) { g_digitFontDir = folder; }

// ---- effect edit ------------------------------------------------------------

namespace {
// Adapts the effect list to the callbacks EffectChoice works with. The lambdas keep the raw `list`
// pointer, so the lookup must not be used after that window is gone.
EffectLookup CatalogueLookup(const CEffectItemList* list) {
    EffectLookup l;
    l.findGroup = [list](int n) { return list->FindEffectGroup(n); };
    l.findIndex = [list](int n) { return list->FindEffectIndex(n); };
    // A negative number means that no effect was given, so it is refused before the catalogue is
    // searched.
    l.known = [](int n) { return n >= 0 && FindEffectEntry(n) != nullptr; };
    l.number = [list](int g, int i) { return list->GetEffectNumber(g, i); };
    l.frames = [list](int g, int i) { return list->GetEffectFrames(g, i); };
    l.delay = [list](int g, int i) { return list->GetEffectDelay(g, i); };
    return l;
}
} // namespace

// m_choice starts with an empty lookup because the real one needs m_effects, which is only created
// in the body.
CEffectEditDlg::CEffectEditDlg(wxWindow* parent)
    : CPropertyDialog(parent, IDD_EFFECT_EDIT), m_choice(EffectLookup{}) {
    m_groups = new CEffectGroupList(this, 1017, wxDefaultPosition, wxSize(170, 260));
    m_effects = new CEffectItemList(this, 1011, wxDefaultPosition, wxSize(200, 260));
    // Replaces the whole object, including its effect, frames and delay. This has to happen before
    // Load, or the loaded values would be lost.
    m_choice = EffectChoice(CatalogueLookup(m_effects));
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    lists->Add(m_groups, 0, wxEXPAND | wxRIGHT, 6);
    lists->Add(m_effects, 1, wxEXPAND);
    m_body->Add(lists, 1, wxEXPAND | wxALL, 6);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(1028));
    // The controls in the box are children of the static box, not of the dialog. Their command
    // events still travel up the parents, so the Bind calls on the dialog below receive them.
    wxWindow* sb = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    m_sliderFrames = new CImageSlider(sb, 1035);
    m_sliderDelay = new CImageSlider(sb, 1036);
    for (CImageSlider* s : {m_sliderFrames, m_sliderDelay}) {
        s->SetChannelBitmaps(SliderChannelBitmap(false), SliderChannelBitmap(true));
        s->SetThumbBitmaps(SliderThumbBitmap(false), SliderThumbBitmap(true));
        s->SetFocusRectShown(false);
        s->SetMargins(2, 3, 2, 0);
    }
    m_sliderFrames->SetRange(kEffectFramesMin, kEffectFramesMax);
    m_sliderDelay->SetRange(kEffectDelayMin, kEffectDelayMax);
    m_lblFrames = new wxStaticText(sb, 1014, "", wxDefaultPosition, wxSize(70, -1));
    m_lblDelay = new wxStaticText(sb, 1015, "", wxDefaultPosition, wxSize(70, -1));
    m_lblTotal = new wxStaticText(sb, 1016, "", wxDefaultPosition, wxSize(70, -1));
    grid->Add(new wxStaticText(sb, 1029, DlgText(1029)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_sliderFrames, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_lblFrames, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(sb, 1030, DlgText(1030)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_sliderDelay, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_lblDelay, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(sb, 1031, DlgText(1031)), 0, wxALIGN_CENTER_VERTICAL);
    // The total has no slider, so the button added next takes the third cell of this row and keeps
    // the three columns aligned.
    grid->Add(m_lblTotal, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxButton(sb, 1010, DlgText(1010)), 0);
    box->Add(grid, 0, wxALL, 4);
    m_preview = new CEffectPreview(sb, 1026, wxDefaultPosition, wxSize(100, 36));
    box->Add(m_preview, 0, wxALL, 4);
    m_body->Add(box, 0, wxEXPAND | wxALL, 6);
    Finish();

    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnGroupSelected(int(e.GetIndex())); }, 1017);
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { OnEffectSelected(int(e.GetIndex())); }, 1011);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefault(); }, 1010);
    // Both slider events are bound without an id, and OnSlider sorts out the sender. While the
    // thumb moves only the figures follow; the preview plays once it is released.
    Bind(EVT_SLIDER_MOVING, [this](wxCommandEvent& e) { OnSlider(e.GetId(), false); });
    Bind(EVT_SLIDER_MOVED, [this](wxCommandEvent& e) { OnSlider(e.GetId(), true); });
}

// This body runs before the members are destroyed and before the base class deletes the child
// windows. The preview thread thus ends while m_preview and m_previewItem still exist.
CEffectEditDlg::~CEffectEditDlg() { m_preview->StopThread(); }

// Missing values become -1, which Open later receives as the sign to resolve them.
void CEffectEditDlg::Load(const DialogValues& v) {
    m_choice.m_nEffect = v.Int("m_nEffect", -1);
    m_choice.m_nFrames = v.Int("m_nFrames", -1);
    m_choice.m_nDelay = v.Int("m_nDelay", -1);
}

void CEffectEditDlg::Store(DialogValues& v) const {
    v.ints["m_nEffect"] = m_choice.m_nEffect;
    v.ints["m_nFrames"] = m_choice.m_nFrames;
    v.ints["m_nDelay"] = m_choice.m_nDelay;
}

// Opens the dialog on the loaded effect. Open yields the group to show, and selecting that group
// leads through OnGroupSelected to OnEffectSelected and the first preview. While m_bInit is 1,
// that chain keeps the loaded effect and does not treat the selection as a user's click.
bool CEffectEditDlg::TransferDataToWindow() {
    m_bInit = 1;
    const int group = m_choice.Open(m_choice.m_nEffect, m_choice.m_nFrames, m_choice.m_nDelay);
    // The preview gets its size first, because the selection below already ends in Play.
    m_preview->Setup(96, 32);
    m_groups->SetItemState(group, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // The toolkit may or may not report its own selection; the shown group
    // decides (showing it twice changes nothing).
    OnGroupSelected(group);
    // Cleared only after the selection chain has run, since events sent from within SetItemState
    // must still see it set.
    m_bInit = 0;
    return true;
}

// Shows a group's effects and selects the row that m_choice names for it. It stops without
// touching the effect or its timing when the row is out of range or ShowGroup returns false.
void CEffectEditDlg::OnGroupSelected(int row) {
    if (row < 0 || row >= m_groups->GetItemCount()) return;
    if (!m_effects->ShowGroup(row)) return;
    const int effectRow = m_choice.GroupShown(row);
    // Checked after ShowGroup, so the row is compared with the list as it now stands.
    if (effectRow < 0 || effectRow >= m_effects->GetItemCount()) return;
    m_effects->SetItemState(effectRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_effects->EnsureVisible(effectRow);
    // Called directly so that timing and preview follow even when SetItemState sends no event. If
    // it does send one, the same row is simply handled twice.
    OnEffectSelected(effectRow);
}

void CEffectEditDlg::OnEffectSelected(int row) {
    // During opening the reported row is ignored in favour of the one m_choice found, so a stray
    // selection event cannot replace the loaded effect.
    if (m_bInit) row = m_choice.m_nIndex;
    if (row < 0 || row >= m_effects->GetItemCount()) return;
    // The second argument tells m_choice whether this is the opening selection or a user's choice.
    m_choice.EffectSelected(row, m_bInit != 0);
    ShowTiming(true);
}

// GetNextItem gives -1 when no effect is selected, and the button then does nothing.
void CEffectEditDlg::OnDefault() {
    const long row = m_effects->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    m_choice.Defaults(int(row));
    ShowTiming(true);
}

// Reads both sliders whichever one moved, because SetTiming takes frames and delay as a pair.
void CEffectEditDlg::OnSlider(int id, bool released) {
    if (id != 1035 && id != 1036) return;
    m_choice.SetTiming(m_sliderFrames->GetPos(), m_sliderDelay->GetPos());
    ShowTiming(released);
}

// Writes m_choice back to sliders and labels, so they show the values it holds rather than the raw
// thumb positions. With `play` false it stops there, which spares a Play call for each step of a
// drag.
void CEffectEditDlg::ShowTiming(bool play) {
    m_sliderFrames->SetPos(m_choice.m_nFrames);
    m_sliderDelay->SetPos(m_choice.m_nDelay);
    m_lblFrames->SetLabel(Utf8(m_choice.FramesLabel()));
    m_lblDelay->SetLabel(Utf8(m_choice.DelayLabel()));
    m_lblTotal->SetLabel(Utf8(m_choice.TotalLabel()));
    if (!play) return;
    // The settings are 16 bits wide, so the values have to be resolved by now: a leftover -1 would
    // turn into 65535.
    m_previewItem.effect.settings.number = static_cast<uint16_t>(m_choice.m_nEffect);
    m_previewItem.effect.settings.frames = static_cast<uint16_t>(m_choice.m_nFrames);
    m_previewItem.effect.settings.delay = static_cast<uint16_t>(m_choice.m_nDelay);
    m_preview->Play(m_previewItem);
}

// ---- clock ------------------------------------------------------------------

CTimeDisplayDlg::CTimeDisplayDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_TIME_DISPLAY) {
    // The rows read 1 to 4, but the stored size is the row number, 0 to 3.
    m_listSize = ChoiceOf(this, 1047, {"1", "2", "3", "4"});
    m_listFormat = new wxListBox(this, 1000, wxDefaultPosition, wxSize(200, 160));
    m_editSeconds = NumberEdit(1115);
    m_checkDouble = new wxCheckBox(this, 1134, DlgText(1134));
    m_picker = new CColourPickerButton(this, 1155, CColourPickerButton::Kind::Picker);
    m_sample = new wxPanel(this, 1050, wxDefaultPosition, wxSize(320, 90));
    // wxAutoBufferedPaintDC requires this style on the window it paints; without it wxWidgets
    // asserts.
    m_sample->SetBackgroundStyle(wxBG_STYLE_PAINT);
    AddRow(1047, m_listSize);
    AddRow(1000, m_listFormat);
    auto* seconds = new wxBoxSizer(wxHORIZONTAL);
    seconds->Add(m_editSeconds, 0, wxALIGN_CENTER_VERTICAL);
    seconds->Add(new wxStaticText(this, 1117, DlgText(1117)), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    m_body->Add(new wxStaticText(this, wxID_ANY, DlgText(1115 + kLabelOffset)), 0, wxLEFT | wxTOP, 6);
    m_body->Add(seconds, 0, wxLEFT, 6);
    AddRow(1155, m_picker);
    m_body->Add(m_checkDouble, 0, wxALL, 6);
    m_body->Add(new wxStaticText(this, wxID_ANY, DlgText(1050)), 0, wxLEFT, 6);
    m_body->Add(m_sample, 0, wxEXPAND | wxALL, 6);
    Finish();

    m_sample->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintSample(); });
    m_listSize->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // GetSelection returns -1 when nothing is selected, and max turns that into the first
        // size.
        m_nSize = std::max(0, m_listSize->GetSelection());
        m_sample->Refresh();
    });
    m_listFormat->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        m_nListIndex = m_listFormat->GetSelection();
        // A list row and a format code are different numbers, and the mapping depends on the
        // interface language. A row without a code leaves m_nFormat as it was.
        const int code = FormatOfEntry(m_nListIndex, KoreanInterface());
        if (code >= 0) m_nFormat = code;
        m_sample->Refresh();
    });
    m_checkDouble->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_bDoubleWidth = m_checkDouble->GetValue(); });
    // Follows the typing. Text that is no number, such as an emptied field, leaves m_nSeconds
    // alone until OK checks it.
    m_editSeconds->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        long long v = 0;
        if (!m_editSeconds->GetValue().ToLongLong(&v)) return;
        const int clamped = ClampDisplaySeconds(v);
        // ChangeValue sends no wxEVT_TEXT, so correcting the field does not call this handler
        // again. SetValue would.
        if (clamped != v) m_editSeconds->ChangeValue(wxString::Format("%d", clamped));
        m_nSeconds = clamped;
    });
    BindPicker(this, m_picker, [this](uint32_t cr) {
        m_crColor = cr;
        m_sample->Refresh();
    });
}

// The size default of -1 lies outside the list and becomes 0 in TransferDataToWindow. The colour
// default 255 has only its low byte set, which PaintSample reads as pure red.
void CTimeDisplayDlg::Load(const DialogValues& v) {
    m_nSize = v.Int("m_nSize", -1);
    m_nSeconds = v.Int("m_nSeconds", 3);
    m_bDoubleWidth = v.Int("m_bDoubleWidth", 0);
    m_nFormat = v.Int("m_nFormat", 0);
    m_crColor = static_cast<uint32_t>(v.Int("m_crColor", 255));
}

void CTimeDisplayDlg::Store(DialogValues& v) const {
    v.ints["m_nSize"] = m_nSize;
    v.ints["m_nSeconds"] = m_nSeconds;
    v.ints["m_bDoubleWidth"] = m_bDoubleWidth;
    v.ints["m_nFormat"] = m_nFormat;
    v.ints["m_crColor"] = static_cast<int>(m_crColor);
}

bool CTimeDisplayDlg::TransferDataToWindow() {
    if (m_nSize < 0 || m_nSize > 3) m_nSize = 0;
    if (m_nFormat < 0) m_nFormat = 0;
    m_nSeconds = ClampDisplaySeconds(m_nSeconds);
    m_editSeconds->ChangeValue(wxString::Format("%d", m_nSeconds));
    m_listSize->SetSelection(m_nSize);
    const bool korean = KoreanInterface();
    m_listFormat->Clear();
    // The list has no fixed length: rows are added until FormatOfEntry returns a negative code for
    // the language in use.
    for (int i = 0; FormatOfEntry(i, korean) >= 0; ++i) m_listFormat->Append(Utf8(kTimeFormatSamples[FormatOfEntry(i, korean)]));
    // The row is worked out again from the code, because the same format may stand on another row
    // in another language.
    m_nListIndex = EntryOfFormat(m_nFormat, korean);
    m_listFormat->SetSelection(m_nListIndex);
    m_checkDouble->SetValue(m_bDoubleWidth != 0);
    m_picker->SetColour(m_crColor);
    m_sample->Refresh();
    return true;
}

// Checks the seconds once more, since the text handler skips what it cannot parse. Returning false
// keeps the dialog open on OK. Size, format and colour need no reading here, as their handlers
// have already stored them.
bool CTimeDisplayDlg::TransferDataFromWindow() {
    long long seconds;
    if (!CheckValue(m_editSeconds, 0, 999, seconds)) return false;
    m_nSeconds = int(seconds);
    m_bDoubleWidth = m_checkDouble->GetValue() ? 1 : 0;
    return true;
}

// Draws the chosen format from the members. The font is 11 points times the size row plus one, so
// row 0 gives 11 points and row 3 gives 44.
void CTimeDisplayDlg::PaintSample() {
    wxAutoBufferedPaintDC dc(m_sample);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // "굴림" is not on this system: the sample uses its stand-in.
    wxFont font(wxFontInfo(11 * (m_nSize + 1)).FaceName("NanumGothic"));
    dc.SetFont(font);
    // The colour keeps red in the low byte, then green, then blue: 0x00FF00 splits into (0, 255,
    // 0).
    dc.SetTextForeground(wxColour(m_crColor & 0xFF, (m_crColor >> 8) & 0xFF, (m_crColor >> 16) & 0xFF));
    // With no row selected the code is negative, and the sample falls back to m_nFormat.
    // TableIndex then keeps the subscript inside the sample table.
    const int code = FormatOfEntry(m_nListIndex, KoreanInterface());
    dc.DrawText(Utf8(kTimeFormatSamples[TableIndex(code < 0 ? m_nFormat : code, kTimeFormatCount)]), 5, 20);
}

// ---- external information ---------------------------------------------------

CExternalInfoDlg::CExternalInfoDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_EXTERNAL_INFO) {
    m_listSize = ChoiceOf(this, 1047, {"1", "2", "3", "4"});
    m_listFormat = new wxListBox(this, 1000, wxDefaultPosition, wxSize(180, 150));
    m_checkDouble = new wxCheckBox(this, 1134, DlgText(1134));
    m_picker = new CColourPickerButton(this, 1155, CColourPickerButton::Kind::Picker);
    AddRow(1047, m_listSize);
    AddRow(1000, m_listFormat);
    AddRow(1155, m_picker);
    m_body->Add(m_checkDouble, 0, wxALL, 6);
    Finish();
    // Each size has its own remembered format, so choosing a size also moves the format selection
    // through ShowFormats.
    m_listSize->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nSize = std::max(0, m_listSize->GetSelection());
        ShowFormats();
    });
    m_listFormat->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        m_nFormat = std::max(0, m_listFormat->GetSelection());
        // Files the format under the current size. Without this, ShowFormats would bring back the
        // earlier format when the user returns to this size.
        m_sizeFormats.Remember(m_nSize, m_nFormat);
    });
    m_checkDouble->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_bDoubleWidth = m_checkDouble->GetValue(); });
    BindPicker(this, m_picker, [this](uint32_t cr) { m_crColor = cr; });
}

std::string CExternalInfoDlg::GetFormatName(int format) { return ExternalFormatName(format, KoreanInterface()); }

void CExternalInfoDlg::Load(const DialogValues& v) {
    m_nSize = v.Int("m_nSize", -1);
    m_nFormat = v.Int("m_nFormat", -1);
    m_bDoubleWidth = v.Int("m_bDoubleWidth", 0);
    m_crColor = static_cast<uint32_t>(v.Int("m_crColor", 255));
}

void CExternalInfoDlg::Store(DialogValues& v) const {
    v.ints["m_nSize"] = m_nSize;
    v.ints["m_nFormat"] = m_nFormat;
    v.ints["m_bDoubleWidth"] = m_bDoubleWidth;
    v.ints["m_crColor"] = static_cast<int>(m_crColor);
    // Derived from m_crColor at the moment of storing, so index and colour stay in step. Load does
    // not read it.
    v.ints["m_nColorIndex"] = PickerColourIndex(m_crColor);
}

// Start must run before ShowFormats, which overwrites m_nFormat with what m_sizeFormats returns
// for the size. Both numbers are brought into range before they are filed there.
bool CExternalInfoDlg::TransferDataToWindow() {
    m_nSize = TableIndex(m_nSize, kExternalSizeCount);
    m_nFormat = TableIndex(m_nFormat, kExternalFormatCount);
    m_sizeFormats.Start(m_nSize, m_nFormat);
    m_listSize->SetSelection(m_nSize);
    m_checkDouble->SetValue(m_bDoubleWidth != 0);
    m_picker->SetColour(m_crColor);
    ShowFormats();
    return true;
}

bool CExternalInfoDlg::TransferDataFromWindow() {
    m_bDoubleWidth = m_checkDouble->GetValue() ? 1 : 0;
    return true;
}

// Refills the list and selects the format remembered for m_nSize. SetSelection sends no event, so
// m_nFormat is set here by hand.
void CExternalInfoDlg::ShowFormats() {
    m_listFormat->Clear();
    for (const char* entry : kExternalFormatEntries) m_listFormat->Append(entry);
    m_nFormat = m_sizeFormats.FormatOf(m_nSize);
    m_listFormat->SetSelection(m_nFormat);
}

// ---- counters ---------------------------------------------------------------

CCounterDialog::CCounterDialog(wxWindow* parent, int dialogId) : CPropertyDialog(parent, dialogId) {}

// Creates the panel that PaintDigits draws on. A derived constructor must call it before binding
// the paint event, as m_sample is null until then.
wxPanel* CCounterDialog::MakeSample() {
    m_sample = new wxPanel(this, 1050, wxDefaultPosition, wxSize(360, 80));
    m_sample->SetBackgroundStyle(wxBG_STYLE_PAINT);
    return m_sample;
}

// Works only inside a paint handler of m_sample, because it creates a paint DC. The panel is
// cleared first, so empty text or a failed drawing leaves it black.
void CCounterDialog::PaintDigits(const std::string& utf8Text, int size, int canvasWidth, int colorIndex) {
    wxAutoBufferedPaintDC dc(m_sample);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (utf8Text.empty()) return;
    // A folder given by the opener goes before the shared one.
    const std::string folder = m_strFontDir.empty() ? g_digitFontDir : m_strFontDir;
    // The sample paints lit dots in the pure channels of the colour index.
    const uint32_t cr = (colorIndex & 1 ? 0xFFu : 0) | (colorIndex & 2 ? 0xFF00u : 0) | (colorIndex & 4 ? 0xFF0000u : 0);
    Picture picture;
    if (!DrawDigitSample(folder, size, Utf8ToCp949(utf8Text), canvasWidth, cr, picture)) return;
    wxImage image(int(picture.Width()), int(picture.Height()));
    // Copies the picture from the top row down. Its pixels lie as blue, green, red, while SetRGB
    // takes red first, so pixel 2 is read from bytes 8, 7 and 6.
    for (uint32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.RowFromTop(y);
        for (uint32_t x = 0; x < picture.Width(); ++x)
            image.SetRGB(int(x), int(y), row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    // A picture larger than the panel gets a negative offset and loses both edges evenly: 400 wide
    // in 360 starts at -20.
    const wxSize area = m_sample->GetClientSize();
    dc.DrawBitmap(wxBitmap(image), (area.x - image.GetWidth()) / 2, (area.y - image.GetHeight()) / 2);
}

CDDayDlg::CDDayDlg(wxWindow* parent) : CCounterDialog(parent, IDD_DDAY), m_nTargetDate(TodayYymmdd()) {
    m_date = new CDateField(this, 1159);
    m_listForm = ChoiceOf(this, 1161, DDayFormEntries(KoreanInterface()));
    m_listSize = ChoiceOf(this, 1160, DigitSizeEntries());
    m_picker = new CColourPickerButton(this, 1155, CColourPickerButton::Kind::Picker);
    m_checkLastDay = new wxCheckBox(this, 1244, DlgText(1244));
    AddRow(1159, m_date);
    AddRow(1161, m_listForm);
    AddRow(1160, m_listSize);
    AddRow(1155, m_picker);
    m_body->Add(m_checkLastDay, 0, wxALL, 6);
    m_body->Add(new wxStaticText(this, wxID_ANY, DlgText(1050)), 0, wxLEFT, 6);
    m_body->Add(MakeSample(), 0, wxEXPAND | wxALL, 6);
    Finish();
    // The width is worked out from the CP949 byte count, not the UTF-8 one. A Hangul syllable
    // takes two bytes in CP949 but three in UTF-8, so counting UTF-8 bytes would make the canvas
    // too wide.
    m_sample->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        const std::string text = DDaySampleText(m_nForm);
        PaintDigits(text, m_nSize, DDaySampleWidth(int(Utf8ToCp949(text).size()), m_nSize, m_nForm), m_nColorIndex);
    });
    m_listForm->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nForm = std::max(0, m_listForm->GetSelection());
        m_sample->Refresh();
    });
    m_listSize->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nSize = std::max(0, m_listSize->GetSelection());
        m_sample->Refresh();
    });
    m_checkLastDay->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_nDisplayFlags = m_checkLastDay->GetValue() ? 1 : 0; });
    m_date->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent& e) {
        m_nTargetDate = ToYymmdd(e.GetDate().GetYear(), e.GetDate().GetMonth() + 1, e.GetDate().GetDay());
    });
    BindPicker(this, m_picker, [this](uint32_t cr) {
        m_nColorIndex = PickerColourIndex(cr);
        m_sample->Refresh();
    });
}

void CDDayDlg::Load(const DialogValues& v) {
    m_nTargetDate = v.Int("m_nTargetDate", TodayYymmdd());
    m_nForm = v.Int("m_nForm", 0);
    m_nSize = v.Int("m_nSize", 0);
    // Colour index 3 has bits 0 and 1 set, which PaintDigits turns into 0xFF | 0xFF00 = 0xFFFF.
    m_nColorIndex = v.Int("m_nColorIndex", 3);
    m_nDisplayFlags = v.Int("m_nDisplayFlags", 0);
    m_strFontDir = v.String("m_strFontDir");
}

// The font folder is input only and is not handed back.
void CDDayDlg::Store(DialogValues& v) const {
    v.ints["m_nTargetDate"] = m_nTargetDate;
    v.ints["m_nForm"] = m_nForm;
    v.ints["m_nSize"] = m_nSize;
    v.ints["m_nColorIndex"] = m_nColorIndex;
    v.ints["m_nDisplayFlags"] = m_nDisplayFlags;
}

bool CDDayDlg::TransferDataToWindow() {
    // Bytes from a file that fall outside a table read as its first entry.
    m_nForm = TableIndex(m_nForm, kDDayFormCount);
    m_nSize = TableIndex(m_nSize, kDigitSizeCount);
    // Keeps the low three bits, so 10 becomes 2. It uses the same mask as ColourOfIndex, so sample
    // and button agree.
    m_nColorIndex &= 7;
    m_listForm->SetSelection(m_nForm);
    m_listSize->SetSelection(m_nSize);
    m_picker->SetColour(ColourOfIndex(m_nColorIndex));
    // A stored date that does not exist appears as today, and pressing OK then stores today in its
    // place.
    m_date->SetValue(DateOf(m_nTargetDate));
    m_checkLastDay->SetValue(m_nDisplayFlags & 1);
    m_sample->Refresh();
    return true;
}

// Reads the date control again, so the stored date is the one on show even if no change event
// came.
bool CDDayDlg::TransferDataFromWindow() {
    const wxDateTime d = m_date->GetValue();
    m_nTargetDate = ToYymmdd(d.GetYear(), d.GetMonth() + 1, d.GetDay());
    return true;
}

CNoAccidentDisplayDlg::CNoAccidentDisplayDlg(wxWindow* parent) : CCounterDialog(parent, IDD_NO_ACCIDENT_DISPLAY) {
    // The Korean interface keeps the program's own names; the others read
    // the language's.
    std::vector<std::string> kinds = NoAccidentKindEntries(KoreanInterface());
    // Only the words are replaced. The rows keep their order, so a kind has the same number in
    // every language.
    if (!KoreanInterface())
        for (size_t i = 0; i < kinds.size(); ++i) kinds[i] = LoadResString(62151 + unsigned(i));
    m_listKind = ChoiceOf(this, 1154, kinds);
    m_listSize = ChoiceOf(this, 1156, DigitSizeEntries());
    m_picker = new CColourPickerButton(this, 1155, CColourPickerButton::Kind::Picker);
    AddRow(1154, m_listKind);
    AddRow(1156, m_listSize);
    AddRow(1155, m_picker);
    auto* grouping = new wxStaticBoxSizer(wxHORIZONTAL, this, DlgText(1212 + kLabelOffset));
    for (int i = 0; i < 3; ++i) {
        // wxRB_GROUP on the first button starts the group, and the two after it join, so only one
        // of the three can be on.
        m_radio[i] = new wxRadioButton(grouping->GetStaticBox(), 1212 + i, DlgText(1212 + unsigned(i)), wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
        grouping->Add(m_radio[i], 0, wxALL, 4);
        m_radio[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
            // The radio buttons and the date list both write m_nDisplayFlags, so the last one used
            // decides. ApplyEnableRule enables each according to the kind.
            m_nDisplayFlags = i;
            m_sample->Refresh();
        });
    }
    m_body->Add(grouping, 0, wxEXPAND | wxALL, 6);
    m_listDate = new wxListBox(this, 1000, wxDefaultPosition, wxSize(200, 60));
    AddRow(1000, m_listDate);
    m_body->Add(new wxStaticText(this, wxID_ANY, DlgText(1050)), 0, wxLEFT, 6);
    m_body->Add(MakeSample(), 0, wxEXPAND | wxALL, 6);
    Finish();
    m_sample->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        // A combination without sample text yields an empty string, and PaintDigits then leaves
        // the panel black.
        const auto text = NoAccidentSampleText(m_nKind, m_nDisplayFlags, m_nSize, KoreanInterface());
        const std::string s = text ? *text : std::string();
        PaintDigits(s, m_nSize, int(Utf8ToCp949(s).size()) * DigitGlyphWidth(m_nSize), m_nColorIndex);
    });
    m_listKind->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nKind = std::max(0, m_listKind->GetSelection());
        ApplyEnableRule();
        m_sample->Refresh();
    });
    m_listSize->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nSize = std::max(0, m_listSize->GetSelection());
        m_sample->Refresh();
    });
    m_listDate->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        const auto formats = NoAccidentDateFormats(KoreanInterface());
        const int at = m_listDate->GetSelection();
        // Skips -1, which means no selection, and rows beyond the table. The stored value is the
        // entry's code, not its row.
        if (at < 0 || size_t(at) >= formats.size()) return;
        m_nDateFormat = formats[size_t(at)].code;
        m_nDisplayFlags = m_nDateFormat;
        m_sample->Refresh();
    });
    BindPicker(this, m_picker, [this](uint32_t cr) {
        m_nColorIndex = PickerColourIndex(cr);
        m_sample->Refresh();
    });
}

void CNoAccidentDisplayDlg::Load(const DialogValues& v) {
    m_nKind = v.Int("m_nKind", 0);
    m_nSize = v.Int("m_nSize", 0);
    m_nColorIndex = v.Int("m_nColorIndex", 3);
    m_nDisplayFlags = v.Int("m_nDisplayFlags", 0);
    m_strFontDir = v.String("m_strFontDir");
}

void CNoAccidentDisplayDlg::Store(DialogValues& v) const {
    v.ints["m_nKind"] = m_nKind;
    v.ints["m_nSize"] = m_nSize;
    v.ints["m_nColorIndex"] = m_nColorIndex;
    v.ints["m_nDisplayFlags"] = m_nDisplayFlags;
}

// There is no TransferDataFromWindow here: the handlers store each change at once, so the members
// are already up to date on OK.
bool CNoAccidentDisplayDlg::TransferDataToWindow() {
    m_nKind = TableIndex(m_nKind, kNoAccidentKindCount);
    m_nSize = TableIndex(m_nSize, kDigitSizeCount);
    m_nColorIndex &= 7;
    m_listKind->SetSelection(m_nKind);
    m_listSize->SetSelection(m_nSize);
    m_picker->SetColour(ColourOfIndex(m_nColorIndex));
    // Only the low two bits pick a button: flags 5 give 1 and the second button, while 3 has no
    // button and shows the first.
    const int grouping = m_nDisplayFlags & 3;
    // SetValue sends no event, so the loaded flags stay unchanged until the user picks something.
    m_radio[grouping == 1 ? 1 : grouping == 2 ? 2 : 0]->SetValue(true);
    m_nDateFormat = NoAccidentInitialDateFormat(m_nKind, m_nDisplayFlags);
    m_listDate->Clear();
    for (const auto& f : NoAccidentDateFormats(KoreanInterface())) m_listDate->Append(Utf8(f.text));
    m_listDate->SetSelection(NoAccidentDateFormatEntry(m_nDateFormat, KoreanInterface()));
    ApplyEnableRule();
    m_sample->Refresh();
    return true;
}

// Has to run after every change of m_nKind, both on opening and from the kind list, or controls
// that do not suit the kind stay usable.
void CNoAccidentDisplayDlg::ApplyEnableRule() {
    for (wxRadioButton* r : m_radio) r->Enable(NoAccidentGroupingEnabled(m_nKind));
    m_listDate->Enable(NoAccidentDateFormatEnabled(m_nKind));
}

CDeptNoAccidentDisplayDlg::CDeptNoAccidentDisplayDlg(wxWindow* parent)
    : CPropertyDialog(parent, IDD_DEPT_NO_ACCIDENT_DISPLAY) {
    std::vector<std::string> departments;
    const std::string word = LoadResString(61565);
    for (int i = 1; i <= 20; ++i) departments.push_back(word + std::to_string(i));
    m_listDepartment = ChoiceOf(this, 1157, departments);
    // The column names are global and loaded only while the list is empty. They must be there
    // before the next line copies them into the control.
    if (g_departColumnNames.empty()) LoadDepartColumnNames();
    m_listColumn = ChoiceOf(this, 1154, g_departColumnNames);
    m_listSize = ChoiceOf(this, 1156, DigitSizeEntries());
    m_picker = new CColourPickerButton(this, 1155, CColourPickerButton::Kind::Picker);
    AddRow(1157, m_listDepartment);
    AddRow(1154, m_listColumn);
    AddRow(1156, m_listSize);
    AddRow(1155, m_picker);
    Finish();
    m_listColumn->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nColumn = std::max(0, m_listColumn->GetSelection());
        // Column 0 is the department's name, drawn in a system font.
        m_listSize->Enable(m_nColumn != 0);
    });
    BindPicker(this, m_picker, [this](uint32_t cr) { m_nColorIndex = PickerColourIndex(cr); });
}

void CDeptNoAccidentDisplayDlg::Load(const DialogValues& v) {
    m_nColumn = v.Int("m_nColumn", 0);
    m_nSize = v.Int("m_nSize", 0);
    m_nDepartment = v.Int("m_nDepartment", 0);
    m_nColorIndex = v.Int("m_nColorIndex", 1);
}

void CDeptNoAccidentDisplayDlg::Store(DialogValues& v) const {
    v.ints["m_nColumn"] = m_nColumn;
    v.ints["m_nSize"] = m_nSize;
    v.ints["m_nDepartment"] = m_nDepartment;
    v.ints["m_nColorIndex"] = m_nColorIndex;
}

bool CDeptNoAccidentDisplayDlg::TransferDataToWindow() {
    // The count is raised to at least 1, so an empty column list still gives TableIndex a table of
    // one entry and column 0.
    m_nColumn = TableIndex(m_nColumn, int(std::max<size_t>(m_listColumn->GetCount(), 1)));
    m_nSize = TableIndex(m_nSize, kDigitSizeCount);
    m_nDepartment = TableIndex(m_nDepartment, 20);
    m_nColorIndex &= 7;
    m_listDepartment->SetSelection(m_nDepartment);
    // Selecting a row in an empty wxChoice would be out of range, so the call is skipped.
    if (m_listColumn->GetCount() > 0) m_listColumn->SetSelection(m_nColumn);
    m_listSize->SetSelection(m_nSize);
    // Setting a selection from code sends no event, so the rule in the column handler has to be
    // applied here as well.
    m_listSize->Enable(m_nColumn != 0);
    m_picker->SetColour(ColourOfIndex(m_nColorIndex));
    return true;
}

// Department and size have no change handlers, so this is the only place where the user's choice
// reaches the members. Without it Store would write back the loaded values.
bool CDeptNoAccidentDisplayDlg::TransferDataFromWindow() {
    m_nDepartment = std::max(0, m_listDepartment->GetSelection());
    m_nColumn = std::max(0, m_listColumn->GetSelection());
    m_nSize = std::max(0, m_listSize->GetSelection());
    return true;
}

// Must run before one of these ids is opened through the runner. A new dialog in this group needs
// its own line here.
void RegisterItemDialogs() {
    CWxDialogRunner::Register(IDD_EFFECT_EDIT, RunPropertyDialog<CEffectEditDlg>);
    CWxDialogRunner::Register(IDD_TIME_DISPLAY, RunPropertyDialog<CTimeDisplayDlg>);
    CWxDialogRunner::Register(IDD_EXTERNAL_INFO, RunPropertyDialog<CExternalInfoDlg>);
    CWxDialogRunner::Register(IDD_DDAY, RunPropertyDialog<CDDayDlg>);
    CWxDialogRunner::Register(IDD_NO_ACCIDENT_DISPLAY, RunPropertyDialog<CNoAccidentDisplayDlg>);
    CWxDialogRunner::Register(IDD_DEPT_NO_ACCIDENT_DISPLAY, RunPropertyDialog<CDeptNoAccidentDisplayDlg>);
}

} // namespace orvix
