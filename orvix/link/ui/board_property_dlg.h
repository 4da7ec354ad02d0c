// The board properties dialog (184): a board's device record, read only.
// The texts are MakeBoardPropertyTexts' (orvix/link/board_property_texts.h);
// the opener fills m_deviceInfo before showing it.
#pragma once

#include "orvix/link/board_property_texts.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>

class wxStaticText;

namespace orvix {

class CBoardPropertyDlg : public wxDialog {
public:
    enum {
        IDD = 184,
        IDC_OS = 1086, IDC_APP = 1087, IDC_MACHINE = 1088, IDC_ROM = 1089, IDC_RAM = 1090, IDC_MODEL = 1091,
        IDC_BAND = 1092, IDC_FRAME = 1093, IDC_ICON = 1094, IDC_MAX_COL = 1095, IDC_MAX_ROW = 1096,
        IDC_NO_ACCIDENT = 1097, IDC_STORAGE = 1098, IDC_STORAGE_LABEL = 1234,
    };

    // `icon` is the program's picture on the grey band.
    explicit CBoardPropertyDlg(wxWindow* parent, const wxBitmap& icon = wxNullBitmap);
    DeviceInfo m_deviceInfo;
    BoardPropertyTexts m_texts;

    void OnInitDialog();
};

} // namespace orvix
