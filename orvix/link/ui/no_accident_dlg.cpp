/*
 * Shows accident-free hours and dates for editing and exchanges them with a board, for a single
 * record in one dialog and for a table of departments in the other. The record is what counts and
 * the controls only display it: edits are written into it as they are typed, and the display is
 * made from it again after a change of unit, a change of department or a read. Typed numbers are
 * checked before OK, Send and such a change. A read replaces the dialog's copy only after it has
 * succeeded. A send first turns the copy into the values shown, then runs the board command.
 */
#include "no_accident_dlg.h"
#include "dialog_exchange.h"

#include "dialog_texts.h"
#include "orvix/controls/board_text_check.h"
#include "orvix/controls/date_field.h"
#include "orvix/link/board_commands.h"
#include "orvix/link/link_constants.h"
#include "orvix/link/no_accident_values.h"
#include "orvix/model/frame_settings.h"
#include "platform/reasons.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/ui_services.h"

#include <cstdio>
#include <vector>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
constexpr unsigned IDS_HELP_UNIT = 61516;
constexpr unsigned IDS_HELP_TARGET = 61517;
constexpr unsigned IDS_HELP_INCREMENT = 61518;
constexpr unsigned IDS_HELP_ACHIEVED = 61519;
constexpr unsigned IDS_HELP_EXPECTED = 61520;
constexpr unsigned IDS_HELP_START = 61521;
// OnInitDialog puts this text in the help box; the other help texts replace it when a field gets
// the focus.
constexpr unsigned IDS_HELP_START_LINE = 61535;
constexpr unsigned IDS_DEPARTMENT = 61565;
enum { IDC_GROUP_HELP = 2228 };

constexpr unsigned IDS_UNIT_DAY = 62157;
constexpr unsigned IDS_UNIT_HOUR = 62158;
// The short hour text stands beside the number fields; the long one is for the unit list and the
// out-of-range box.
constexpr unsigned IDS_UNIT_HOUR_SHORT = 62159;
constexpr unsigned IDS_VALUE_OUT_OF_RANGE = 62870;

// The Korean interface keeps the program's own words; the others read the
// language's.
wxString UnitText(bool korean, const char* koreanText, unsigned id) {
    return wxString::FromUTF8(korean ? std::string(koreanText) : LoadResString(id));
}

// The positions are the unit codes, 0 for days and 1 for hours, so the order must stay. The list
// is cleared first because OnInitDialog runs again after a read and would otherwise add both
// entries twice.
void FillUnits(wxChoice* c, bool korean) {
    c->Clear();
    c->Append(UnitText(korean, "일", IDS_UNIT_DAY));
    c->Append(UnitText(korean, "시간", IDS_UNIT_HOUR));
}

// Label, control: one row of a two-column grid.
template <class Control>
Control* Row(wxWindow* parent, wxSizer* grid, unsigned dialog, Control* control) {
    // A label's text is stored under its control's identifier plus 10000: control 1146 has its
    // label at 11146. A new field needs a text there too. The control comes back with its own
    // type, so the caller can store it directly.
    grid->Add(new wxStaticText(parent, wxID_ANY, DlgText(dialog, static_cast<unsigned>(control->GetId()) + 10000)), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, wxEXPAND);
    return control;
}

std::string Text(const wxTextCtrl* t) { return t->GetValue().ToStdString(wxConvUTF8); }

// The refusal of a typed value: the field's label (its blanks of alignment
// made one), the largest number and the unit. The table text is never a
// format: each "%s" takes the next piece.
std::string OutOfRangeText(const std::string& label, int64_t largest, const std::string& unit) {
    std::string field;
    // A blank is kept only after a character that is no blank, so leading blanks vanish and runs
    // shrink to one; the loop below drops a last one. "  Goal   days " becomes "Goal days".
    for (char c : label)
        if (c != ' ' || (!field.empty() && field.back() != ' ')) field += c;
    while (!field.empty() && field.back() == ' ') field.pop_back();
    std::string text = LoadResString(IDS_VALUE_OUT_OF_RANGE);
    size_t at = 0;
    // The search goes on behind the piece just put in, so a "%s" inside a label is not filled in
    // turn. "%s: 0-%s %s" with Target, 100 and days gives "Target: 0-100 days". When the text has
    // fewer places, the remaining pieces are left out.
    for (const std::string& piece : {field, std::to_string(largest), unit}) {
        at = text.find("%s", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, piece);
        at += piece.size();
    }
    return text;
}

