/*
 * Edits one board's settings record through a modal form. Data goes from m_settings through
 * SettingsToForm into m_form and the controls, and comes back through ReadControls and
 * FormToSettings; Send passes the resulting record to RunBoardCommand. OnInitDialog must run after
 * the opener has set the record and device info, because m_rules, the ranges and the lists are
 * derived from them. Module positions mean something only together with m_nListHeight, so the two
 * change together. While code fills the controls, m_bFilling keeps the size handlers from reading
 * a half-filled form back into m_form.
 */
#include "board_info_dlg.h"

#include "dialog_texts.h"
#include "password_dialogs.h"
#include "dialog_exchange.h"
#include "orvix/controls/number_fields.h"
#include "orvix/link/board_commands.h"
#include "orvix/link/link_constants.h"
#include "platform/ui_services.h"

#include <algorithm>
#include <climits>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
// A drop list at least `floor` pixels wide and as wide as its longest entry.
void WidenToEntries(wxChoice* choice, int floor) {
    // wxWidgets caches the best size and never reports one below the minimum size. Without both
    // resets a list once widened to 300 pixels would still measure 300 after its entries got
    // shorter.
    choice->SetMinSize(wxDefaultSize);
    choice->InvalidateBestSize();
    choice->SetMinSize(wxSize(std::max(floor, choice->GetBestSize().x), -1));
}

constexpr unsigned IDS_SETTING_ERROR = 61481;
constexpr unsigned IDS_MAX_WIDTH = 61482;
constexpr unsigned IDS_MAX_HEIGHT = 61483;
constexpr unsigned IDS_FORMAT_NOT_FOR_MODULE = 61488;
constexpr unsigned IDS_UNKNOWN_CONTROLLER = 61557;
// Board Settings over a one-way link: nothing was read, and what to do.
constexpr unsigned IDS_ONE_WAY_NO_READ = 62381;
// The password taken over a one-way link, with nothing read to edit.
constexpr unsigned IDS_ONE_WAY_NOTHING_TO_EDIT = 62393;
// Labels of the groups and of the controls without an id of their own.
enum { IDC_GROUP_BOARD = 2130, IDC_GROUP_FUNCTIONS, IDC_GROUP_LINK, IDC_GROUP_RUN, IDC_GROUP_BLOCK };

// A spin control as wide as its largest value needs next to its two
// buttons: a fixed narrow width leaves the GTK buttons only, and the value
// reads as a dash.
CTypedSpinCtrl* NumberSpin(wxWindow* parent, int id, int low, int high) {
    // The value starts at the low end of the range; SettingsToControls puts the real one in later.
    auto* spin = new CTypedSpinCtrl(parent, id, low, high, low);
    // Measures the largest value with one spare digit: 23 is measured as "230" and 720 as "7200".
    // The floor of 10 keeps room for two digits plus the spare one even for a smaller range.
    const wxSize text = spin->GetTextExtent(wxString::Format("%d", std::max(high, 10)) + "0");
    spin->SetMinSize(spin->GetSizeFromTextSize(text.x));
    return spin;
}

// An edit's number by the rule of the check at Send, so that a text the
// check let pass (" 5 ", "05") goes out as the number it was taken for.
int ToInt(wxTextCtrl* t) { return static_cast<int>(TypedNumber(t->GetValue().utf8_string(), INT_MIN, INT_MAX).value_or(0)); }

// A size spin's text that is no number in its range: left as typed, for
// Send to name, never written over with the last number.
bool TypedOutOfRange(const wxSpinCtrl* spin) {
    // Looks at the typed text and not at GetValue, because the control's number need not match a
    // text that is still being typed.
    return !TypedNumber(spin->GetTextValue().utf8_string(), spin->GetMin(), spin->GetMax());
}
} // namespace

