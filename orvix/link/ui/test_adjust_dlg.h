// The test adjustment dialog (325): steps boards that run their test
// patterns, each button sending its action to every target of the link. A
// step that every board took is answered by a short beep, not a box.
#pragma once

#include "orvix/link/calibration_values.h"
#include "orvix/link/link_frame.h"

#include <functional>
#include <wx/dialog.h>

namespace orvix {

class CTestAdjustDlg : public wxDialog {
public:
    enum { IDD = 325, IDC_AUTO = 1224, IDC_MANUAL = 1225, IDC_POSITION = 1226, IDC_NEXT = 1227, IDC_PREVIOUS = 1228 };

    CTestAdjustDlg(wxWindow* parent, CLinkFrame& frame);

    // The sound of a step the boards took (frequency in Hz, length in ms);
    // the system bell unless replaced.
    std::function<void(int hz, int ms)> m_beep;

    void SendTest(uint8_t action);

private:
    CLinkFrame& m_frame;
};

} // namespace orvix
