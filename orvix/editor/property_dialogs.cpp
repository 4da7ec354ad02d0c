/*
 * Builds small modal dialogs that edit properties, and registers them by dialog id. A dialog's
 * values travel in a circle: Load copies them from DialogValues into members, TransferDataToWindow
 * puts them into the controls, TransferDataFromWindow checks and reads the controls on OK, and
 * Store writes the members back. A false return from TransferDataFromWindow keeps the dialog open.
 * Some members are kept current by event handlers instead and are not read again on OK. The base
 * class supplies labelled rows, the OK and Cancel buttons, range checks and the handling of Enter;
 * a derived constructor adds its rows and then calls Finish.
 */
#include "orvix/editor/property_dialogs.h"

#include "orvix/controls/colour_picker_button.h"
#include "orvix/controls/date_field.h"
#include "orvix/editor/annual_schedule_dlg.h"
#include "orvix/editor/editor_form.h"
#include "orvix/editor/item_dialogs.h"
#include "orvix/editor/text_add_dlg.h"
#include "orvix/editor/ui/active_image_dlg.h"
#include "orvix/editor/ui/area_select_dlg.h"
#include "orvix/editor/ui/builtin_image_dlg.h"
#include "orvix/editor/ui/movie_dlg.h"
#include "orvix/model/messages.h"
#include "orvix/model/property_values.h"
#include "orvix/render/image_format.h"
#include "platform/resources.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/tokenzr.h>

namespace orvix {

namespace {

// The length is passed along, so the text does not end at an embedded zero byte, and the bytes are
// read as UTF-8 whatever the locale.
wxString Utf8(const std::string& s) { return wxString::FromUTF8(s.data(), s.size()); }

// The text of the static before control N is kept at N + this offset; the
// text of a drop list itself holds its entries, one a line.
constexpr unsigned kLabelOffset = 10000;

// wxDateTime counts months from 0, so January needs the + 1 before it is packed.
int TodayYymmdd() {
    const wxDateTime now = wxDateTime::Today();
    return ToYymmdd(now.GetYear(), now.GetMonth() + 1, now.GetDay());
}

// Unpacks a date for a date control. A month or day that does not exist gives today, so a control
// is never handed an invalid date: 30 February becomes today, and 29 February passes only in a
// leap year.
wxDateTime FromYymmddDate(int yymmdd) {
    int y, m, d;
    FromYymmdd(yymmdd, y, m, d);
    // The month is tested first because GetNumberOfDays must not be asked about a month outside 1
    // to 12. The year is passed for the length of February.
    if (m < 1 || m > 12 || d < 1 || d > wxDateTime::GetNumberOfDays(wxDateTime::Month(m - 1), y))
        return wxDateTime::Today();
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d), wxDateTime::Month(m - 1), y);
}

int DateToYymmdd(const wxDateTime& d) { return ToYymmdd(d.GetYear(), d.GetMonth() + 1, d.GetDay()); }

// The picker takes only real clock times, so stored values are first brought into range: 24:75 is
// shown as 23:59. Seconds are set to 0.
void SetTime(wxTimePickerCtrl* picker, int hour, int minute) {
    picker->SetTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59), 0);
}

// GetTime hands back all three parts; the seconds are dropped, since the dialogs keep hours and
// minutes only.
void ReadTime(wxTimePickerCtrl* picker, int& hour, int& minute) {
    int h = 0, m = 0, s = 0;
    picker->GetTime(&h, &m, &s);
    hour = h, minute = m;
}

} // namespace

// ---- shared -------------------------------------------------------------

CPropertyDialog::CPropertyDialog(wxWindow* parent, int dialogId)
    : wxDialog(parent, wxID_ANY, Utf8(LoadDialogText(dialogId, 0))), m_nDialogId(dialogId) {
    // The sizer belongs to no window yet. Derived constructors fill it, and Finish hands it to the
    // dialog, which owns it from then on.
    m_body = new wxBoxSizer(wxVERTICAL);
    // The toolkit gives Enter to the default button only from an edit: on a
    // drop list or a time picker it would open the control instead.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // The hook sees a key before the focused control does. Skip passes the key on as usual;
        // returning without it swallows the key.
        const int key = e.GetKeyCode();
        wxWindow* focus = FindFocus();
        auto* def = dynamic_cast<wxButton*>(GetDefaultItem());
        // Enter stays with the focused control when that is a button, so Enter on Cancel cancels,
        // or an edit that wants the key itself. It also passes on with a modifier held, or when
        // there is no enabled default button to press.
        if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || e.HasAnyModifiers() || !def || !def->IsEnabled() ||
            dynamic_cast<wxAnyButton*>(focus) || KeepsEnter(focus)) {
            e.Skip();
            return;
        }
        // A made-up click is sent through the button, so it climbs to the dialog like a real one
        // and runs the same checks and transfer as a mouse click on OK.
        wxCommandEvent click(wxEVT_BUTTON, def->GetId());
        click.SetEventObject(def);
        def->ProcessWindowEvent(click);
    });
}