// Builds the controls without values: the opener sets m_settings and m_deviceInfo after
// construction, so lists, ranges and values wait for OnInitDialog. The limits 720 and 256 given to
// the size spins hold until SetRange replaces them there.
CBoardInfoDlg::CBoardInfoDlg(wxWindow* parent, CLinkFrame& frame, bool korean)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_frame(frame), m_bKorean(korean) {
    // A label's text is stored under its control's id plus 10000, so the width label (1025) is
    // read from 11025.
    auto label = [this](wxWindow* parent, unsigned id) { return new wxStaticText(parent, wxID_ANY, DlgText(IDD, id + 10000)); };
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);

    auto* board = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_BOARD));
    wxWindow* bb = board->GetStaticBox();
    // Three columns: label, control, and a text derived from the control. Rows without such a text
    // add a spacer, otherwise the next label would move up into the empty third cell.
    auto* grid = new wxFlexGridSizer(3, 4, 6);
    m_width = NumberSpin(bb, IDC_WIDTH, 1, 720);
    m_height = NumberSpin(bb, IDC_HEIGHT, 1, 256);
    m_pixelWidth = new wxStaticText(bb, IDC_PIXEL_WIDTH, "0", wxDefaultPosition, wxSize(60, -1));
    m_pixelHeight = new wxStaticText(bb, IDC_PIXEL_HEIGHT, "0", wxDefaultPosition, wxSize(60, -1));
    m_module = new wxChoice(bb, IDC_MODULE, wxDefaultPosition, wxSize(220, -1));
    m_format = new wxChoice(bb, IDC_FORMAT, wxDefaultPosition, wxSize(160, -1));
    m_colourBits = new wxChoice(bb, IDC_COLOUR_BITS, wxDefaultPosition, wxSize(60, -1));
    m_colourCount = new wxStaticText(bb, IDC_COLOUR_COUNT, "", wxDefaultPosition, wxSize(60, -1));
    m_brightness = new wxChoice(bb, IDC_BRIGHTNESS, wxDefaultPosition, wxSize(80, -1));
    grid->Add(label(bb, IDC_WIDTH), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_width);
    grid->Add(m_pixelWidth, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label(bb, IDC_HEIGHT), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_height);
    grid->Add(m_pixelHeight, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label(bb, IDC_MODULE), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_module);
    grid->AddSpacer(1);
    grid->Add(label(bb, IDC_FORMAT), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_format);
    grid->AddSpacer(1);
    grid->Add(label(bb, IDC_COLOUR_BITS), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_colourBits);
    grid->Add(m_colourCount, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label(bb, IDC_BRIGHTNESS), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_brightness);
    grid->AddSpacer(1);
    board->Add(grid, 0, wxALL, 6);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(board, 0, wxEXPAND);
    auto* fn = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_FUNCTIONS));
    wxWindow* fb = fn->GetStaticBox();
    // Adds one row of hour and minute. The spin pointers are taken by reference so that the
    // members themselves are set. The small texts after the spins use the spin's id plus 100, to
    // which label adds 10000: the opening hour 1029 gives 1129 and so text 11129.
    auto time = [&](unsigned labelId, CTypedSpinCtrl*& hour, CTypedSpinCtrl*& minute, int hourId, int minuteId) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        hour = NumberSpin(fb, hourId, 0, 23);
        minute = NumberSpin(fb, minuteId, 0, 59);
        row->Add(label(fb, labelId), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(hour);
        row->Add(label(fb, hourId + 100), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
        row->Add(minute);
        row->Add(label(fb, minuteId + 100), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        fn->Add(row, 0, wxALL, 3);
    };
    time(IDC_OPEN_HOUR, m_openHour, m_openMinute, IDC_OPEN_HOUR, IDC_OPEN_MINUTE);
    time(IDC_CLOSE_HOUR, m_closeHour, m_closeMinute, IDC_CLOSE_HOUR, IDC_CLOSE_MINUTE);
    auto* boot = new wxBoxSizer(wxHORIZONTAL);
    m_bootDelay = new wxTextCtrl(fb, IDC_BOOT_DELAY, "", wxDefaultPosition, wxSize(60, -1));
    boot->Add(label(fb, IDC_BOOT_DELAY), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    boot->Add(m_bootDelay);
    fn->Add(boot, 0, wxALL, 3);
    auto* checks = new wxGridSizer(3, 4, 8);
    // Boxes fill the three-column grid in the order of the calls below, so reordering the calls
    // moves them on screen.
    auto check = [&](int id) {
        auto* c = new wxCheckBox(fb, id, DlgText(IDD, static_cast<unsigned>(id)));
        checks->Add(c);
        return c;
    };
    m_openClose = check(IDC_OPEN_CLOSE);
    m_sound = check(IDC_SOUND);
    m_remote = check(IDC_REMOTE);
    m_password = check(IDC_PASSWORD);
    m_modem56k = check(IDC_MODEM56K);
    m_norFlash = check(IDC_NOR_FLASH);
    fn->Add(checks, 0, wxALL, 3);
    left->Add(fn, 0, wxEXPAND | wxTOP, 6);
    columns->Add(left, 0, wxALL, 8);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* link = new wxStaticBoxSizer(wxHORIZONTAL, this, DlgText(IDD, IDC_GROUP_LINK));
    m_baud = new wxChoice(link->GetStaticBox(), IDC_BAUD, wxDefaultPosition, wxSize(110, -1));
    link->Add(label(link->GetStaticBox(), IDC_BAUD), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    link->Add(m_baud, 0, wxALL, 4);
    right->Add(link, 0, wxEXPAND);
    auto* run = new wxStaticBoxSizer(wxHORIZONTAL, this, DlgText(IDD, IDC_GROUP_RUN));
    m_runMode = new wxChoice(run->GetStaticBox(), IDC_RUN_MODE, wxDefaultPosition, wxSize(140, -1));
    run->Add(label(run->GetStaticBox(), IDC_RUN_MODE), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    run->Add(m_runMode, 0, wxALL, 4);
    right->Add(run, 0, wxEXPAND | wxTOP, 6);
    auto* block = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_BLOCK));
    auto* bgrid = new wxFlexGridSizer(2, 4, 6);
    // Adds a label and its field as one row of the two-column grid; the call order is the row
    // order.
    auto edit = [&](int id) {
        auto* t = new wxTextCtrl(block->GetStaticBox(), id, "", wxDefaultPosition, wxSize(70, -1));
        bgrid->Add(label(block->GetStaticBox(), static_cast<unsigned>(id)), 0, wxALIGN_CENTER_VERTICAL);
        bgrid->Add(t);
        return t;
    };
    m_blockWidth = edit(IDC_BLOCK_WIDTH);
    m_blockHeight = edit(IDC_BLOCK_HEIGHT);
    m_blockCountX = edit(IDC_BLOCK_COUNT_X);
    m_blockCountY = edit(IDC_BLOCK_COUNT_Y);
    m_blockLimit = edit(IDC_BLOCK_LIMIT);
    block->Add(bgrid, 0, wxALL, 4);
    right->Add(block, 0, wxEXPAND | wxTOP, 6);
    auto* buttons = new wxGridSizer(2, 4, 4);
    for (int id : {IDC_EDIT, IDC_GET_INFO, IDC_SEND, IDC_CHANGE_PASSWORD, IDC_COLOUR_ADJUST, IDC_TEST_ADJUST})
        buttons->Add(new wxButton(this, id, DlgText(IDD, static_cast<unsigned>(id))), 0, wxEXPAND);
    // OK has no handler here, so it closes the dialog without sending anything; only IDC_SEND
    // reaches OnSend.
    buttons->Add(new wxButton(this, wxID_OK, DlgText(IDD, 1)), 0, wxEXPAND);
    buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, 2)), 0, wxEXPAND);
    right->Add(buttons, 0, wxEXPAND | wxTOP, 10);
    columns->Add(right, 0, wxALL, 8);
    top->Add(columns);
    SetSizerAndFit(top);

    // Capturing this is sound because the handlers are bound to the dialog or to its child
    // windows, which do not outlive it.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); }, IDC_EDIT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGetInfo(); }, IDC_GET_INFO);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, IDC_SEND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChangePassword(); }, IDC_CHANGE_PASSWORD);
    // The opener may leave this callback empty; calling an empty std::function would throw, so the
    // button then does nothing.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (m_openColourAdjust) m_openColourAdjust(); }, IDC_COLOUR_ADJUST);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (m_openTestAdjust) m_openTestAdjust(); }, IDC_TEST_ADJUST);
    // Arrow clicks and typed text can arrive as different events, so both are bound. The handler
    // may therefore run twice for one change, and it runs while a number is still being typed.
    m_width->Bind(wxEVT_SPINCTRL, [this](wxCommandEvent&) { OnWidthChanged(); });
    m_width->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnWidthChanged(); });
    m_height->Bind(wxEVT_SPINCTRL, [this](wxCommandEvent&) { OnHeightChanged(); });
    m_height->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnHeightChanged(); });
    // Selecting an entry from code raises no wxEVT_CHOICE, so this runs for the user's picks. The
    // position has to be in m_form before ShowPixels, which computes from the form and not from
    // the control.
    m_module->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_form.modulePosition = m_module->GetSelection();
        ShowPixels();
    });
}

