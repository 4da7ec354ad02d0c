// The reference of the start-up benchmark: the least a wx program does to
// show a main window (one frame with a title, shown), linked to the same wx
// libraries as the editor.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal frame", wxDefaultPosition, wxSize(900, 800));
        frame->Show(true);
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
