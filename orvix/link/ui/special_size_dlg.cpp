/*
 * Reads a board's special size record, lets the user edit it and sends it back. Open does the
 * reading and hands the record to the dialog, whose OnInitDialog turns it into members and
 * controls. Each edit of a size then goes through OnSizeChanged, which reads the controls, caps
 * the value and writes the controls again, with m_bFilling blocking re-entry. OnSend checks the
 * form, packs it into m_specialInfo and runs the size command. m_bRecordRead marks whether the
 * record came from the board, which decides how zero sizes are shown and what must be entered
 * before sending.
 */
#include "special_size_dlg.h"
#include "dialog_exchange.h"

#include "dialog_texts.h"
#include "orvix/controls/digits_validator.h"
#include "orvix/controls/number_fields.h"
#include "orvix/link/board_commands.h"
#include "orvix/link/for_each_target.h"
#include "orvix/link/link_constants.h"
#include "platform/ui_services.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
constexpr unsigned IDS_SETTING_ERROR = 61481;
constexpr unsigned IDS_MAX_WIDTH = 61482;
constexpr unsigned IDS_MAX_HEIGHT = 61483;
// The special record could not be read: the form starts empty; and Set
// before the user gave what it needs.
constexpr unsigned IDS_SPECIAL_NOT_READ = 62396;
constexpr unsigned IDS_SPECIAL_ENTER_ALL = 62397;
// The ids run from 2210 to 2212 and serve to look up the titles of the three group boxes.
enum { IDC_GROUP_SIZE = 2210, IDC_GROUP_OPTIONS, IDC_GROUP_APP_TYPE };

// By the rule of the check at Set: a text it lets pass is the number it
// takes it for.
unsigned ToUnsigned(const wxTextCtrl* t) {
    // Text that gives no number counts as 0, which the code below treats as a size not given.
    return static_cast<unsigned>(TypedNumber(t->GetValue().utf8_string(), 0, 0xFFFFFF).value_or(0));
}
} // namespace

CSpecialSizeDlg::CSpecialSizeDlg(wxWindow* parent, CLinkFrame& frame, bool korean)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_frame(frame), m_bKorean(korean) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* size = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_SIZE));
    wxWindow* sb = size->GetStaticBox();
    auto* grid = new wxFlexGridSizer(4, 4, 6);
    // Each edit clones this validator, so a local one is enough.
    const CDigitsValidator digits;
    // Builds one line of the grid and stores its controls in the members passed by reference. The
    // label's text id is the edit's id plus 10000. The starting "1" triggers no handler, as the
    // text events are bound further down.
    auto row = [&](int editId, int spinId, int pixelId, wxTextCtrl*& edit, wxSpinButton*& spin, wxStaticText*& pixel) {
        edit = new wxTextCtrl(sb, editId, "1", wxDefaultPosition, wxSize(70, -1), 0, digits);
        spin = new wxSpinButton(sb, spinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
        pixel = new wxStaticText(sb, pixelId, "0", wxDefaultPosition, wxSize(60, -1));
        grid->Add(new wxStaticText(sb, wxID_ANY, DlgText(IDD, static_cast<unsigned>(editId) + 10000)), 0,
                  wxALIGN_CENTER_VERTICAL);
        grid->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(pixel, 0, wxALIGN_CENTER_VERTICAL);
    };
    row(IDC_WIDTH, IDC_WIDTH_SPIN, IDC_PIXEL_WIDTH, m_width, m_widthSpin, m_pixelWidth);
    row(IDC_HEIGHT, IDC_HEIGHT_SPIN, IDC_PIXEL_HEIGHT, m_height, m_heightSpin, m_pixelHeight);
    size->Add(grid, 0, wxALL, 6);
    top->Add(size, 0, wxEXPAND | wxALL, 8);

    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_OPTIONS));
    m_noAccident = new wxCheckBox(options->GetStaticBox(), IDC_NO_ACCIDENT, DlgText(IDD, IDC_NO_ACCIDENT));
    options->Add(m_noAccident, 0, wxALL, 6);
    top->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* app = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, IDC_GROUP_APP_TYPE));
    m_appType = new wxChoice(app->GetStaticBox(), IDC_APP_TYPE, wxDefaultPosition, wxSize(200, -1));
    app->Add(m_appType, 0, wxEXPAND | wxALL, 6);
    top->Add(app, 0, wxEXPAND | wxALL, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_SEND, DlgText(IDD, IDC_SEND)), 0, wxRIGHT, 8);
    // No handler is bound to OK here, so it closes the dialog without sending; only IDC_SEND
    // sends.
    buttons->Add(new wxButton(this, wxID_OK, DlgText(IDD, 1)));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, IDC_SEND);
    m_width->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnWidthChanged(); });
    m_height->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnHeightChanged(); });
    // The spins step their edit, as a buddy does.
    m_widthSpin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { m_width->SetValue(wxString::Format("%d", e.GetPosition())); });
    m_heightSpin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { m_height->SetValue(wxString::Format("%d", e.GetPosition())); });
    m_noAccident->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnNoAccident(); });
    // ReadControls does not cover the application type; OnSend takes that selection straight from
    // the control.
    m_appType->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadControls(); });
}