// Fills the lists that depend on the controller but not on the settings record, so m_rules and
// m_nRunModeClass must be set first. The module and baud lists are left to SettingsToControls,
// since their entries depend on the form.
void CBoardInfoDlg::FillLists() {
    m_bFilling = true;
    m_format->Clear();
    for (const std::string& n : m_rules.ImageFormatNames(m_bKorean)) m_format->Append(WxText(n));
    m_colourBits->Clear();
    // The one entry is for display: UpdateControlStates keeps this list disabled and ReadControls
    // does not read it.
    m_colourBits->Append(wxString::Format("%d", m_rules.IndexToColourBits(0)));
    m_colourBits->SetSelection(0);
    m_brightness->Clear();
    for (int b : kBrightnessSteps) m_brightness->Append(wxString::Format("%d", b));
    m_runMode->Clear();
    for (const RunModeEntry& e : RunModeList(m_nRunModeClass)) m_runMode->Append(e.name);
    m_bFilling = false;
}

// Order matters: the record is cleared first where needed, then the rules are made from the device
// info, then ranges and lists from the rules, and the values go in last, when there are entries to
// select.
void CBoardInfoDlg::OnInitDialog() {
    // Nothing was read over a one-way link: the form starts from the
    // defaults, never from the settings, model, module or colours of a
    // board read before, which a Send would write to this one. Without a
    // model nothing can be edited or sent.
    if (m_frame.m_protocol.OneWay()) {
        m_bRecordRead = 0;
        m_settings = BoardSettings{};
        m_deviceInfo = DeviceInfo{};
    }
    m_rules = ControllerRules(m_deviceInfo);
    m_bModelKnown = m_rules.known;
    const SpinRange w = m_rules.WidthSpin(), h = m_rules.HeightSpin();
    // If the rules give a high limit below the low one, the range shrinks to the low value alone:
    // 1 and 0 become 1 to 1 instead of a reversed range.
    m_width->SetRange(w.low, std::max(w.low, w.high));
    m_height->SetRange(h.low, std::max(h.low, h.high));
    m_nRunModeClass = m_rules.GetRunModeClass();
    FillLists();
    // The form and its states first: the box below opens over a dialog that
    // already shows what can and cannot be done.
    SettingsToControls();
    UpdateControlStates();
    // A one-way link read nothing from the board: that, not an unknown
    // controller, is what the user is told, with what can be done instead.
    if (m_frame.m_protocol.OneWay())
        Ui().ShowMessage(LoadResString(IDS_ONE_WAY_NO_READ), kAppCaption, MsgIcon::Warning);
    else if (!m_bModelKnown)
        Ui().ShowMessage(LoadResString(IDS_UNKNOWN_CONTROLLER), kAppCaption, MsgIcon::Error);
}

