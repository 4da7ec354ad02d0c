// The board information dialog (176): a board's settings, locked until the
// board's password is given, read again from the board and sent to every
// target of the link. What the controls hold is a BoardInfoForm
// (orvix/link/board_info_form.h); what a model offers comes from the
// controller catalogue.
#pragma once

#include "orvix/link/board_info_form.h"
#include "orvix/link/link_frame.h"

#include <functional>
#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace orvix {

class CPasswordCheckDlg;
class CTypedSpinCtrl;

class CBoardInfoDlg : public wxDialog {
public:
    enum {
        IDD = 176,
        IDC_EDIT = 3, IDC_CHANGE_PASSWORD = 4, IDC_SEND = 5, IDC_GET_INFO = 6, IDC_COLOUR_ADJUST = 7,
        IDC_TEST_ADJUST = 8,
        IDC_WIDTH = 1025, IDC_HEIGHT = 1026, IDC_BLOCK_WIDTH = 1027, IDC_BLOCK_HEIGHT = 1028,
        IDC_OPEN_HOUR = 1029, IDC_OPEN_MINUTE = 1030, IDC_CLOSE_HOUR = 1031, IDC_CLOSE_MINUTE = 1032,
        IDC_BLOCK_COUNT_X = 1033, IDC_BLOCK_COUNT_Y = 1034, IDC_BLOCK_LIMIT = 1035,
        IDC_PIXEL_WIDTH = 1057, IDC_PIXEL_HEIGHT = 1058, IDC_COLOUR_COUNT = 1061,
        IDC_MODULE = 1069, IDC_FORMAT = 1070, IDC_BRIGHTNESS = 1071, IDC_COLOUR_BITS = 1072,
        IDC_OPEN_CLOSE = 1077, IDC_SOUND = 1078, IDC_REMOTE = 1079, IDC_PASSWORD = 1080, IDC_MODEM56K = 1081,
        IDC_BAUD = 1110, IDC_RUN_MODE = 1111, IDC_NOR_FLASH = 1229, IDC_BOOT_DELAY = 1232,
    };

    CBoardInfoDlg(wxWindow* parent, CLinkFrame& frame, bool korean);
    // Filled by the opener before the dialog is shown.
    BoardSettings m_settings;
    DeviceInfo m_deviceInfo;
    int m_bUnlocked = 0;
    int m_bModelKnown = 1;
    int m_nRunModeClass = 0;
    // Whether m_settings and m_deviceInfo were read from the board on the
    // link now; cleared at initialisation over a one-way link, which reads
    // nothing. A record not read from this board is never sent.
    int m_bRecordRead = 1;

    void OnInitDialog();
    void OnEdit();
    void OnGetInfo();
    void OnSend();
    void OnChangePassword();
    void OnWidthChanged();
    void OnHeightChanged();
    void SettingsToControls();
    // Reads the controls into the form; false when the format does not fit
    // the module (the message is shown).
    bool ControlsToSettings();
    void UpdateControlStates();

    // Tests answer the password dialogs here instead of a modal loop: the
    // dialog's result (wxID_OK or not) after the answer is set.
    std::function<int(CPasswordCheckDlg&)> m_runPasswordCheck;
    // The special size dialog the first master password opens, and the two
    // adjustment dialogs (the opener plugs them in).
    std::function<void()> m_openSpecialSize, m_openColourAdjust, m_openTestAdjust;
    // The module type code of the current module selection.
    int GetModuleType() { return ModuleCode(); }

private:
    void FillLists();
    void ReadControls();
    void ShowPixels();
    int ModuleCode();
    CLinkFrame& m_frame;
    bool m_bKorean;
    ControllerRules m_rules{DeviceInfo{}};
    BoardInfoForm m_form;
    int m_nListHeight = 1;
    bool m_bFilling = false;
    CTypedSpinCtrl *m_width = nullptr, *m_height = nullptr, *m_openHour = nullptr, *m_openMinute = nullptr,
               *m_closeHour = nullptr, *m_closeMinute = nullptr;
    wxTextCtrl *m_blockWidth = nullptr, *m_blockHeight = nullptr, *m_blockCountX = nullptr, *m_blockCountY = nullptr,
               *m_blockLimit = nullptr, *m_bootDelay = nullptr;
    wxStaticText *m_pixelWidth = nullptr, *m_pixelHeight = nullptr, *m_colourCount = nullptr;
    wxChoice *m_module = nullptr, *m_format = nullptr, *m_colourBits = nullptr, *m_brightness = nullptr,
             *m_baud = nullptr, *m_runMode = nullptr;
    wxCheckBox *m_openClose = nullptr, *m_sound = nullptr, *m_remote = nullptr, *m_password = nullptr,
               *m_modem56k = nullptr, *m_norFlash = nullptr;
};

} // namespace orvix
