// Drives the editor's dialogs under Xvfb through the dialog runner: once a
// dialog is up, a step works on it, then a button is pressed.
// ORVIX_DIALOG_SCREENSHOTS=<folder> writes dialog-<id>-<lang>.png of each.
#pragma once

#include "orvix/editor/editor_form.h"
#include "orvix/editor/property_dialogs.h"

#include <cstdlib>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace orvix::test {

// The language tag of the screenshots ("ko" unless a test switches).
inline std::string& ScreenshotLanguage() {
    static std::string tag = "ko";
    return tag;
}

inline CPropertyDialog* ModalDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<CPropertyDialog*>(w); d && d->IsModal()) return d;
    return nullptr;
}

inline void SaveScreenshot(wxDialog* dlg, int id) {
    const char* folder = std::getenv("ORVIX_DIALOG_SCREENSHOTS");
    if (!folder || !*folder) return;
    // Only for the pictures: give the X server time to show the dialog.
    for (int i = 0; i < 20; ++i) {
        dlg->Update();
        wxYield();
        wxMilliSleep(25);
    }
    // ImageMagick grabs the screen: the toolkit's screen DC reads a stale frame under Xvfb.
    const wxRect r = dlg->GetScreenRect();
    const wxString cmd = wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s/dialog-%d-%s.png",
                                          r.width, r.height, r.x, r.y, folder, id, ScreenshotLanguage());
    wxExecute(cmd, wxEXEC_SYNC);
}

// Runs dialog `id` with `values`; once it is up, `act` works on it, then the
// button `button` (wxID_OK or wxID_CANCEL) is pressed. When OK is refused,
// the dialog is cancelled after counting it.
struct Outcome {
    bool ok = false;
    bool stayedOpen = false;
};

inline Outcome RunScripted(int id, DialogValues& values, int button, std::function<void(CPropertyDialog*)> act = {}) {
    Outcome out;
    std::function<void(int)> drive = [&](int tries) {
        CPropertyDialog* dlg = ModalDialog();
        if (!dlg) {
            if (tries < 200) wxTheApp->CallAfter([&, tries] { drive(tries + 1); });
            return;
        }
        SaveScreenshot(dlg, id);
        if (act) act(dlg);
        wxCommandEvent click(wxEVT_BUTTON, button);
        click.SetEventObject(dlg->FindWindow(button));
        dlg->ProcessWindowEvent(click);
        if (dlg->IsModal() && button == wxID_OK) {
            out.stayedOpen = true;
            dlg->EndModal(wxID_CANCEL);
        }
    };
    wxTheApp->CallAfter([&] { drive(0); });
    CWxDialogRunner runner(nullptr);
    out.ok = runner.Run(id, values);
    return out;
}

template <class T>
T* Find(CPropertyDialog* dlg, int id) {
    return dynamic_cast<T*>(dlg->FindWindow(id));
}

inline void Type(CPropertyDialog* dlg, int id, const char* text) { Find<wxTextCtrl>(dlg, id)->SetValue(text); }


} // namespace orvix::test