// True for an edit that uses Enter itself. HasFlag is true when either of the two styles is set,
// so a multi-line edit is enough. The edit must be a direct child of the dialog: one nested inside
// another control does not count, and Enter there presses the default button.
bool CPropertyDialog::KeepsEnter(wxWindow* focus) const {
    auto* edit = dynamic_cast<wxTextCtrl*>(focus);
    return edit && edit->GetParent() == this && edit->HasFlag(wxTE_MULTILINE | wxTE_PROCESS_ENTER);
}

// Texts are looked up by dialog id and control id together, so two dialogs can use the same
// control id with different texts. Id 0 is the dialog's title, which the constructor reads.
wxString CPropertyDialog::DlgText(unsigned controlId) const { return Utf8(LoadDialogText(m_nDialogId, controlId)); }

// Finds the label from the control's own id: control 1128 takes the text stored at 11128.
void CPropertyDialog::AddRow(unsigned labelControlId, wxWindow* control) {
    AddRow(DlgText(labelControlId + kLabelOffset), control);
}

// An empty label adds no static, so the control gets the full width of the row. The control takes
// all the width the label leaves.
void CPropertyDialog::AddRow(const wxString& label, wxWindow* control) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    if (!label.empty()) row->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    row->Add(control, 1, wxALIGN_CENTER_VERTICAL);
    m_body->Add(row, 0, wxEXPAND | wxALL, 6);
}

// The edit accepts any text while typing; it is CheckValue, called on OK, that insists on a number
// in range.
wxTextCtrl* CPropertyDialog::NumberEdit(int id) {
    return new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxSize(120, -1));
}

wxChoice* CPropertyDialog::DropList(int id, const std::vector<unsigned>&) {
    // Blank lines between entries are kept as entries, because callers use the row number as the
    // value: dropping one would shift the meaning of the rows after it.
    wxArrayString items = wxStringTokenize(DlgText(id), "\n", wxTOKEN_RET_EMPTY);
    return new wxChoice(this, id, wxDefaultPosition, wxDefaultSize, items);
}

// With no date given the picker starts at the current time; TransferDataToWindow then replaces it
// with the stored one.
wxTimePickerCtrl* CPropertyDialog::TimePicker(int id) {
    return new wxTimePickerCtrl(this, id, wxDefaultDateTime);
}

// Adds the buttons and fixes the layout. Call it after the last row is added, since the dialog is
// sized here to what m_body holds.
void CPropertyDialog::Finish(unsigned okTextControlId) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, DlgText(okTextControlId));
    auto* cancel = new wxButton(this, wxID_CANCEL, DlgText(2));
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(cancel);
    m_body->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    ok->SetDefault();
    // These two ids tell wxDialog which button accepts and which one Esc and the close box stand
    // for.
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    SetSizerAndFit(m_body);
    CentreOnParent();
}

// Reads a whole number from lo to hi, both included. On failure it shows the message, selects the
// text for retyping and returns false with value untouched, so a caller can return at once and
// keep its old member.
bool CPropertyDialog::CheckValue(wxTextCtrl* edit, long long lo, long long hi, long long& value) {
    long long v = 0;
    wxString text = edit->GetValue();
    text.Trim().Trim(false);
    // The whole text must be a number: "12a" and an empty edit both fail.
    const bool number = text.ToLongLong(&v);
    // Text that is no number is checked as lo - 1, which is always out of range, so it gets the
    // same message as a bad number. With limits 0 to 255, "abc" is checked as -1. v is not used
    // after a failed parse.
    if (auto message = CheckRange(number ? v : lo - 1, lo, hi, KoreanInterface())) {
        ShowErrorMessage(*message);
        edit->SetFocus();
        edit->SelectAll();
        return false;
    }
    value = v;
    return true;
}

// ---- wait time ----------------------------------------------------------

CWaitTimeDlg::CWaitTimeDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_WAIT_TIME) {
    m_editValue = NumberEdit(1128);
    m_listUnit = DropList(1202, {});
    AddRow(1128, m_editValue);
    AddRow(1202, m_listUnit);
    Finish();
    // The unit follows the list at each choice; OK reads the list once more.
    m_listUnit->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_nWaitUnit = m_listUnit->GetSelection(); });
}

void CWaitTimeDlg::Load(const DialogValues& v) {
    m_nWaitValue = static_cast<unsigned>(v.Int("m_nWaitValue", 0));
    m_nWaitUnit = v.Int("m_nWaitUnit", 1);
}

void CWaitTimeDlg::Store(DialogValues& v) const {
    v.ints["m_nWaitValue"] = static_cast<int>(m_nWaitValue);
    v.ints["m_nWaitUnit"] = m_nWaitUnit;
}

bool CWaitTimeDlg::TransferDataToWindow() {
    // The unit is settled before the value because NormaliseWaitValue works with the unit: a value
    // normalised for an unknown unit could not be relied on.
    if (m_nWaitUnit < 0 || m_nWaitUnit > 2) m_nWaitUnit = 1;
    m_nWaitValue = NormaliseWaitValue(m_nWaitValue, m_nWaitUnit);
    m_listUnit->SetSelection(m_nWaitUnit);
    m_editValue->ChangeValue(wxString::Format("%u", m_nWaitValue));
    return true;
}

