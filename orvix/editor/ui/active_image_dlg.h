// The region-effect dialog (217): the picture a region effect item moves
// over, its play time, and the part of the picture it shows, chosen on the
// region preview with the mouse or the arrow keys.
#pragma once

#include "orvix/editor/property_dialogs.h"

#include <string>

namespace orvix {

class CRegionPreviewStatic;

class CActiveImageDlg : public CPropertyDialog {
public:
    enum : int {
        IDC_IMAGE_BROWSE = 3,
        IDC_IMAGE_PATH = 1124,
        IDC_REGION_PREVIEW = 1125,
        IDC_PLAY_TIME = 1127,
        IDC_POSITION = 1189,
    };
    // The play time is stored in 16 bits.
    static constexpr long kMaxPlayTime = 65535;

    explicit CActiveImageDlg(wxWindow* parent = nullptr);
    // In: m_nAreaWidth, m_nAreaHeight; in/out: m_strImagePath, m_nPlayTime,
    // m_rcReference, m_rcSelection (left, top, right, bottom in picture
    // pixels, right and bottom exclusive).
    void Load(const DialogValues& v) override;
    void Store(DialogValues& v) const override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void OnBrowse();
    // An arrow key (the toolkit's code): moves the selection unless the
    // play-time edit has the focus. False when the key was not used.
    bool OnArrowKey(int wxKeyCode);

    int m_nAreaWidth = 0, m_nAreaHeight = 0;
    int m_rcReference[4] = {0, 0, 0, 0};
    int m_rcSelection[4] = {0, 0, 0, 0};
    std::string m_strImagePath = "c:\\";
    unsigned m_nPlayTime = 0;
    wxString m_strPosition;
    int m_bArrowKeys = 1;

    wxTextCtrl* m_editPath;
    wxTextCtrl* m_editPlayTime;
    wxStaticText* m_lblPosition;
    CRegionPreviewStatic* m_preview;
};

} // namespace orvix