// The first of `edits` whose text is no whole number from 0 to `largest`
// is named in a box and gets the keyboard: false.
bool CheckTexts(wxDialog* dlg, unsigned dialog, std::initializer_list<wxTextCtrl*> edits, int64_t largest,
                const wxString& unit) {
    // The order of the list decides which field is named when several are wrong, as the check
    // stops at the first.
    for (wxTextCtrl* edit : edits) {
        if (TypedValue(Text(edit), largest)) continue;
        const std::string label = LoadDialogText(dialog, static_cast<unsigned>(edit->GetId()) + 10000);
        Ui().ShowMessage(OutOfRangeText(label, largest, unit.utf8_string()), DlgText(dialog, 0).utf8_string(),
                         MsgIcon::Warning);
        // The focus moves only in a dialog on the screen; the check itself also works on one not
        // yet shown.
        if (dlg->IsShown()) edit->SetFocus();
        return false;
    }
    return true;
}

uint32_t ClockToday() { return CurrentDateYymmdd(); }

// The buttons both dialogs end with ("전송", "가져오기", "확인", "취소"),
// then the layout.
void FinishLayout(wxDialog* dlg, wxSizer* top, unsigned dialog, int send, int getInfo) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The buttons stand in this order from left to right. Send and the read button find their
    // captions under their own identifiers, which differ between the dialogs; OK and Cancel use 1
    // and 2.
    for (int id : {send, getInfo, static_cast<int>(wxID_OK), static_cast<int>(wxID_CANCEL)}) {
        const unsigned text = id == wxID_OK ? 1u : id == wxID_CANCEL ? 2u : static_cast<unsigned>(id);
        buttons->Add(new wxButton(dlg, id, DlgText(dialog, text)), 0, wxLEFT, 6);
    }
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    // The fit measures what the sizer holds now, so this function has to come after all other rows
    // are added.
    dlg->SetSizerAndFit(top);
}

} // namespace

// wxDateTime counts months from 0, hence the 1 added: 5 March 2024 gives 24 * 10000 + 3 * 100 + 5
// = 240305. A picker without a valid date gives 0, the value for a date never set.
uint32_t YymmddOfPicker(const wxDatePickerCtrl* picker) {
    const wxDateTime d = picker->GetValue();
    if (!d.IsValid()) return 0;
    return static_cast<uint32_t>((d.GetYear() % 100) * 10000 + (d.GetMonth() + 1) * 100 + d.GetDay());
}

void SetPickerYymmdd(wxDatePickerCtrl* picker, uint32_t yymmdd, uint32_t today) {
    // A date the record cannot mean is shown as today, and a send writes
    // the date shown (RecordAsShown, DepartmentAsShown).
    yymmdd = ShownDate(yymmdd, today);
    // 240305 splits into day 5, month 3 and year 2024, and the month goes to wxDateTime as 2. The
    // replacement by ShownDate has to come first: a 0 split here would give month -1.
    const int day = static_cast<int>(yymmdd % 100), month = static_cast<int>(yymmdd / 100 % 100);
    const int year = 2000 + static_cast<int>(yymmdd / 10000 % 100);
    picker->SetValue(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), wxDateTime::Month(month - 1), year));
}

namespace {
// The field's label as a sentence names it: its blanks of alignment and
// its colon gone.
std::string FieldName(unsigned dialog, unsigned control) {
    // The end is stripped of blanks and colons in whatever order they stand, so "Start  date :"
    // becomes "Start date".
    std::string label = DlgText(dialog, control + 10000).utf8_string();
    std::string name;
    for (char c : label)
        if (c != ' ' || (!name.empty() && name.back() != ' ')) name += c;
    while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
    return name;
}

// One date read from the board, as the notice names it.
struct ReadDate {
    std::string field;  // the department and the field's label
    uint32_t yymmdd = 0;
};

// Read from a board, a date no calendar has is shown as today (and a send
// writes that): the user is told which, as the board holds them. A date
// never set (0) is no news.
void TellImpossibleDates(const std::vector<ReadDate>& dates) {
    constexpr unsigned IDS_BOARD_DATES_IMPOSSIBLE = 62392;
    std::string list;
    for (const ReadDate& d : dates) {
        if (d.yymmdd == 0 || IsCalendarDate(d.yymmdd)) continue;
        char value[16];
        // Six digits keep the leading zeros, so 51301 reads as 051301, with its month 13 visible.
        // The buffer also holds the ten digits of the largest 32-bit number.
        std::snprintf(value, sizeof value, "%06u", d.yymmdd);
        list += (list.empty() ? "" : ", ") + d.field + " " + value;
    }
    // All the dates found go into one box, parted by commas; with none there is no box.
    if (!list.empty())
        Ui().ShowMessage(FillText(LoadResString(IDS_BOARD_DATES_IMPOSSIBLE), {list}), kAppCaption, MsgIcon::Warning);
}
} // namespace