bool CWaitTimeDlg::TransferDataFromWindow() {
    long long value;
    // The edit is checked before any member changes, so a refused OK leaves both value and unit as
    // they were.
    if (!CheckValue(m_editValue, 1, 65500, value)) return false;
    m_nWaitValue = static_cast<unsigned>(value);
    // GetSelection is negative when no row is chosen; unit 1, the same default as in Load, is used
    // then.
    m_nWaitUnit = m_listUnit->GetSelection() < 0 ? 1 : m_listUnit->GetSelection();
    return true;
}

// ---- hourly schedule ----------------------------------------------------

CTimeScheduleDlg::CTimeScheduleDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_TIME_SCHEDULE) {
    m_time = TimePicker(1190);
    // The label stands on a line of its own above the picker, which is why the row below it is
    // added with an empty label.
    m_body->Add(new wxStaticText(this, wxID_ANY, DlgText(1190 + kLabelOffset)), 0, wxALL, 6);
    AddRow(wxString(), m_time);
    Finish();
}

void CTimeScheduleDlg::Load(const DialogValues& v) {
    m_nHour = v.Int("m_nHour", 12);
    m_nMinute = v.Int("m_nMinute", 0);
}

void CTimeScheduleDlg::Store(DialogValues& v) const {
    v.ints["m_nHour"] = m_nHour;
    v.ints["m_nMinute"] = m_nMinute;
}

bool CTimeScheduleDlg::TransferDataToWindow() {
    SetTime(m_time, m_nHour, m_nMinute);
    return true;
}

bool CTimeScheduleDlg::TransferDataFromWindow() {
    ReadTime(m_time, m_nHour, m_nMinute);
    return true;
}

// ---- brightness event ---------------------------------------------------

CBrightnessDlg::CBrightnessDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_BRIGHTNESS) {
    m_editBrightness = NumberEdit(1031);
    m_time = TimePicker(1190);
    AddRow(1031, m_editBrightness);
    AddRow(1190, m_time);
    Finish();
    // Pulls a number above 100 back while it is being typed. Text that is not a number is left
    // alone, so the edit can be emptied and retyped; OK checks it later. ChangeValue sends no text
    // event, so the handler does not call itself.
    m_editBrightness->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        unsigned long typed = 0;
        // The value is capped at 0xFFFFFFFF before the cast because unsigned long can have 64
        // bits: 4294967296 would otherwise wrap to 0 and slip under the clamp.
        if (m_editBrightness->GetValue().ToULong(&typed) && typed > 100)
            m_editBrightness->ChangeValue(wxString::Format("%u", ClampBrightness(static_cast<unsigned>(
                                                                     std::min<unsigned long>(typed, 0xFFFFFFFFul)))));
    });
}

void CBrightnessDlg::Load(const DialogValues& v) {
    m_nBrightness = static_cast<unsigned>(v.Int("m_nBrightness", 0));
    m_nHour = v.Int("m_nHour", 12);
    m_nMinute = v.Int("m_nMinute", 0);
}

void CBrightnessDlg::Store(DialogValues& v) const {
    v.ints["m_nBrightness"] = static_cast<int>(m_nBrightness);
    v.ints["m_nHour"] = m_nHour;
    v.ints["m_nMinute"] = m_nMinute;
}

bool CBrightnessDlg::TransferDataToWindow() {
    m_editBrightness->ChangeValue(wxString::Format("%u", ClampBrightness(m_nBrightness)));
    SetTime(m_time, m_nHour, m_nMinute);
    return true;
}

bool CBrightnessDlg::TransferDataFromWindow() {
    long long value;
    // The time is read only after the brightness has passed, so a refused OK changes none of the
    // three members.
    if (!CheckValue(m_editBrightness, 0, 100, value)) return false;
    m_nBrightness = static_cast<unsigned>(value);
    ReadTime(m_time, m_nHour, m_nMinute);
    return true;
}

// ---- ID event -----------------------------------------------------------

CKeyIdDlg::CKeyIdDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_KEY_ID) {
    m_editKeyId = NumberEdit(1169);
    AddRow(1169, m_editKeyId);
    Finish();
}

void CKeyIdDlg::Load(const DialogValues& v) { m_nKeyId = static_cast<unsigned>(v.Int("m_nKeyId", 0)); }
void CKeyIdDlg::Store(DialogValues& v) const { v.ints["m_nKeyId"] = static_cast<int>(m_nKeyId); }

bool CKeyIdDlg::TransferDataToWindow() {
    m_editKeyId->ChangeValue(wxString::Format("%u", m_nKeyId));
    return true;
}

bool CKeyIdDlg::TransferDataFromWindow() {
    long long value;
    // The upper limit fits in a signed 32-bit int, so the cast in Store loses nothing.
    if (!CheckValue(m_editKeyId, 0, 200000000, value)) return false;
    m_nKeyId = static_cast<unsigned>(value);
    return true;
}

// ---- schedule by date ---------------------------------------------------