// Returns without a dialog when the exchange cannot start, a network link does not open or the
// user cancels. A failed read still opens it, with an empty form and a warning.
void CSpecialSizeDlg::Open(wxWindow* parent, CLinkFrame& frame, const DeviceInfo& device, int moduleType, bool korean,
                           const std::function<int(CSpecialSizeDlg&)>& run) {
    CSpecialSizeDlg dlg(parent, frame, korean);
    dlg.m_nModuleType = static_cast<uint8_t>(moduleType);
    CBoardProtocol& p = frame.m_protocol;
    bool read = false;
    std::string why;
    {
        // The inner block ends this exchange before the warning or the dialog appears; OnSend
        // creates one of its own.
        CDialogExchange exchange(frame, dlg.GetTitle().utf8_string());
        if (!exchange) return;
        if (p.m_nLinkKind == LINK_NETWORK && !frame.EnsureLinkOpen()) return;
        // A one-way link reads nothing: the record the engine holds is not
        // this board's.
        if (p.OneWay()) {
            why = OneWayCannotReadText();
        } else {
            // Only a result of 1 counts as a record read.
            read = p.ReadSpecialInfo() == 1;
            if (!read) why = NoValidReplyText(NoValidReplyResult(frame));
        }
        // Cancelled while the board was read: no dialog.
        if (exchange.Cancelled()) return;
    }
    dlg.m_bRecordRead = read;
    if (read) {
        dlg.m_specialInfo = InitialSpecialInfo(true, p.m_specialInfo, device);
    } else {
        // Nothing of another board, nor a size this one never gave: the
        // user enters them, and is told so before anything can be sent.
        dlg.m_specialInfo = SpecialInfo{};
        dlg.m_specialInfo.kind = 5;
        // With -1 no application type is selected, and OnSend refuses to send until the user picks
        // one.
        dlg.m_specialInfo.appType = -1;
        // Only the lowest bit counts: capabilities of 6 give 0, and 7 give 1.
        dlg.m_specialInfo.noAccidentBoard = static_cast<uint8_t>(device.capabilities & 1);
        Ui().ShowMessage(LoadResString(IDS_SPECIAL_NOT_READ) + "\n\n" + why, dlg.GetTitle().utf8_string(),
                         MsgIcon::Warning);
    }
    // Must be set before the dialog runs, because OnInitDialog takes the size limits from the
    // model code.
    dlg.m_deviceInfo = device;
    // A given `run` takes the place of ShowModal. The dialog lives on this stack frame, so the
    // reference must not be kept after the call.
    if (run) run(dlg);
    else dlg.ShowModal();
}

void CSpecialSizeDlg::SetRanges() {
    // The limits are kept because OnSizeChanged and OnSend check against them too.
    m_limits = SpecialSizeLimitsOf(m_deviceInfo.modelCode);
    m_widthSpin->SetRange(1, m_limits.widthSpin);
    m_heightSpin->SetRange(1, m_limits.heightSpin);
}

void CSpecialSizeDlg::OnInitDialog() {
    // The ranges come first, so that the spins already have them when SpecialToControls sets their
    // positions. The type names must also be in the list before one is selected.
    SetRanges();
    m_appType->Clear();
    for (const std::string& n : AppTypeNames(m_bKorean)) m_appType->Append(WxText(n));
    SpecialToControls();
}

void CSpecialSizeDlg::SpecialToControls() {
    m_nWidth = m_specialInfo.width;
    m_nHeight = m_specialInfo.height;
    // Restores the sign that the cast in Open removed: a module type of -1 is stored as 255 and
    // becomes -1 again here.
    const int8_t module = static_cast<int8_t>(m_nModuleType);
    // Sizes are counted in modules and shown in pixels as well: 3 modules of 64 pixels each would
    // show 192.
    m_strPixelWidth = std::to_string(GetModuleWidthPx(m_deviceInfo, module) * static_cast<int>(m_nWidth));
    m_strPixelHeight = std::to_string(GetModuleHeightPx(m_deviceInfo, module) * static_cast<int>(m_nHeight));
    m_bNoAccident = m_specialInfo.noAccidentBoard;
    const int app = m_specialInfo.appType;
    // A type outside the list shows as no selection instead of a wrong name.
    m_appType->SetSelection(app >= 0 && app < static_cast<int>(m_appType->GetCount()) ? app : wxNOT_FOUND);
    WriteControls();
}

void CSpecialSizeDlg::ReadControls() {
    m_nWidth = ToUnsigned(m_width);
    m_nHeight = ToUnsigned(m_height);
    m_bNoAccident = m_noAccident->GetValue() ? 1 : 0;
}