// Works from m_form and not from the module list, so the form's position must be current. The list
// height is needed because the same position can stand for another module in a list of another
// height.
int CBoardInfoDlg::ModuleCode() { return m_rules.PositionToModuleCode(m_form.modulePosition, m_nListHeight); }

// Recomputes the pixel texts from the form as it stands. Callers must have put width, height and
// module position into m_form before.
void CBoardInfoDlg::ShowPixels() {
    UpdatePixelTexts(m_form, m_deviceInfo, m_rules, m_nListHeight);
    m_pixelWidth->SetLabel(m_form.pixelWidth);
    m_pixelHeight->SetLabel(m_form.pixelHeight);
}

// Replaces the whole form and every value on screen from m_settings, so edits that were not sent
// are lost. The record itself is not changed.
void CBoardInfoDlg::SettingsToControls() {
    // Setting a spin can raise the change events. Unguarded, OnWidthChanged would call
    // ReadControls midway and overwrite form values that have not reached their controls yet.
    m_bFilling = true;
    m_form = SettingsToForm(m_settings, m_deviceInfo, m_rules, m_nListHeight);
    m_module->Clear();
    // The entries must be in place before the position is selected, and they must come from the
    // same m_nListHeight that ModuleCode uses to turn the position back into a code.
    for (const std::string& n : m_rules.ModuleNames(m_nListHeight, m_bKorean)) m_module->Append(WxText(n));
    WidenToEntries(m_module, 220);
    m_module->SetSelection(m_form.modulePosition);
    m_width->SetValue(m_form.width);
    m_height->SetValue(m_form.height);
    m_pixelWidth->SetLabel(m_form.pixelWidth);
    m_pixelHeight->SetLabel(m_form.pixelHeight);
    // ChangeValue sets the text without raising wxEVT_TEXT, unlike SetValue on a text control.
    m_blockWidth->ChangeValue(wxString::Format("%d", m_form.blockWidth));
    m_blockHeight->ChangeValue(wxString::Format("%d", m_form.blockHeight));
    m_blockCountX->ChangeValue(wxString::Format("%d", m_form.blockCountX));
    m_blockCountY->ChangeValue(wxString::Format("%d", m_form.blockCountY));
    m_blockLimit->ChangeValue(wxString::Format("%d", m_form.blockLimit));
    m_format->SetSelection(m_form.formatIndex);
    m_colourCount->SetLabel(m_form.colourCount);
    m_brightness->SetSelection(m_form.brightnessIndex);
    m_openHour->SetValue(m_form.openHour);
    m_openMinute->SetValue(m_form.openMinute);
    m_closeHour->SetValue(m_form.closeHour);
    m_closeMinute->SetValue(m_form.closeMinute);
    m_openClose->SetValue(m_form.openClose);
    m_sound->SetValue(m_form.sound);
    m_remote->SetValue(m_form.remote);
    m_password->SetValue(m_form.password);
    m_modem56k->SetValue(m_form.modem56k);
    m_norFlash->SetValue(m_form.norFlash);
    m_bootDelay->ChangeValue(wxString::Format("%d", m_form.bootDelay));
    // The rates come with the form, so this list is rebuilt on each fill; baudIndex is a position
    // in exactly these entries.
    m_baud->Clear();
    for (uint32_t b : m_form.baudRates) m_baud->Append(wxString::Format("%u", b));
    m_baud->SetSelection(m_form.baudIndex);
    m_runMode->SetSelection(m_form.runModeIndex);
    m_bFilling = false;
}