// ---------------------------------------------------------------------------

CNoAccidentDlg::CNoAccidentDlg(wxWindow* parent, CLinkFrame& frame, bool korean)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_today(ClockToday), m_frame(frame), m_bKorean(korean) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The columns are label, control and unit. A row without a unit needs a spacer in the third
    // cell, or the next label would slide into it.
    auto* grid = new wxFlexGridSizer(3, 4, 6);
    // The edit and unit arrive as references to the member pointers, so this sets the members as
    // well as adding the row.
    auto unitRow = [&](int editId, int unitId, wxTextCtrl*& edit, wxStaticText*& unit) {
        edit = new wxTextCtrl(this, editId, "", wxDefaultPosition, wxSize(120, -1));
        unit = new wxStaticText(this, unitId, "", wxDefaultPosition, wxSize(40, -1));
        Row(this, grid, IDD, edit);
        grid->Add(unit, 0, wxALIGN_CENTER_VERTICAL);
    };
    m_unit = Row(this, grid, IDD, new wxChoice(this, IDC_UNIT));
    grid->AddSpacer(1);
    unitRow(IDC_TARGET, IDC_TARGET_UNIT, m_target, m_targetUnit);
    unitRow(IDC_ACHIEVED, IDC_ACHIEVED_UNIT, m_achieved, m_achievedUnit);
    unitRow(IDC_INCREMENT, IDC_INCREMENT_UNIT, m_increment, m_incrementUnit);
    m_expected = Row(this, grid, IDD, new CDateField(this, IDC_EXPECTED_DATE));
    grid->AddSpacer(1);
    m_start = Row(this, grid, IDD, new CDateField(this, IDC_START_DATE));
    grid->AddSpacer(1);
    top->Add(grid, 0, wxALL, 10);
    auto* help = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_HELP));
    m_help = new wxStaticText(help->GetStaticBox(), IDC_HELP, "", wxDefaultPosition, wxSize(300, 40));
    help->Add(m_help, 0, wxEXPAND | wxALL, 4);
    top->Add(help, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    FinishLayout(this, top, IDD, IDC_SEND, IDC_GET_INFO);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, IDC_SEND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGetInfo(); }, IDC_GET_INFO);
    // Skip passes the click on to wxDialog, which closes the dialog. Without it the click ends
    // here and the dialog stays open.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        if (CheckTypedValues()) e.Skip();
    }, wxID_OK);
    m_unit->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnUnitChanged(); });
    // The three number handlers differ only in the pair of record fields they write. ShowValues
    // fills the fields with ChangeValue, which sends no text event, so showing a value never
    // rewrites its hours.
    m_target->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        OnValueEdited(m_target, m_record.targetLow, m_record.targetHigh, m_strTarget);
    });
    m_achieved->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        OnValueEdited(m_achieved, m_record.achievedLow, m_record.achievedHigh, m_strAchieved);
    });
    m_increment->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        OnValueEdited(m_increment, m_record.incrementLow, m_record.incrementHigh, m_strIncrement);
    });
    m_expected->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { m_record.expectedDate = YymmddOfPicker(m_expected); });
    m_start->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) { m_record.startDate = YymmddOfPicker(m_start); });
    const std::pair<wxWindow*, unsigned> helps[] = {{m_unit, IDS_HELP_UNIT},          {m_target, IDS_HELP_TARGET},
                                                    {m_increment, IDS_HELP_INCREMENT}, {m_achieved, IDS_HELP_ACHIEVED},
                                                    {m_expected, IDS_HELP_EXPECTED},   {m_start, IDS_HELP_START}};
    // Focus events do not travel up to the parent window, so each control gets its own handler.
    // The text number is copied into the handler because the loop's variables are gone when it
    // runs.
    for (const auto& [w, text] : helps)
        w->Bind(wxEVT_SET_FOCUS, [this, t = text](wxFocusEvent& e) {
            SetHelp(t);
            // The control's own focus handling needs the event too.
            e.Skip();
        });
}

