// The colour adjustment dialog (241): the LED modules' and the video
// input's calibration, each "보내기" sending its block to every target of
// the link, "저장" asking the boards to store what they hold. Starts from
// the board information dialog's settings; nothing goes back to them.
#pragma once

#include "orvix/link/calibration_values.h"
#include "orvix/link/link_frame.h"

#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;

namespace orvix {

class CColorAdjustDlg : public wxDialog {
public:
    enum {
        IDD = 241,
        IDC_SAVE = 3, IDC_SEND_MODULE = 4, IDC_SEND_VIDEO = 5,
        IDC_RED = 1171, IDC_GREEN = 1172, IDC_BLUE = 1173, IDC_ZERO_POINT = 1174, IDC_CONTRAST = 1175,
        IDC_GAMMA = 1176, IDC_VIDEO_BRIGHTNESS = 1177, IDC_VIDEO_CONTRAST = 1178, IDC_VIDEO_HUE = 1179,
        IDC_VIDEO_SATURATION = 1180, IDC_LEFT = 1181, IDC_TOP = 1182, IDC_RIGHT = 1183, IDC_BOTTOM = 1184,
        IDC_SIGNAL_DIFF = 1186, IDC_INTENSITY = 1187, IDC_INPUT = 1188, IDC_SCALE = 1189,
    };

    // The blocks start from `settings`.
    CColorAdjustDlg(wxWindow* parent, CLinkFrame& frame, const BoardSettings& settings);

    ModuleCalibration m_module;
    VideoCalibration m_video;

    void OnInitDialog();
    void OnSendModule();
    void OnSendVideo();
    void OnSave();

private:
    void ReadControls();
    void WriteControls();
    CLinkFrame& m_frame;
    bool m_bFilling = false;
    struct Field { int id; int* value; wxTextCtrl* edit; };
    std::vector<Field> m_fields;
    wxChoice *m_input = nullptr, *m_scale = nullptr;
};

} // namespace orvix