// Copies the controls into m_form without checking them; the derived texts and the baud rates stay
// as they were. A list with nothing selected gives -1. The size handlers call this too, so a
// half-typed block size can put 0 into the form for a while; the next call reads it anew.
void CBoardInfoDlg::ReadControls() {
    m_form.width = m_width->GetValue();
    m_form.height = m_height->GetValue();
    m_form.modulePosition = m_module->GetSelection();
    m_form.formatIndex = m_format->GetSelection();
    m_form.brightnessIndex = m_brightness->GetSelection();
    m_form.openHour = m_openHour->GetValue();
    m_form.openMinute = m_openMinute->GetValue();
    m_form.closeHour = m_closeHour->GetValue();
    m_form.closeMinute = m_closeMinute->GetValue();
    m_form.openClose = m_openClose->GetValue();
    m_form.sound = m_sound->GetValue();
    m_form.remote = m_remote->GetValue();
    m_form.password = m_password->GetValue();
    m_form.modem56k = m_modem56k->GetValue();
    m_form.norFlash = m_norFlash->GetValue();
    m_form.bootDelay = ToInt(m_bootDelay);
    m_form.baudIndex = m_baud->GetSelection();
    m_form.runModeIndex = m_runMode->GetSelection();
    m_form.blockWidth = ToInt(m_blockWidth);
    m_form.blockHeight = ToInt(m_blockHeight);
    m_form.blockCountX = ToInt(m_blockCountX);
    m_form.blockCountY = ToInt(m_blockCountY);
    m_form.blockLimit = ToInt(m_blockLimit);
}