void CNoAccidentDlg::SetHelp(unsigned text) {
    // The line break sets these texts one line lower than the opening text from OnInitDialog,
    // which has none.
    m_strHelp = "\n" + LoadResString(text);
    m_help->SetLabel(WxText(m_strHelp));
}

// Runs when the dialog opens and again after a read, so everything on the screen is made from
// m_record here. m_nUnit has to be set before the unit labels and the values, which both depend on
// it. A unit other than 1 is shown as days without changing the record.
void CNoAccidentDlg::OnInitDialog() {
    FillUnits(m_unit, m_bKorean);
    m_nUnit = m_record.unit == 1 ? 1 : 0;
    m_unit->SetSelection(m_nUnit);
    ShowUnitTexts();
    ShowValues();
    SetPickerYymmdd(m_expected, m_record.expectedDate, m_today());
    SetPickerYymmdd(m_start, m_record.startDate, m_today());
    // The caller sets m_bLinkOpen before the dialog opens; with 0 neither board button can be
    // pressed.
    FindWindow(IDC_SEND)->Enable(m_bLinkOpen != 0);
    FindWindow(IDC_GET_INFO)->Enable(m_bLinkOpen != 0);
    m_strHelp = LoadResString(IDS_HELP_START_LINE);
    m_help->SetLabel(WxText(m_strHelp));
}

void CNoAccidentDlg::ShowUnitTexts() {
    const wxString unit = m_nUnit == 0 ? UnitText(m_bKorean, "일", IDS_UNIT_DAY)
                                       : UnitText(m_bKorean, "시", IDS_UNIT_HOUR_SHORT);
    for (wxStaticText* t : {m_targetUnit, m_achievedUnit, m_incrementUnit}) t->SetLabel(unit);
}

void CNoAccidentDlg::ShowValues() {
    // The texts only: the record keeps its hours until a value is edited.
    const uint32_t unit = static_cast<uint32_t>(m_nUnit);
    m_strTarget = HoursText(JoinHours(m_record.targetLow, m_record.targetHigh), unit);
    m_strAchieved = HoursText(JoinHours(m_record.achievedLow, m_record.achievedHigh), unit);
    m_strIncrement = HoursText(JoinHours(m_record.incrementLow, m_record.incrementHigh), unit);
    m_target->ChangeValue(WxText(m_strTarget));
    m_achieved->ChangeValue(WxText(m_strAchieved));
    m_increment->ChangeValue(WxText(m_strIncrement));
}

// Low and high refer to the two halves of one value in m_record. This runs at every change of the
// text and checks nothing: a half-typed number must not raise a box, so the check waits for OK,
// Send or a new unit.
void CNoAccidentDlg::OnValueEdited(wxTextCtrl* edit, int32_t& low, int32_t& high, std::string& text) {
    text = Text(edit);
    SplitHours(HoursOfText(text, static_cast<uint32_t>(m_nUnit)), low, high);
}

bool CNoAccidentDlg::CheckTypedValues() {
    // The limit is kept in hours and turned into the unit of m_nUnit, the one the texts were typed
    // in. The selection in the list may already be the new unit when OnUnitChanged asks.
    const uint32_t unit = static_cast<uint32_t>(m_nUnit);
    return CheckTexts(this, IDD, {m_target, m_achieved, m_increment}, LargestTyped(kNoAccidentMaxHours, unit),
                      unit == 0 ? UnitText(m_bKorean, "일", IDS_UNIT_DAY) : UnitText(m_bKorean, "시간", IDS_UNIT_HOUR));
}

void CNoAccidentDlg::OnUnitChanged() {
    // A value typed in the old unit that the record cannot hold is not
    // shown again as another number: the unit stays until it is mended.
    if (!CheckTypedValues()) {
        // SetSelection sends no event, so putting the old unit back does not start this handler
        // again.
        m_unit->SetSelection(m_nUnit);
        return;
    }
    // The hours in the record stay as they are. Only the unit changes, and the texts are made
    // again from the same hours.
    const int sel = m_unit->GetSelection();
    m_nUnit = sel == 1 ? 1 : 0;
    m_record.unit = static_cast<uint32_t>(m_nUnit);
    ShowUnitTexts();
    ShowValues();
}