CDateScheduleDlg::CDateScheduleDlg(wxWindow* parent)
    : CPropertyDialog(parent, IDD_DATE_SCHEDULE), m_nFromDate(TodayYymmdd()), m_nToDate(m_nFromDate) {
    m_from = new CDateField(this, 1159);
    m_to = new CDateField(this, 1160);
    AddRow(1159, m_from);
    AddRow(1160, m_to);
    Finish();
}

// The members start as today's date and serve as their own defaults, so a date missing from the
// values stays today.
void CDateScheduleDlg::Load(const DialogValues& v) {
    m_nFromDate = v.Int("m_nFromDate", m_nFromDate);
    m_nToDate = v.Int("m_nToDate", m_nToDate);
    m_nDateKind = v.Int("m_nDateKind", 0);
}

void CDateScheduleDlg::Store(DialogValues& v) const {
    v.ints["m_nFromDate"] = m_nFromDate;
    v.ints["m_nToDate"] = m_nToDate;
    // The kind has no control in this dialog. It is carried from Load to Store unchanged, so the
    // caller gets back what it passed in.
    v.ints["m_nDateKind"] = m_nDateKind;
}

bool CDateScheduleDlg::TransferDataToWindow() {
    m_from->SetValue(FromYymmddDate(m_nFromDate));
    m_to->SetValue(FromYymmddDate(m_nToDate));
    return true;
}

// Both dates go into locals first, so a refused range leaves the old pair intact.
bool CDateScheduleDlg::TransferDataFromWindow() {
    const int from = DateToYymmdd(m_from->GetValue());
    const int to = DateToYymmdd(m_to->GetValue());
    // A last day before the first would never run: refuse it.
    if (!DateRangeAcceptable(from, to)) {
        // The message is kept among the dialog's texts, two offsets above the last-day field: 1160
        // + 20000 = 21160.
        ShowErrorMessage(LoadDialogText(IDD_DATE_SCHEDULE, 1160 + 2 * kLabelOffset));
        m_to->SetFocus();
        return false;
    }
    m_nFromDate = from;
    m_nToDate = to;
    return true;
}

// ---- external output event ----------------------------------------------

CExternalOutputDlg::CExternalOutputDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_EXTERNAL_OUTPUT) {
    // The box title sits two offsets above the port list's id, at 21227.
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(1227 + 2 * kLabelOffset));
    m_listPort = new wxChoice(this, 1227);
    m_listPort->Append("COM0");
    m_listPort->Append("COM1");
    m_editValue = NumberEdit(1228);
    box->Add(m_listPort, 0, wxEXPAND | wxALL, 4);
    box->Add(m_editValue, 0, wxEXPAND | wxALL, 4);
    m_body->Add(box, 0, wxEXPAND | wxALL, 6);
    Finish();
    m_listPort->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnPortChange(); });
}

// Takes over the port that ChooseOutputPort settles on, which may differ from the row just
// clicked. When the choice is refused the list is moved to COM1; SetSelection sends no event, so
// this does not run again.
void CExternalOutputDlg::OnPortChange() {
    const PortChoice choice = ChooseOutputPort(m_listPort->GetSelection());
    m_nPort = choice.port;
    if (choice.refused) {
        ShowErrorMessage(kUseCom1Message);
        m_listPort->SetSelection(1);
    }
}

void CExternalOutputDlg::Load(const DialogValues& v) {
    m_nPort = v.Int("m_nPort", 1);
    m_nValue = v.Int("m_nValue", 0);
}

void CExternalOutputDlg::Store(DialogValues& v) const {
    v.ints["m_nPort"] = m_nPort;
    v.ints["m_nValue"] = m_nValue;
}

bool CExternalOutputDlg::TransferDataToWindow() {
    m_listPort->SetSelection(m_nPort == 0 ? 0 : 1);
    m_editValue->ChangeValue(wxString::Format("%d", m_nValue));
    return true;
}

// Only the value is read here. The port is already in m_nPort, from Load or from OnPortChange.
bool CExternalOutputDlg::TransferDataFromWindow() {
    long long value;
    if (!CheckValue(m_editValue, 0, 255, value)) return false;
    m_nValue = static_cast<int>(value);
    return true;
}

// ---- image type ---------------------------------------------------------

CImageTypeDlg::CImageTypeDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_IMAGE_TYPE) {
    m_listFormat = new wxChoice(this, 1070);
    // The list position and the format code are different numbers; FormatToIndex and IndexToFormat
    // translate between them, so a row number must not be stored as a code.
    for (int i = 0; i < IMAGE_FORMAT_COUNT; ++i) m_listFormat->Append(Utf8(GetImageFormatName(i, KoreanInterface())));
    AddRow(1070, m_listFormat);
    Finish();
    m_listFormat->Bind(wxEVT_CHOICE,
                       [this](wxCommandEvent&) { m_nImageFormat = IndexToFormat(m_listFormat->GetSelection()); });
}