// Takes the controls through m_form into m_settings, where OnSend picks them up. Every result
// other than None gets the same message and stops the sending.
bool CBoardInfoDlg::ControlsToSettings() {
    ReadControls();
    if (FormToSettings(m_form, m_deviceInfo, m_rules, m_nListHeight, m_settings) != FormProblem::None) {
        Ui().ShowMessage(LoadResString(IDS_FORMAT_NOT_FOR_MODULE), LoadResString(IDS_SETTING_ERROR), MsgIcon::Error);
        return false;
    }
    return true;
}

// Derives which controls can be used from the lock, the model and the record. Call it after
// changing m_bUnlocked, m_rules, m_deviceInfo or m_settings, since nothing else refreshes the
// states.
void CBoardInfoDlg::UpdateControlStates() {
    // Once false, this stays false through later calls; only OnInitDialog sets it again from the
    // rules.
    m_bModelKnown = m_bModelKnown && m_rules.known;
    const bool open = m_bUnlocked && m_bModelKnown;
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             m_width, m_height, m_module, m_format, m_brightness, m_openHour, m_openMinute, m_closeHour,
             m_closeMinute, m_bootDelay, m_openClose, m_sound, m_remote, m_password, m_modem56k, m_norFlash,
             m_runMode, FindWindow(IDC_SEND), FindWindow(IDC_CHANGE_PASSWORD)})
        w->Enable(open);
    // The block fields need a model with a block layout on top of the password and a known model.
    const bool blocks = open && m_rules.BlockLayout();
    for (wxTextCtrl* t : {m_blockWidth, m_blockHeight, m_blockCountX, m_blockCountY, m_blockLimit}) t->Enable(blocks);
    m_colourBits->Disable();
    FindWindow(IDC_EDIT)->Enable(!m_bUnlocked);
    FindWindow(IDC_GET_INFO)->Enable();
    const uint32_t model = m_deviceInfo.modelCode;
    // Needs an image format of 9 or more and a model outside the 0xDA00 family: 0xDA03 masks to
    // 0xDA00 and is refused, 0xDB08 masks to 0xDB00 and passes. The format is that of m_settings,
    // so another choice in the list counts once the record has taken it over.
    FindWindow(IDC_COLOUR_ADJUST)->Enable(open && m_settings.imageFormat > 8 && (model & 0xFF00) != 0xDA00);
    // Version 128 still leaves the rate fixed; 129 is the first that lets it be changed.
    m_baud->Enable(open && m_deviceInfo.appVersion > 128);
    // Hidden rather than greyed, and tied to the lock and the run mode in the record, not to the
    // model being known.
    FindWindow(IDC_TEST_ADJUST)->Show(m_bUnlocked && m_settings.runMode == 1);
}