// Reads the board's record in fixed steps: a one-way link is refused first, then the exchange
// starts, the handshake is made and the record is read. Result 1 stands for a failed link or
// handshake, 2 for a failed read. Each of these exits leaves m_record untouched.
void CNoAccidentDlg::OnGetInfo() {
    if (ReadRefusedOverOneWay(m_frame, OneWayCannotReadText())) return;
    CDialogButtonExchange exchange(*this, m_frame, BoardWait::Reading);
    if (!exchange) return;
    CBoardProtocol& p = m_frame.m_protocol;
    if (p.m_nLinkKind == LINK_NETWORK && !m_frame.EnsureLinkOpen()) return exchange.Failed(1);
    // Cancel is asked after the call returns, so a reply that came in after the user gave up is
    // not used.
    if (!p.Handshake() || exchange.Cancelled()) return exchange.Failed(1, NoValidReplyResult(m_frame));
    if (!p.ReadNoAccident() || exchange.Cancelled()) return exchange.Failed(2, NoValidReplyResult(m_frame));
    // The waiting display ends before the fields are refilled and a box about dates may open.
    exchange.CloseWait();
    m_record = p.m_noAccident;
    OnInitDialog();
    // The dates come from the record, since the pickers already show today in place of an
    // impossible one.
    TellImpossibleDates({{FieldName(IDD, IDC_EXPECTED_DATE), m_record.expectedDate},
                         {FieldName(IDD, IDC_START_DATE), m_record.startDate}});
}

void CNoAccidentDlg::OnSend() {
    if (!CheckTypedValues()) return;
    CDialogButtonExchange exchange(*this, m_frame);
    if (!exchange) return;
    // The board gets what the dialog shows: in days, whole days; the unit
    // and the dates shown.
    const uint32_t today = m_today();
    // The date is fetched once, so the dates shown and the update date agree even when midnight
    // passes during the send.
    NoAccidentRecord sent = RecordAsShown(m_record, static_cast<uint32_t>(m_nUnit), today);
    sent.updateDate = today;
    // The dialog takes the rounded record before the command runs, and keeps it whether or not the
    // board confirms.
    m_record = sent;
    const TargetsReport r = RunBoardCommand(m_frame, BoardCommandKind::NoAccident, NoAccidentCommand(sent), {}, &exchange);
    // The link's own copy follows only when every target has confirmed; otherwise it still holds
    // the earlier record.
    if (r.AllConfirmed()) m_frame.m_protocol.m_noAccident = sent;
}

// ---------------------------------------------------------------------------