int CImageTypeDlg::FormatToIndex(int code) {
    // Codes that do not fit 16 bits go to row 2 before the cast, which would otherwise fold
    // 0x10002 onto code 2. This 2 is a list position, while the default 2 in Load is a format
    // code.
    return code < 0 || code > 0xFFFF ? 2 : ImageFormatListPosition(static_cast<uint16_t>(code));
}
int CImageTypeDlg::IndexToFormat(int index) { return ImageFormatFromListPosition(index); }

void CImageTypeDlg::Load(const DialogValues& v) { m_nImageFormat = v.Int("m_nImageFormat", 2); }
void CImageTypeDlg::Store(DialogValues& v) const { v.ints["m_nImageFormat"] = m_nImageFormat; }

bool CImageTypeDlg::TransferDataToWindow() {
    m_listFormat->SetSelection(FormatToIndex(m_nImageFormat));
    return true;
}

bool CImageTypeDlg::TransferDataFromWindow() {
    m_nImageFormat = IndexToFormat(m_listFormat->GetSelection());
    return true;
}

// ---- screen size --------------------------------------------------------

CScreenSizeDlg::CScreenSizeDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_SCREEN_SIZE) {
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    auto* fields = new wxFlexGridSizer(2, 6, 6);
    // The order is modules across, modules down, module width, module height. OnSizeChange and
    // both transfer methods index m_spin in this same order.
    const int edits[4] = {1025, 1026, 1027, 1028};
    for (int i = 0; i < 4; ++i) {
        // The spin carries the edit's id: the edit and its buddy are one control here.
        m_spin[i] = new wxSpinCtrl(this, edits[i], wxEmptyString, wxDefaultPosition, wxSize(150, -1),
                                   wxSP_ARROW_KEYS, 0, 1000, 0);
        fields->Add(new wxStaticText(this, wxID_ANY, DlgText(edits[i] + kLabelOffset)), 0, wxALIGN_CENTER_VERTICAL);
        fields->Add(m_spin[i]);
        // Arrow clicks and typed text arrive as different events; both must refresh the totals and
        // the picture.
        m_spin[i]->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { OnSizeChange(); });
        m_spin[i]->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSizeChange(); });
    }
    m_pixelWidth = new wxStaticText(this, 1054, wxEmptyString, wxDefaultPosition, wxSize(80, -1));
    m_pixelHeight = new wxStaticText(this, 1055, wxEmptyString, wxDefaultPosition, wxSize(80, -1));
    fields->Add(new wxStaticText(this, wxID_ANY, DlgText(1054 + kLabelOffset)));
    fields->Add(m_pixelWidth);
    fields->Add(new wxStaticText(this, wxID_ANY, DlgText(1055 + kLabelOffset)));
    fields->Add(m_pixelHeight);
    outer->Add(fields, 0, wxALL, 6);
    m_box = new wxStaticBox(this, 1050, Utf8(LoadResString(61522)), wxDefaultPosition, wxSize(300, 200));
    // The grid is a sibling of the box, not its child, so the box's rectangle and the grid's
    // position use the same coordinates. Its size is a placeholder until DrawModuleGrid lays it
    // out.
    m_grid = new wxWindow(m_box->GetParent(), 1056, wxDefaultPosition, wxSize(1, 1));
    // The system then leaves the background alone, and PaintGrid has to clear the whole area
    // itself.
    m_grid->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_grid->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintGrid(); });
    outer->Add(m_box, 0, wxALL, 6);
    m_body->Add(outer);
    Finish();
    // The keys go to the first field: the grid's picture would take them
    // and do nothing with them.
    m_grid->DisableFocusFromKeyboard();
    m_spin[0]->SetFocus();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Skip lets the sizer lay out the dialog, and the redraw is put off until after that;
        // drawn at once, the grid would be placed by the box's old rectangle.
        e.Skip();
        CallAfter([this] { DrawModuleGrid(); });
    });
}

// Reads all four spins whichever one changed, then brings the totals, their labels and the picture
// into step.
void CScreenSizeDlg::OnSizeChange() {
    m_nModulesAcross = m_spin[0]->GetValue();
    m_nModulesDown = m_spin[1]->GetValue();
    m_nModuleWidth = m_spin[2]->GetValue();
    m_nModuleHeight = m_spin[3]->GetValue();
    m_strPixelWidth = PixelTotal(m_nModulesAcross, m_nModuleWidth);
    m_strPixelHeight = PixelTotal(m_nModulesDown, m_nModuleHeight);
    m_pixelWidth->SetLabel(m_strPixelWidth);
    m_pixelHeight->SetLabel(m_strPixelHeight);
    DrawModuleGrid();
}

// Places the picture inside the box for the current module counts and asks for a repaint; the
// drawing itself is in PaintGrid. Needs m_nModulesAcross and m_nModulesDown to be set first.
void CScreenSizeDlg::DrawModuleGrid() {
    const wxRect box = m_box->GetRect();
    const ModuleGridLayout g = LayoutModuleGrid(box.x, box.y, box.width, box.height, m_nModulesAcross, m_nModulesDown);
    // A cell size of 0 tells PaintGrid to leave the area white, without single modules.
    m_nGridCell = g.drawCells ? g.cell : 0;
    if (g.w <= 0 || g.h <= 0) {
        m_grid->Hide();
        return;
    }
    m_grid->SetSize(g.x, g.y + 8, g.w, g.h);
    m_grid->Show();
    // The grid overlaps the box, its sibling, so it has to be on top to be seen.
    m_grid->Raise();
    m_grid->Refresh();
}