// Asks for the password and acts on three outcomes: a master password opens the special size
// settings, the board's own password unlocks the form, and anything else changes nothing. Nothing
// in this class locks the form again afterwards.
void CBoardInfoDlg::OnEdit() {
    CPasswordCheckDlg check(this);
    check.m_strStored = m_settings.PasswordText();
    // A password never read is no password: only the master passwords.
    check.m_bStoredKnown = m_bRecordRead != 0;
    // With the test hook set no modal loop starts; the hook must fill in the dialog's result
    // fields itself, because the code below reads m_bMaster either way.
    const int result = m_runPasswordCheck ? m_runPasswordCheck(check) : check.ShowModal();
    if (result != wxID_OK) return;
    if (check.m_bMaster) {
        // The service password opens the special size settings; this
        // dialog stays locked.
        if (m_openSpecialSize) m_openSpecialSize();
        return;
    }
    // A password taken for a board never read (a one-way link) opens
    // nothing: there are no settings to edit or send, and the user is told
    // so rather than left with a form that stays grey.
    if (!m_bRecordRead) {
        Ui().ShowMessage(LoadResString(IDS_ONE_WAY_NOTHING_TO_EDIT), kAppCaption, MsgIcon::Warning);
        return;
    }
    m_bUnlocked = 1;
    UpdateControlStates();
}

// Changes the password in m_settings only. The board gets it with the next successful Send, and a
// Get Info before that replaces the record and drops it.
void CBoardInfoDlg::OnChangePassword() {
    CPasswordChangeDlg change(this);
    if (change.ShowModal() != wxID_OK) return;
    m_settings.SetPasswordText(change.m_strNew);
}

// Reads the record anew from the board. Each failure returns before m_settings is touched, so the
// old record and the form stay as they were.
void CBoardInfoDlg::OnGetInfo() {
    if (ReadRefusedOverOneWay(m_frame, LoadResString(IDS_ONE_WAY_NO_READ))) return;
    CDialogButtonExchange exchange(*this, m_frame, BoardWait::Reading);
    // The exchange object tests false when it could not begin; nothing may be sent over the link
    // then.
    if (!exchange) return;
    CBoardProtocol& p = m_frame.m_protocol;
    // A network link that cannot be opened counts as no handshake.
    if (p.m_nLinkKind == LINK_NETWORK && !m_frame.EnsureLinkOpen()) return exchange.Failed(1);
    if (!p.Handshake() || exchange.Cancelled()) return exchange.Failed(1, NoValidReplyResult(m_frame));
    // The cancel test comes after the call, so a good reply that arrives after the user cancelled
    // is dropped too. Stage 1 stands for the link and handshake, stage 2 for this read.
    if (!p.ReadBoardSettings() || exchange.Cancelled()) return exchange.Failed(2, NoValidReplyResult(m_frame));
    exchange.CloseWait();
    // The record and its flag are set together: m_bRecordRead is what lets OnEdit unlock and
    // OnSend write.
    m_settings = p.m_boardSettings;
    m_bRecordRead = 1;
    SettingsToControls();
    UpdateControlStates();
}

void CBoardInfoDlg::OnSend() {
    // Tested first, so that a second click during a running exchange changes neither the form nor
    // the record.
    if (m_frame.ExchangeRunning()) return;
    // Only a record read from this board (and edited) goes to it.
    if (!m_bRecordRead || !m_bModelKnown || !m_bUnlocked) return;
    // Its messages come before the exchange's wait window: a typed number
    // out of its range sends nothing (never a wrapped or zero byte).
    if (!CheckNumberFields(this, BoardInfoNumberFields(m_rules), LoadResString(IDS_SETTING_ERROR))) return;
    // Must follow the number check: ToInt turns a text it cannot read into 0, which would then go
    // into the record as if typed.
    if (!ControlsToSettings()) return;
    CDialogButtonExchange exchange(*this, m_frame);
    if (!exchange) return;
    const TargetsReport r =
        RunBoardCommand(m_frame, BoardCommandKind::Settings, SettingsCommand(m_settings), {}, &exchange);
    // The record now holds the sent values, so the adjustment buttons that depend on its image
    // format and run mode are brought up to date.
    if (!r.linkFailed && !r.cancelled) UpdateControlStates();
}

