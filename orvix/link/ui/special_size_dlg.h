// The special size dialog (210): the board size in modules the controller
// records, its no-accident flag and its application type, sent to every
// target of the link. Reached from the board information dialog with the
// service password.
#pragma once

#include "orvix/link/link_frame.h"
#include "orvix/link/special_size.h"

#include <functional>
#include <string>
#include <wx/dialog.h>

class wxCheckBox;
class wxChoice;
class wxSpinButton;
class wxStaticText;
class wxTextCtrl;

namespace orvix {

class CSpecialSizeDlg : public wxDialog {
public:
    enum {
        IDD = 210,
        IDC_SEND = 5,
        IDC_WIDTH = 1025, IDC_HEIGHT = 1026, IDC_PIXEL_WIDTH = 1057, IDC_PIXEL_HEIGHT = 1058,
        IDC_HEIGHT_SPIN = 1059, IDC_WIDTH_SPIN = 1060, IDC_NO_ACCIDENT = 1156, IDC_APP_TYPE = 1203,
    };

    CSpecialSizeDlg(wxWindow* parent, CLinkFrame& frame, bool korean);

    // Reads the board's special record and shows the dialog (a network
    // link that cannot be opened shows nothing). `run` stands in for the
    // modal loop in tests.
    static void Open(wxWindow* parent, CLinkFrame& frame, const DeviceInfo& device, int moduleType, bool korean,
                     const std::function<int(CSpecialSizeDlg&)>& run = {});

    SpecialInfo m_specialInfo;
    DeviceInfo m_deviceInfo;
    // Whether m_specialInfo was read from this board. When not (a one-way
    // link, a silent or damaged reply) the form opens empty, and Set sends
    // only once the user gave the width, the height and the application
    // type of this board.
    bool m_bRecordRead = true;
    uint8_t m_nModuleType = 0;
    unsigned m_nWidth = 1, m_nHeight = 1;
    std::string m_strPixelWidth, m_strPixelHeight;
    int m_bNoAccident = 0;

    void OnInitDialog();
    void SetRanges();
    void SpecialToControls();
    void OnWidthChanged();
    void OnHeightChanged();
    void OnNoAccident();
    // "설정": the controls into the record and the record to every target.
    // False when the size does not fit the record (nothing is sent).
    bool OnSend();

private:
    void ReadControls();
    void WriteControls();
    void OnSizeChanged(bool width);
    CLinkFrame& m_frame;
    bool m_bKorean;
    bool m_bFilling = false;
    SpecialSizeLimits m_limits;
    wxTextCtrl *m_width = nullptr, *m_height = nullptr;
    wxSpinButton *m_widthSpin = nullptr, *m_heightSpin = nullptr;
    wxStaticText *m_pixelWidth = nullptr, *m_pixelHeight = nullptr;
    wxCheckBox* m_noAccident = nullptr;
    wxChoice* m_appType = nullptr;
};

} // namespace orvix