void CSpecialSizeDlg::WriteControls() {
    // While this is set, OnSizeChanged returns at once, so filling the controls cannot start
    // another round of reading and writing.
    m_bFilling = true;
    // A size never read nor typed shows as an empty edit, not as 0.
    m_width->ChangeValue(m_nWidth || m_bRecordRead ? wxString::Format("%u", m_nWidth) : wxString());
    m_height->ChangeValue(m_nHeight || m_bRecordRead ? wxString::Format("%u", m_nHeight) : wxString());
    // Only the spin's position is capped, at 32767; the edit above still shows the full number.
    m_widthSpin->SetValue(static_cast<int>(std::min<unsigned>(m_nWidth, 0x7FFF)));
    m_heightSpin->SetValue(static_cast<int>(std::min<unsigned>(m_nHeight, 0x7FFF)));
    m_pixelWidth->SetLabel(WxText(m_strPixelWidth));
    m_pixelHeight->SetLabel(WxText(m_strPixelHeight));
    m_noAccident->SetValue(m_bNoAccident != 0);
    m_bFilling = false;
}

void CSpecialSizeDlg::OnSizeChanged(bool width) {
    if (m_bFilling) return;
    ReadControls();
    // A reference, so the cap below changes the member itself, which the pixel size and
    // WriteControls then use.
    unsigned& value = width ? m_nWidth : m_nHeight;
    const int limit = width ? m_limits.widthLimit : m_limits.heightLimit;
    // With a limit of 512, a typed 600 brings up the message and becomes 512 in the edit. A 0
    // passes here and is left to OnSend.
    if (value > static_cast<unsigned>(limit)) {
        Ui().ShowMessage(LoadResString(width ? IDS_MAX_WIDTH : IDS_MAX_HEIGHT) + " " + std::to_string(limit) + " .   ",
                         LoadResString(IDS_SETTING_ERROR), MsgIcon::Error);
        value = static_cast<unsigned>(limit);
    }
    const int8_t module = static_cast<int8_t>(m_nModuleType);
    if (width) m_strPixelWidth = std::to_string(GetModuleWidthPx(m_deviceInfo, module) * static_cast<int>(m_nWidth));
    else m_strPixelHeight = std::to_string(GetModuleHeightPx(m_deviceInfo, module) * static_cast<int>(m_nHeight));
    // An empty edit stays empty while the user types; the value counts as 0
    // until sent (and is sent as at least 1).
    const bool empty = (width ? m_width : m_height)->IsEmpty();
    // Writing everything back is what makes a capped value visible in the edit.
    if (!empty) WriteControls();
    else {
        // Only the pixel label is refreshed here, since WriteControls could put a 0 into the edit
        // the user has just emptied.
        m_bFilling = true;
        (width ? m_pixelWidth : m_pixelHeight)->SetLabel(WxText(width ? m_strPixelWidth : m_strPixelHeight));
        m_bFilling = false;
    }
}

void CSpecialSizeDlg::OnWidthChanged() { OnSizeChanged(true); }
void CSpecialSizeDlg::OnHeightChanged() { OnSizeChanged(false); }

void CSpecialSizeDlg::OnNoAccident() {
    ReadControls();
    // The flag goes into the record at once, whereas the sizes and the type reach it only in
    // OnSend.
    m_specialInfo.noAccidentBoard = static_cast<uint8_t>(m_bNoAccident);
}

// Returns false when a check refuses the form or the exchange cannot start. True means that the
// command was run, not that the board accepted it.
bool CSpecialSizeDlg::OnSend() {
    ReadControls();
    // A record not read from this board goes out only as the user gave it
    // whole: never a size of 1 for an empty edit, never no application type.
    if (!m_bRecordRead && (m_nWidth == 0 || m_nHeight == 0 || m_appType->GetSelection() == wxNOT_FOUND)) {
        Ui().ShowMessage(LoadResString(IDS_SPECIAL_ENTER_ALL), LoadResString(IDS_SETTING_ERROR), MsgIcon::Error);
        return false;
    }
    // An empty edit or a 0 is no size: refused, never sent as 1.
    if (!CheckNumberFields(this, SpecialSizeNumberFields(m_limits), LoadResString(IDS_SETTING_ERROR))) return false;
    SpecialSizeForm form;
    // The cap of 16777215 keeps the conversion to int from turning negative.
    form.width = static_cast<int>(std::min<unsigned>(m_nWidth, 0xFFFFFF));
    form.height = static_cast<int>(std::min<unsigned>(m_nHeight, 0xFFFFFF));
    form.noAccident = m_bNoAccident;
    form.appType = m_appType->GetSelection();
    // This call also fills m_specialInfo from the form, so it has to come before SizeCommand
    // builds the command from that record.
    if (FormToSpecialInfo(form, m_specialInfo) != SpecialSizeProblem::None) {
        Ui().ShowMessage("Total modules under 65536.   ", LoadResString(IDS_SETTING_ERROR), MsgIcon::Error);
        return false;
    }
    // Started only after every check has passed, so a refused form does not begin an exchange.
    CDialogButtonExchange exchange(*this, m_frame);
    if (!exchange) return false;
    RunBoardCommand(m_frame, BoardCommandKind::Size, SizeCommand(m_specialInfo), {}, &exchange);
    return true;
}

} // namespace orvix