// Checks a new width against the limit for the current height and against the total pixel count,
// then writes the accepted value back. A width over the limit becomes the limit; one that makes
// too many pixels returns to the previous width.
void CBoardInfoDlg::OnWidthChanged() {
    if (m_bFilling || TypedOutOfRange(m_width)) return;
    // Must be taken before ReadControls, which overwrites m_form.width with the new value.
    const int previous = m_form.width;
    ReadControls();
    const int limit = m_rules.MaxWidthForHeight(m_form.height);
    const int8_t module = static_cast<int8_t>(ModuleCode());
    // Modules across and down times the pixels of one module. With a module of 32 by 16 pixels and
    // 10 rows, 10 columns give 51200 and pass; 40 columns give 204800, which is over either bound.
    // The cast makes the whole product a long.
    const long total = static_cast<long>(GetModuleWidthPx(m_deviceInfo, module)) * m_form.width *
                       GetModuleHeightPx(m_deviceInfo, module) * m_form.height;
    if (m_form.width > limit) {
        Ui().ShowMessage(LoadResString(IDS_MAX_WIDTH) + " " + std::to_string(limit) + ".   ", LoadResString(IDS_SETTING_ERROR),
                         MsgIcon::Error);
        m_form.width = limit;
    } else if (m_settings.imageFormat > 15 ? total > 98304 : total > 153600) {
        // Formats from 16 up have the lower bound. Exactly 98304 or 153600 pixels still pass,
        // since the test is for more.
        Ui().ShowMessage(m_settings.imageFormat > 15 ? "Total pixel under 98304.   " : "Total pixel under 153600.   ",
                         LoadResString(IDS_SETTING_ERROR), MsgIcon::Error);
        m_form.width = previous;
    }
    // SetValue may raise the change event; the flag stops the handler from calling itself.
    m_bFilling = true;
    m_width->SetValue(m_form.width);
    m_bFilling = false;
    ShowPixels();
}

// Mirrors OnWidthChanged for the height, and also swaps the module list where its contents depend
// on the number of rows.
void CBoardInfoDlg::OnHeightChanged() {
    if (m_bFilling || TypedOutOfRange(m_height)) return;
    const int previous = m_form.height;
    // The code is kept rather than the position, because a position loses its meaning once the
    // list below is rebuilt.
    const int moduleBefore = ModuleCode();
    ReadControls();
    const int limit = m_rules.MaxHeightForWidth(m_form.width, moduleBefore);
    const int8_t module = static_cast<int8_t>(moduleBefore);
    const long total = static_cast<long>(GetModuleWidthPx(m_deviceInfo, module)) * m_form.width *
                       GetModuleHeightPx(m_deviceInfo, module) * m_form.height;
    if (m_form.height > limit) {
        Ui().ShowMessage(LoadResString(IDS_MAX_HEIGHT) + " " + std::to_string(limit) + ".   ", LoadResString(IDS_SETTING_ERROR),
                         MsgIcon::Error);
        m_form.height = limit;
    } else if (m_settings.imageFormat > 15 ? total > 98304 : total > 153600) {
        Ui().ShowMessage(m_settings.imageFormat > 15 ? "Total pixel under 98304.   " : "Total pixel under 153600.   ",
                         LoadResString(IDS_SETTING_ERROR), MsgIcon::Error);
        m_form.height = previous;
    }
    // Some controllers offer a shorter module list above four rows.
    const bool crossed = (previous > 4) != (m_form.height > 4);
    if (crossed && (m_deviceInfo.modelCode == 0xDA03 || m_deviceInfo.modelCode == 0xDB08)) {
        // Has to change together with the entries; otherwise ModuleCode would look up the new
        // positions in the old list.
        m_nListHeight = m_form.height;
        m_module->Clear();
        for (const std::string& n : m_rules.ModuleNames(m_nListHeight, m_bKorean)) m_module->Append(WxText(n));
        WidenToEntries(m_module, 220);
        // The widened list has a new minimum size, which takes effect only when the sizers are run
        // again.
        Layout();
        // Finds the same module in the new list, so the user's choice survives its moving to
        // another position.
        m_form.modulePosition = m_rules.ModuleCodeToPosition(moduleBefore, m_nListHeight);
        m_module->SetSelection(m_form.modulePosition);
    }
    m_bFilling = true;
    m_height->SetValue(m_form.height);
    m_bFilling = false;
    ShowPixels();
}

} // namespace orvix
