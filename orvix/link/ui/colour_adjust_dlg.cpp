/*
 * Edits two calibration blocks, one for the modules and one for the video input, through a table
 * that ties a text control to an int in a block. Input is copied into the blocks at once; a Send
 * then checks its group's texts, opens the exchange, reads, clamps and shows the values, and runs
 * the command built from them. m_bFilling keeps ReadControls out while WriteControls fills the
 * controls.
 */
#include "colour_adjust_dlg.h"
#include "dialog_exchange.h"

#include "dialog_texts.h"
#include "orvix/controls/number_fields.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace orvix {

namespace {
enum { IDC_GROUP_MODULE = 2241, IDC_GROUP_VIDEO };
}

CColorAdjustDlg::CColorAdjustDlg(wxWindow* parent, CLinkFrame& frame, const BoardSettings& settings)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)), m_module(ModuleCalibration::Of(settings)),
      m_video(VideoCalibration::Of(settings)), m_frame(frame) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    // Builds a titled box of label and edit rows. A label's text id is the control's id plus
    // 10000, so IDC_RED, 1171, takes text 11171. The grid is returned too because the video group
    // adds its two choices to it later.
    auto group = [&](unsigned titleId, std::initializer_list<std::pair<int, int*>> fields) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, DlgText(IDD, titleId));
        wxWindow* b = box->GetStaticBox();
        auto* grid = new wxFlexGridSizer(2, 4, 6);
        for (const auto& [id, value] : fields) {
            auto* edit = new wxTextCtrl(b, id, "", wxDefaultPosition, wxSize(70, -1));
            grid->Add(new wxStaticText(b, wxID_ANY, DlgText(IDD, static_cast<unsigned>(id) + 10000)), 0,
                      wxALIGN_CENTER_VERTICAL);
            grid->Add(edit);
            m_fields.push_back({id, value, edit});
            // ReadControls also uses m_input and m_scale, which are null until the video group has
            // been built, so no text event may be raised before then.
            edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ReadControls(); });
        }
        box->Add(grid, 0, wxALL, 6);
        return std::make_pair(box, grid);
    };
    auto [module, moduleGrid] = group(IDC_GROUP_MODULE,
                                      {{IDC_RED, &m_module.red}, {IDC_GREEN, &m_module.green}, {IDC_BLUE, &m_module.blue},
                                       {IDC_ZERO_POINT, &m_module.zeroPoint}, {IDC_CONTRAST, &m_module.contrast},
                                       {IDC_GAMMA, &m_module.gamma}, {IDC_INTENSITY, &m_module.intensity}});
    module->Add(new wxButton(module->GetStaticBox(), IDC_SEND_MODULE, DlgText(IDD, IDC_SEND_MODULE)), 0,
                wxALIGN_RIGHT | wxALL, 6);
    auto [video, videoGrid] = group(IDC_GROUP_VIDEO,
                                    {{IDC_VIDEO_BRIGHTNESS, &m_video.brightness}, {IDC_VIDEO_CONTRAST, &m_video.contrast},
                                     {IDC_VIDEO_SATURATION, &m_video.saturation}, {IDC_VIDEO_HUE, &m_video.hue},
                                     {IDC_LEFT, &m_video.left}, {IDC_TOP, &m_video.top}, {IDC_RIGHT, &m_video.right},
                                     {IDC_BOTTOM, &m_video.bottom}, {IDC_SIGNAL_DIFF, &m_video.signalDiff}});
    wxWindow* vb = video->GetStaticBox();
    m_input = new wxChoice(vb, IDC_INPUT);
    for (const char* s : {"Composit 1", "Composit 2", "S-Video"}) m_input->Append(s);
    m_scale = new wxChoice(vb, IDC_SCALE);
    for (const char* s : {"1:1", "2:1", "2:2", "4:1", "1:2"}) m_scale->Append(s);
    for (auto [id, choice] : {std::pair<int, wxChoice*>{IDC_INPUT, m_input}, {IDC_SCALE, m_scale}}) {
        videoGrid->Add(new wxStaticText(vb, wxID_ANY, DlgText(IDD, static_cast<unsigned>(id) + 10000)), 0,
                       wxALIGN_CENTER_VERTICAL);
        videoGrid->Add(choice);
        choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadControls(); });
    }
    video->Add(new wxButton(vb, IDC_SEND_VIDEO, DlgText(IDD, IDC_SEND_VIDEO)), 0, wxALIGN_RIGHT | wxALL, 6);
    groups->Add(module, 0, wxALL, 8);
    groups->Add(video, 0, wxALL, 8);
    top->Add(groups);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_SAVE, DlgText(IDD, IDC_SAVE)), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_OK, DlgText(IDD, 1)), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, DlgText(IDD, 2)));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(top);

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendModule(); }, IDC_SEND_MODULE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendVideo(); }, IDC_SEND_VIDEO);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, IDC_SAVE);
}