void CScreenSizeDlg::PaintGrid() {
    wxPaintDC dc(m_grid);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Each square is two pixels smaller than its cell, so a cell under 3 would leave nothing to
    // draw. With a cell of 10, column 2 starts at x = 21 and is 8 wide, which leaves a gap of two
    // pixels to its neighbours.
    if (m_nGridCell < 3) return;
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int r = 0; r < m_nModulesDown; ++r)
        for (int c = 0; c < m_nModulesAcross; ++c)
            dc.DrawRectangle(c * m_nGridCell + 1, r * m_nGridCell + 1, m_nGridCell - 2, m_nGridCell - 2);
}

void CScreenSizeDlg::Load(const DialogValues& v) {
    m_nModulesAcross = v.Int("m_nModulesAcross", 0);
    m_nModulesDown = v.Int("m_nModulesDown", 0);
    m_nModuleWidth = v.Int("m_nModuleWidth", 16);
    m_nModuleHeight = v.Int("m_nModuleHeight", 16);
}

void CScreenSizeDlg::Store(DialogValues& v) const {
    v.ints["m_nModulesAcross"] = m_nModulesAcross;
    v.ints["m_nModulesDown"] = m_nModulesDown;
    v.ints["m_nModuleWidth"] = m_nModuleWidth;
    v.ints["m_nModuleHeight"] = m_nModuleHeight;
    // The totals go out as text for the caller. Load does not read them back, since they follow
    // from the four numbers.
    v.strings["m_strPixelWidth"] = m_strPixelWidth.utf8_string();
    v.strings["m_strPixelHeight"] = m_strPixelHeight.utf8_string();
}

bool CScreenSizeDlg::TransferDataToWindow() {
    const int values[4] = {m_nModulesAcross, m_nModulesDown, m_nModuleWidth, m_nModuleHeight};
    // The spins can show 0 so that a board of no modules is seen as such
    // and refused on OK rather than silently made 1.
    for (int i = 0; i < 4; ++i) m_spin[i]->SetValue(std::clamp(values[i], 0, 1000));
    // The members are set again from the copy: a text event raised while the spins are being
    // filled would run OnSizeChange, which reads all four spins, some of them not yet set.
    m_nModulesAcross = values[0], m_nModulesDown = values[1], m_nModuleWidth = values[2], m_nModuleHeight = values[3];
    m_strPixelWidth = PixelTotal(m_nModulesAcross, m_nModuleWidth);
    m_strPixelHeight = PixelTotal(m_nModulesDown, m_nModuleHeight);
    m_pixelWidth->SetLabel(m_strPixelWidth);
    m_pixelHeight->SetLabel(m_strPixelHeight);
    DrawModuleGrid();
    return true;
}

bool CScreenSizeDlg::TransferDataFromWindow() {
    const int values[4] = {m_spin[0]->GetValue(), m_spin[1]->GetValue(), m_spin[2]->GetValue(), m_spin[3]->GetValue()};
    // A board of 0 modules or of modules 0 pixels wide cannot be shown or sent.
    if (!ScreenSizeAcceptable(values[0], values[1], values[2], values[3])) {
        // Looks for the first field out of range, reports that one only and moves the focus to it.
        // The test on values[i] comes before CheckRange's result is dereferenced, which holds a
        // message only for a value out of range.
        for (int i = 0; i < 4; ++i)
            if (values[i] < 1 || values[i] > 1000) {
                ShowErrorMessage(*CheckRange(values[i], 1, 1000, KoreanInterface()));
                m_spin[i]->SetFocus();
                break;
            }
        return false;
    }
    m_nModulesAcross = values[0], m_nModulesDown = values[1], m_nModuleWidth = values[2], m_nModuleHeight = values[3];
    m_strPixelWidth = PixelTotal(m_nModulesAcross, m_nModuleWidth);
    m_strPixelHeight = PixelTotal(m_nModulesDown, m_nModuleHeight);
    return true;
}

// ---- preview settings ---------------------------------------------------

CPreviewSettingsDlg::CPreviewSettingsDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_PREVIEW_SETTINGS) {
    m_listZoom = new wxChoice(this, 1130);
    // The rows show 1 to 8 but the member holds the row number: index 0 is zoom 1, index 7 is zoom
    // 8.
    for (int i = 1; i <= 8; ++i) m_listZoom->Append(wxString::Format("%d", i));
    m_checkGrid = new wxCheckBox(this, 1131, DlgText(1131));
    AddRow(1130, m_listZoom);
    m_body->Add(m_checkGrid, 0, wxALL, 6);
    Finish();
}

void CPreviewSettingsDlg::Load(const DialogValues& v) {
    m_nZoomIndex = v.Int("m_nZoomIndex", 0);
    m_bShowGrid = v.Int("m_bShowGrid", 0) != 0;
}

