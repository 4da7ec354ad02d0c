// The terminal's output control (run under xvfb-run): the cost of one
// received 80-column line (text, CR, LF) appended to the window's control,
// after 1,000 and after 100,000 lines of history, with the event loop run
// after every line as the program does between two received chunks.
// Goal: the cost per line does not grow with the history.
// Usage: serlok_terminal_bench [lines=2000]
#include "serlok/core/terminal_model.h"
#include "serlok/terminal_edit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

using namespace orvix;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Microseconds per line of `lines` appended lines after `history` lines.
double PerLine(wxFrame* frame, int history, int lines) {
    auto* edit = new serlok::CTerminalEdit(frame, 1000);
    frame->GetSizer()->Add(edit, 1, wxEXPAND);
    frame->Layout();
    TerminalColumns columns;
    const std::string line = std::string(78, 'x') + "\r\n";
    // The history in chunks of 1,000 lines, as a fast board would send it.
    std::string block;
    for (int i = 0; i < 1000; ++i) block += line;
    for (int done = 0; done < history; done += 1000) {
        ShowChunk({reinterpret_cast<const uint8_t*>(block.data()), block.size()}, columns, *edit);
        wxTheApp->Yield(true);
    }
    auto t0 = Clock::now();
    for (int i = 0; i < lines; ++i) {
        ShowChunk({reinterpret_cast<const uint8_t*>(line.data()), line.size()}, columns, *edit);
        wxTheApp->Yield(true);
    }
    const double us = Seconds(t0) * 1e6 / lines;
    frame->GetSizer()->Detach(edit);
    edit->Destroy();
    wxTheApp->Yield(true);
    return us;
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 2000;
    int wxArgc = 1;  // the line count is ours, not the toolkit's
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) return 1;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(50, 50), wxSize(840, 700));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    wxTheApp->Yield(true);
    const double small = PerLine(frame, 1000, lines);
    const double large = PerLine(frame, 100000, lines);
    std::printf("terminal control: %.1f us per line after 1000 lines, %.1f us after 100000 lines, ratio %.2f "
                "(goal: not growing)\n",
                small, large, large / small);
    frame->Destroy();
    wxEntryCleanup();
    return 0;
}