CDeptNoAccidentDlg::CDeptNoAccidentDlg(wxWindow* parent, CLinkFrame& frame, bool korean)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_pTable(std::make_unique<DepartmentTable>()), m_today(ClockToday),
      m_frame(frame), m_bKorean(korean) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Two columns are enough here, as no unit stands beside the numbers.
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    m_department = Row(this, grid, IDD, new wxChoice(this, IDC_DEPARTMENT));
    m_name = Row(this, grid, IDD, new wxTextCtrl(this, IDC_NAME, "", wxDefaultPosition, wxSize(200, -1)));
    m_unit = Row(this, grid, IDD, new wxChoice(this, IDC_UNIT));
    m_target = Row(this, grid, IDD, new wxTextCtrl(this, IDC_TARGET));
    m_achieved = Row(this, grid, IDD, new wxTextCtrl(this, IDC_ACHIEVED));
    m_increment = Row(this, grid, IDD, new wxTextCtrl(this, IDC_INCREMENT));
    m_expected = Row(this, grid, IDD, new CDateField(this, IDC_EXPECTED_DATE));
    m_start = Row(this, grid, IDD, new CDateField(this, IDC_START_DATE));
    top->Add(grid, 0, wxALL, 10);
    FinishLayout(this, top, IDD, IDC_SEND, IDC_GET_INFO);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, IDC_SEND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGetInfo(); }, IDC_GET_INFO);
    // OK keeps the dialog open over a name the board cannot hold, as Send
    // does: the table would take '?' for each of those characters.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        // The name is examined only after the numbers pass, so the user gets one complaint at a
        // time.
        if (CheckTypedValues() && AcceptBoardText(m_strName)) e.Skip();
    }, wxID_OK);
    // A value typed that the record cannot hold keeps its department and
    // unit on the screen until it is mended.
    m_department->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // Nor is another department shown while its name holds characters
        // the board cannot hold.
        if (!CheckTypedValues() || !AcceptBoardText(m_strName)) {
            // The list has already moved to the new entry, while the fields still belong to
            // m_nDepartment; this brings them together again.
            m_department->SetSelection(m_nDepartment);
            return;
        }
        // The index changes only after the checks, because Current() follows it and the edits
        // belong to the old department. With no selection the list gives -1, which becomes 0.
        m_nDepartment = std::clamp(m_department->GetSelection(), 0, static_cast<int>(kBoardDepartmentCount) - 1);
        ShowDepartment();
    });
    m_unit->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        if (!CheckTypedValues()) {
            m_unit->SetSelection(m_nUnit);
            return;
        }
        m_nUnit = m_unit->GetSelection() == 1 ? 1 : 0;
        // ShowDepartment takes the unit from the record, so a change made to m_nUnit alone would
        // be lost on the next line.
        Current().unit = m_nUnit;
        ShowDepartment();
    });
    m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // ShowDepartment sets m_bFilling while it writes the fields; only the user's typing may
        // reach the record.
        if (m_bFilling) return;
        m_strName = Text(m_name);
        // The table holds names in code page 949, while m_strName keeps the UTF-8 text that
        // AcceptBoardText examines.
        SetDepartmentName(Current(), Utf8ToCp949(m_strName));
    });
    // Pointers to members let one handler serve all three numbers. The record is looked up through
    // Current() when the event comes, so an edit lands in the department then on the screen.
    const std::pair<wxTextCtrl*, int32_t DepartmentRecord::*> values[] = {
        {m_target, &DepartmentRecord::target},
        {m_achieved, &DepartmentRecord::achieved},
        {m_increment, &DepartmentRecord::increment}};
    for (const auto& [edit, field] : values)
        edit->Bind(wxEVT_TEXT, [this, e = edit, f = field](wxCommandEvent&) {
            if (m_bFilling) return;
            Current().*f = DepartmentHoursOfText(Text(e), Current().unit);
        });
    m_expected->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) {
        Current().expectedDate = static_cast<int32_t>(YymmddOfPicker(m_expected));
    });
    m_start->Bind(wxEVT_DATE_CHANGED, [this](wxDateEvent&) {
        Current().startDate = static_cast<int32_t>(YymmddOfPicker(m_start));
    });
}

void CDeptNoAccidentDlg::OnInitDialog() {
    m_department->Clear();
    // Departments are numbered from 1 for the user but indexed from 0: the first entry is
    // department 1 and table element 0.
    for (size_t i = 1; i <= kBoardDepartmentCount; ++i)
        m_department->Append(ResText(IDS_DEPARTMENT) + wxString::Format("%zu", i));
    // A caller may preset the department. It is brought into range here because Current() indexes
    // the table without a check.
    m_nDepartment = std::clamp(m_nDepartment, 0, static_cast<int>(kBoardDepartmentCount) - 1);
    m_department->SetSelection(m_nDepartment);
    FillUnits(m_unit, m_bKorean);
    FindWindow(IDC_SEND)->Enable(m_bLinkOpen != 0);
    FindWindow(IDC_GET_INFO)->Enable(m_bLinkOpen != 0);
    ShowDepartment();
}

void CDeptNoAccidentDlg::ShowDepartment() {
    DepartmentRecord& r = Current();
    // This and the next line change the table itself, not just the display: an unknown unit
    // becomes days, and an increment of 0 or less becomes 24 hours, one day. Both must precede
    // DepartmentAsShown, which works from the mended record.
    if (r.unit != 0 && r.unit != 1) r.unit = 0;
    if (r.increment <= 0) r.increment = 24;
    m_nUnit = r.unit;
    // The numbers a send would write (DepartmentAsShown): whole days, or
    // hours, never below 0.
    const DepartmentRecord shown = DepartmentAsShown(r, m_today());
    // The table counts in hours in either unit, so 72 is shown as 3 in days and as 72 in hours.
    const int32_t per = m_nUnit == 0 ? 24 : 1;
    const auto name = reinterpret_cast<const char*>(r.name.data());
    // The name is a field of fixed size that may be filled to its last byte without a terminator;
    // strnlen stops at its end.
    m_strName = Cp949ToUtf8(std::string_view(name, strnlen(name, r.name.size())));
    m_strTarget = std::to_string(shown.target / per);
    m_strAchieved = std::to_string(shown.achieved / per);
    m_strIncrement = std::to_string(shown.increment / per);
    // The flag is up while the fields are written, so the name and number handlers ignore it and
    // the hours behind rounded days survive.
    m_bFilling = true;
    m_unit->SetSelection(m_nUnit);
    m_name->ChangeValue(WxText(m_strName));
    m_target->ChangeValue(WxText(m_strTarget));
    m_achieved->ChangeValue(WxText(m_strAchieved));
    m_increment->ChangeValue(WxText(m_strIncrement));
    SetPickerYymmdd(m_expected, static_cast<uint32_t>(r.expectedDate), m_today());
    SetPickerYymmdd(m_start, static_cast<uint32_t>(r.startDate), m_today());
    m_bFilling = false;
}