void CPreviewSettingsDlg::Store(DialogValues& v) const {
    v.ints["m_nZoomIndex"] = m_nZoomIndex;
    v.ints["m_bShowGrid"] = m_bShowGrid ? 1 : 0;
}

bool CPreviewSettingsDlg::TransferDataToWindow() {
    m_listZoom->SetSelection(std::clamp(m_nZoomIndex, 0, 7));
    m_checkGrid->SetValue(m_bShowGrid);
    return true;
}

bool CPreviewSettingsDlg::TransferDataFromWindow() {
    // With no row chosen GetSelection gives -1, which becomes row 0.
    m_nZoomIndex = std::max(0, m_listZoom->GetSelection());
    m_bShowGrid = m_checkGrid->GetValue();
    return true;
}

// ---- tab positions ------------------------------------------------------

CTabPositionDlg::CTabPositionDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_TAB_POSITION) {
    // The heading is at 21133, two offsets above the tab edit; that edit's own label is at 11133.
    m_body->Add(new wxStaticText(this, wxID_ANY, DlgText(1133 + 2 * kLabelOffset)), 0, wxALL, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_editTab = NumberEdit(1133);
    m_editPosition = NumberEdit(1134);
    row->Add(new wxStaticText(this, wxID_ANY, DlgText(1133 + kLabelOffset)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    row->Add(m_editTab);
    row->Add(new wxStaticText(this, wxID_ANY, DlgText(1134 + kLabelOffset)), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
    row->Add(m_editPosition);
    m_body->Add(row, 0, wxALL, 6);
    Finish();
    m_editTab->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTabChange(); });
    m_editPosition->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnPositionChange(); });
}

// Shows the position that belongs to the tab just typed. m_bFilling marks changes made by the
// code, so that filling one edit is not taken for typing in the other.
void CTabPositionDlg::OnTabChange() {
    if (m_bFilling) return;
    long long typed = 0;
    if (!m_editTab->GetValue().ToLongLong(&typed)) return;  // still typing
    // NextTab gets the typed number and the previous tab and settles the tab to use; if that
    // differs from the typed number, the edit is corrected to match.
    m_nTab = NextTab(typed, m_nTab);
    m_bFilling = true;
    if (typed != m_nTab) m_editTab->ChangeValue(wxString::Format("%u", m_nTab));
    // Tabs count from 1 and the array from 0: tab 3 is entry 2. m_nTab must therefore not drop
    // below 1.
    m_nPosition = static_cast<int>(m_tabPositions[m_nTab - 1]);
    m_editPosition->ChangeValue(wxString::Format("%d", m_nPosition));
    m_bFilling = false;
}

// Writes the typed position straight into the array entry of the current tab, so moving to another
// tab loses nothing.
void CTabPositionDlg::OnPositionChange() {
    if (m_bFilling) return;
    long long typed = 0;
    if (!m_editPosition->GetValue().ToLongLong(&typed)) return;
    const int position = NextTabPosition(typed, m_nPosition);
    // The edit is rewritten only when the number had to be corrected; doing it at each key would
    // disturb the insertion point while typing.
    if (position != typed) {
        m_bFilling = true;
        m_editPosition->ChangeValue(wxString::Format("%d", position));
        m_bFilling = false;
    }
    m_nPosition = position;
    m_tabPositions[m_nTab - 1] = static_cast<uint32_t>(position);
}

void CTabPositionDlg::Load(const DialogValues& v) {
    m_tabPositions = v.Array("m_tabPositions");
    // The array is brought into shape before use, since the handlers index it by tab without a
    // check of their own.
    NormaliseTabPositions(m_tabPositions);
}

void CTabPositionDlg::Store(DialogValues& v) const { v.arrays["m_tabPositions"] = m_tabPositions; }

// The dialog opens on tab 1 with its position. Both edits and both members are set together,
// because OnPositionChange writes to whichever tab m_nTab names.
bool CTabPositionDlg::TransferDataToWindow() {
    NormaliseTabPositions(m_tabPositions);
    m_nTab = 1;
    m_nPosition = static_cast<int>(m_tabPositions[0]);
    m_bFilling = true;
    m_editTab->ChangeValue("1");
    m_editPosition->ChangeValue(wxString::Format("%d", m_nPosition));
    m_bFilling = false;
    return true;
}

// The positions are already in m_tabPositions, entered as they were typed; only the tab number is
// still checked, and it is not stored.
bool CTabPositionDlg::TransferDataFromWindow() {
    long long tab;
    if (!CheckValue(m_editTab, 1, kTabPositionCount, tab)) return false;
    return true;
}

// ---- colour item --------------------------------------------------------

CColorItemDlg::CColorItemDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_COLOR_ITEM) {
    m_picker = new CColourPickerButton(this, 1155, CColourPickerButton::Kind::Picker);
    AddRow(1155, m_picker);
    Finish();
    // The picker reports a choice by an event that carries the colour in its extra long. The
    // member is read back from the picker, so it matches what the button shows. As this keeps
    // m_crColor current, OK has nothing to transfer.
    Bind(EVT_PICKER_COLOR_CHOSEN, [this](wxCommandEvent& e) {
        if (e.GetId() != 1155) return;
        m_picker->SetColour(static_cast<uint32_t>(e.GetExtraLong()));
        m_crColor = m_picker->GetColour();
    });
}

