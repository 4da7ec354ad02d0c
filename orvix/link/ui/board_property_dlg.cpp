/*
 * Shows a board's device information as a read-only table beside a grey band with an icon. The
 * constructor lays out one label and one empty value text per id; OnInitDialog turns m_deviceInfo
 * into texts and finds each value again by that id. The device info must therefore be set before
 * the dialog is shown, and an id added to one list needs its entry in the other.
 */
#include "board_property_dlg.h"

#include "dialog_texts.h"

#include <initializer_list>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace orvix {

namespace {
// Label texts are stored under the value's id + 10000 (the storage label
// has its own id).
constexpr unsigned kLabelOffset = 10000;
const wxColour kWhite(255, 255, 255);
const wxColour kGrey(0x80, 0x80, 0x80);
} // namespace

CBoardPropertyDlg::CBoardPropertyDlg(wxWindow* parent, const wxBitmap& icon)
    : wxDialog(parent, wxID_ANY, DlgText(IDD, 0)) {
    SetBackgroundColour(kWhite);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* band = new wxPanel(this, IDC_BAND, wxDefaultPosition, wxSize(56, -1));
    band->SetBackgroundColour(kGrey);
    auto* bandSizer = new wxBoxSizer(wxVERTICAL);
    // Without a usable bitmap the band stays as a plain grey strip, so the layout is the same.
    if (icon.IsOk()) {
        auto* picture = new wxStaticBitmap(band, IDC_ICON, icon);
        picture->SetBackgroundColour(kGrey);
        bandSizer->Add(picture, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 12);
    }
    band->SetSizer(bandSizer);
    row->Add(band, 0, wxEXPAND);

    auto* frame = new wxStaticBoxSizer(wxVERTICAL, this);
    frame->GetStaticBox()->SetId(IDC_FRAME);
    wxWindow* fb = frame->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 6, 16);
    for (int id : {IDC_OS, IDC_APP, IDC_MACHINE, IDC_ROM, IDC_RAM, IDC_MODEL, IDC_MAX_COL, IDC_MAX_ROW,
                   IDC_NO_ACCIDENT, IDC_STORAGE}) {
        // The storage label's text has its own id; the other ids get the offset.
        const unsigned labelId = id == IDC_STORAGE ? IDC_STORAGE_LABEL : id + kLabelOffset;
        auto* label = new wxStaticText(fb, id == IDC_STORAGE ? IDC_STORAGE_LABEL : wxID_ANY, DlgText(IDD, labelId));
        auto* value = new wxStaticText(fb, id, "", wxDefaultPosition, wxSize(170, -1));
        // The dialog's background is fixed to white, so the text colour is fixed too; a dark
        // theme's light text could not be read on it.
        for (wxStaticText* t : {label, value}) {
            t->SetBackgroundColour(kWhite);
            t->SetForegroundColour(*wxBLACK);
        }
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(value, 0, wxALIGN_CENTER_VERTICAL);
    }
    frame->Add(grid, 0, wxALL, 10);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(frame, 0, wxALL, 10);
    auto* ok = new wxButton(this, wxID_OK, DlgText(IDD, 1));
    right->Add(ok, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
    row->Add(right, 1);
    SetSizerAndFit(row);
    // Nothing else here takes keys: OK has them, so Enter closes it (the
    // grey band would take them and do nothing).
    ok->SetDefault();
    ok->SetFocus();
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

// Fills m_texts first, since the table below holds pointers into it.
void CBoardPropertyDlg::OnInitDialog() {
    m_texts = MakeBoardPropertyTexts(m_deviceInfo);
    const std::pair<int, const std::string*> values[] = {
        {IDC_OS, &m_texts.os},         {IDC_APP, &m_texts.app},         {IDC_MACHINE, &m_texts.machine},
        {IDC_ROM, &m_texts.rom},       {IDC_RAM, &m_texts.ram},         {IDC_MODEL, &m_texts.model},
        {IDC_MAX_COL, &m_texts.maxCol}, {IDC_MAX_ROW, &m_texts.maxRow}, {IDC_NO_ACCIDENT, &m_texts.noAccident},
        {IDC_STORAGE, &m_texts.storage},
    };
    // An id without a window is skipped, and the remaining values are still set.
    for (const auto& [id, text] : values)
        if (wxWindow* w = FindWindow(id)) w->SetLabel(WxText(*text));
    // The constructor fitted the dialog around empty values; a text wider than the 170 pixels
    // reserved needs the layout and size worked out again.
    Layout();
    Fit();
}

} // namespace orvix