bool CDeptNoAccidentDlg::CheckTypedValues() {
    const uint32_t unit = static_cast<uint32_t>(m_nUnit);
    // Only the department on the screen is checked. That suffices for typed values, since the list
    // does not leave a department until its values pass.
    return CheckTexts(this, IDD, {m_target, m_achieved, m_increment}, LargestTyped(kDepartmentMaxHours, unit),
                      unit == 0 ? UnitText(m_bKorean, "일", IDS_UNIT_DAY) : UnitText(m_bKorean, "시간", IDS_UNIT_HOUR));
}

void CDeptNoAccidentDlg::OnGetInfo() {
    if (ReadRefusedOverOneWay(m_frame, OneWayCannotReadText())) return;
    CDialogButtonExchange exchange(*this, m_frame, BoardWait::Reading);
    if (!exchange) return;
    CBoardProtocol& p = m_frame.m_protocol;
    if (!p.Handshake() || exchange.Cancelled()) return exchange.Failed(1, NoValidReplyResult(m_frame));
    // A protocol without a department table counts as a failed read. The pointer is tested first
    // because the table is copied through it below.
    if (!p.m_pDepartments || !p.ReadDepartments() || exchange.Cancelled())
        return exchange.Failed(2, NoValidReplyResult(m_frame));
    exchange.CloseWait();
    *m_pTable = *p.m_pDepartments;
    // The department selected before the read stays selected and now shows the board's values.
    ShowDepartment();
    std::vector<ReadDate> dates;
    // The dates of all departments are examined, although one is on the screen, and each is named
    // with its department's number. ShowDepartment has mended at most a unit and an increment, so
    // the dates are still the board's.
    for (size_t i = 0; i < kBoardDepartmentCount && i < m_pTable->size(); ++i) {
        const std::string department = ResText(IDS_DEPARTMENT).utf8_string() + std::to_string(i + 1) + " ";
        const DepartmentRecord& r = (*m_pTable)[i];
        dates.push_back({department + FieldName(IDD, IDC_EXPECTED_DATE), static_cast<uint32_t>(r.expectedDate)});
        dates.push_back({department + FieldName(IDD, IDC_START_DATE), static_cast<uint32_t>(r.startDate)});
    }
    TellImpossibleDates(dates);
}

void CDeptNoAccidentDlg::OnSend() {
    if (!CheckTypedValues() || !AcceptBoardText(m_strName)) return;
    CDialogButtonExchange exchange(*this, m_frame);
    if (!exchange) return;
    // Every department the board takes gets the numbers, unit and dates
    // the dialog shows for it (whole days in days), not the hours behind
    // them; the dialog then holds what was sent.
    const uint32_t today = m_today();
    // The table may have more entries than the board takes. Those beyond kBoardDepartmentCount
    // keep their numbers and dates but get the update date as well.
    for (size_t i = 0; i < m_pTable->size(); ++i) {
        DepartmentRecord& r = (*m_pTable)[i];
        if (i < kBoardDepartmentCount) r = DepartmentAsShown(r, today);
        r.updateDate = static_cast<int32_t>(today);
    }
    // The table has just been rounded, so the fields are filled again before the command starts.
    ShowDepartment();
    const TargetsReport r = RunBoardCommand(m_frame, BoardCommandKind::Departments, DepartmentsCommand(*m_pTable), {}, &exchange);
    // As with the single record, the link's table changes only after every target has confirmed,
    // and only if there is one. The dialog's table keeps the sent values in either case.
    if (r.AllConfirmed() && m_frame.m_protocol.m_pDepartments) *m_frame.m_protocol.m_pDepartments = *m_pTable;
}

} // namespace orvix