// The colour travels through the int map by casts both ways, which keep all 32 bits.
void CColorItemDlg::Load(const DialogValues& v) { m_crColor = static_cast<uint32_t>(v.Int("m_crColor", 0)); }
void CColorItemDlg::Store(DialogValues& v) const { v.ints["m_crColor"] = static_cast<int>(m_crColor); }

bool CColorItemDlg::TransferDataToWindow() {
    m_picker->SetColour(m_crColor);
    return true;
}

// ---- LED colours --------------------------------------------------------

CLedColorDlg::CLedColorDlg(wxWindow* parent) : CPropertyDialog(parent, IDD_LED_COLOR) {
    m_first = new CColourPickerButton(this, 1241, CColourPickerButton::Kind::LedPicker);
    m_second = new CColourPickerButton(this, 1156, CColourPickerButton::Kind::LedPicker);
    AddRow(1241, m_first);
    AddRow(1156, m_second);
    Finish();
    // Both buttons send the same event type, so the control id decides which colour changes; an
    // event with another id is ignored.
    Bind(EVT_LEDPICKER_COLOR_CHOSEN, [this](wxCommandEvent& e) {
        const uint32_t cr = static_cast<uint32_t>(e.GetExtraLong());
        if (e.GetId() == 1241) {
            m_first->SetColour(cr);
            m_crFirstLed = m_first->GetColour();
        } else if (e.GetId() == 1156) {
            m_second->SetColour(cr);
            m_crSecondLed = m_second->GetColour();
        }
    });
}

void CLedColorDlg::Load(const DialogValues& v) {
    // These defaults apply only when the values hold no colour under the key; a stored 0 is kept
    // as 0.
    m_crFirstLed = static_cast<uint32_t>(v.Int("m_crFirstLed", 0x0000FF));
    m_crSecondLed = static_cast<uint32_t>(v.Int("m_crSecondLed", 0x00FF00));
}

void CLedColorDlg::Store(DialogValues& v) const {
    v.ints["m_crFirstLed"] = static_cast<int>(m_crFirstLed);
    v.ints["m_crSecondLed"] = static_cast<int>(m_crSecondLed);
}

bool CLedColorDlg::TransferDataToWindow() {
    m_first->SetColour(m_crFirstLed);
    m_second->SetColour(m_crSecondLed);
    return true;
}

// Ties each dialog id to the function that runs its class. Call it before a dialog is asked for by
// id; a new property dialog needs its own line here. The item and text dialogs are registered by
// their own functions at the end.
void RegisterPropertyDialogs() {
    CWxDialogRunner::Register(IDD_WAIT_TIME, RunPropertyDialog<CWaitTimeDlg>);
    CWxDialogRunner::Register(IDD_TIME_SCHEDULE, RunPropertyDialog<CTimeScheduleDlg>);
    CWxDialogRunner::Register(IDD_BRIGHTNESS, RunPropertyDialog<CBrightnessDlg>);
    CWxDialogRunner::Register(IDD_KEY_ID, RunPropertyDialog<CKeyIdDlg>);
    CWxDialogRunner::Register(IDD_DATE_SCHEDULE, RunPropertyDialog<CDateScheduleDlg>);
    CWxDialogRunner::Register(IDD_EXTERNAL_OUTPUT, RunPropertyDialog<CExternalOutputDlg>);
    CWxDialogRunner::Register(IDD_IMAGE_TYPE, RunPropertyDialog<CImageTypeDlg>);
    CWxDialogRunner::Register(IDD_SCREEN_SIZE, RunPropertyDialog<CScreenSizeDlg>);
    CWxDialogRunner::Register(IDD_PREVIEW_SETTINGS, RunPropertyDialog<CPreviewSettingsDlg>);
    CWxDialogRunner::Register(IDD_TAB_POSITION, RunPropertyDialog<CTabPositionDlg>);
    CWxDialogRunner::Register(IDD_COLOR_ITEM, RunPropertyDialog<CColorItemDlg>);
    CWxDialogRunner::Register(IDD_LED_COLOR, RunPropertyDialog<CLedColorDlg>);
    CWxDialogRunner::Register(IDD_ANNUAL_SCHEDULE, RunPropertyDialog<CAnnualScheduleDlg>);
    CWxDialogRunner::Register(IDD_AREA_SELECT, RunPropertyDialog<CAreaSelectDlg>);
    CWxDialogRunner::Register(IDD_ACTIVE_IMAGE, RunPropertyDialog<CActiveImageDlg>);
    CWxDialogRunner::Register(IDD_MOVIE, RunPropertyDialog<CMovieDlg>);
    CWxDialogRunner::Register(IDD_BUILTIN_IMAGE, RunPropertyDialog<CBuiltInImageDlg>);
    RegisterItemDialogs();
    RegisterTextAddDialog();
}

} // namespace orvix