void CColorAdjustDlg::OnInitDialog() { WriteControls(); }

// Reads both groups, whichever control changed. A text in which TypedNumber finds no number is
// stored as 0, and the wide limits leave the board's ranges to the Send.
void CColorAdjustDlg::ReadControls() {
    if (m_bFilling) return;
    // By the rule of the check at Send: a text it let pass goes out as the
    // number it was taken for.
    for (const Field& f : m_fields)
        *f.value = static_cast<int>(TypedNumber(f.edit->GetValue().utf8_string(), INT32_MIN, INT32_MAX).value_or(0));
    m_video.inputPosition = m_input->GetSelection();
    m_video.scalePosition = m_scale->GetSelection();
}

// A read halfway through would overwrite values not yet shown with the old contents of their
// controls, which the flag prevents. A position without an entry shows no selection: of the five
// scales 0 to 4 can be selected, 5 or -1 cannot.
void CColorAdjustDlg::WriteControls() {
    m_bFilling = true;
    for (const Field& f : m_fields) f.edit->ChangeValue(wxString::Format("%d", *f.value));
    const auto select = [](wxChoice* c, int position) {
        c->SetSelection(position >= 0 && position < static_cast<int>(c->GetCount()) ? position : wxNOT_FOUND);
    };
    select(m_input, m_video.inputPosition);
    select(m_scale, m_video.scalePosition);
    m_bFilling = false;
}

void CColorAdjustDlg::OnSendModule() {
    // A value outside what the board accepts is the user's to mend: it is
    // named, never sent as the nearest end of its range.
    if (!CheckNumberFields(this, ModuleCalibrationFields(), GetTitle().utf8_string())) return;
    // Opened before the blocks are read, so a refused exchange sends nothing and leaves the fields
    // alone. RunBoardCommand gets its address and its destructor gives the controls back, so it
    // must stay in scope to the end.
    CDialogButtonExchange exchange(*this, m_frame);
    if (!exchange) return;
    // Showing the clamped block before building the command keeps the numbers in the fields equal
    // to those sent.
    ReadControls();
    m_module.Clamp();
    WriteControls();
    RunBoardCommand(m_frame, BoardCommandKind::ModuleCalibration, ModuleCalibrationCommand(m_module), {}, &exchange);
}

// Checks the video fields alone, so a module value out of range does not hold this send up;
// reading and rewriting still cover both groups.
void CColorAdjustDlg::OnSendVideo() {
    if (!CheckNumberFields(this, VideoCalibrationFields(), GetTitle().utf8_string())) return;
    CDialogButtonExchange exchange(*this, m_frame);
    if (!exchange) return;
    ReadControls();
    m_video.Clamp();
    WriteControls();
    RunBoardCommand(m_frame, BoardCommandKind::VideoCalibration, VideoCalibrationCommand(m_video), {}, &exchange);
}

// The command takes no values from the dialog: numbers typed but not sent are not part of what is
// saved, so there is nothing to check or clamp.
void CColorAdjustDlg::OnSave() {
    CDialogButtonExchange exchange(*this, m_frame);
    if (!exchange) return;
    RunBoardCommand(m_frame, BoardCommandKind::SaveCalibration, SaveCalibrationCommand(), {}, &exchange);
}

} // namespace orvix
