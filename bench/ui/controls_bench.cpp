// The shared controls' costs (run under xvfb-run):
// - a 1 ms unit of work with the progress window's StepIt, a new text and
//   PeekAndPump after it, as a ratio to the same loop without the window
//   (goal 1.05), over 2000 and 10000 units (or the count given);
// - lines per second added to a full coloured log (every add drops lines);
// - the time to paint a 1000-pixel colour bar at 50 %.
// Usage: orvix_controls_bench [units]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include "orvix/controls/color_progress_bar.h"
#include "orvix/controls/log_list_box.h"
#include "orvix/controls/progress_window.h"

using namespace orvix;
using Clock = std::chrono::steady_clock;

namespace {

// One unit of work: 1 ms of computing.
void Work() {
    const auto end = Clock::now() + std::chrono::milliseconds(1);
    volatile unsigned x = 0;
    while (Clock::now() < end) x = x * 1664525u + 1013904223u;
}

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The text an operation shows at each unit.
std::string StepText(int i) { return "Sending block " + std::to_string(i) + " of the scenario"; }

// One measured run over `units`: the ratio of the loop with the window to
// the bare loop, run side by side.
double ProgressRatio(wxFrame* frame, int units) {
    auto t0 = Clock::now();
    size_t chars = 0;
    for (int i = 0; i < units; ++i) {
        Work();
        chars += StepText(i).size();
    }
    const double bare = Seconds(t0);
    double withWindow = 0;
    {
        // As in the program: inside its event loop.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        CProgressWindow progress(frame, "Board Connection");
        progress.SetRange(0, units, 1);
        t0 = Clock::now();
        for (int i = 0; i < units; ++i) {
            Work();
            progress.StepIt();
            progress.SetText(StepText(i));
            progress.PeekAndPump(true);
        }
        withWindow = Seconds(t0);
        // The window's own cost per unit, without the work.
        CProgressWindow alone(frame, "overhead");
        alone.SetRange(0, units * 10, 1);
        t0 = Clock::now();
        for (int i = 0; i < units * 10; ++i) {
            alone.StepIt();
            alone.SetText(StepText(i));
            alone.PeekAndPump(true);
        }
        std::printf("progress: %.1f us per StepIt+SetText+PeekAndPump with an empty queue\n",
                    Seconds(t0) * 1e6 / (units * 10));
    }
    std::printf("progress: %d units of 1 ms (%zu text bytes): %.3f s bare, %.3f s with the window\n", units, chars,
                bare, withWindow);
    return withWindow / bare;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {2000, 10000};
    if (argc > 1) counts = {std::atoi(argv[1])};
    wxApp::SetInstance(new wxApp);
    // wx sees the program name only: it would refuse the unit count.
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) return 1;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1100, 400));
    wxTheApp->SetTopWindow(frame);
    frame->Show();
    wxTheApp->Yield(true);

    for (int units : counts)
        std::printf("progress window overhead, %d units, caption and text every step: %.3f (goal <= 1.05)\n", units,
                    ProgressRatio(frame, units));
    auto t0 = Clock::now();

    auto* log = new CLogListBox(frame, wxID_ANY, wxPoint(0, 0), wxSize(500, 300), 5000);
    const std::string line = "COM3, 115200bps : RX2001 Device1 \tanswered";
    for (int i = 0; i < 5000; ++i) log->AddLine(i % 16, 1, line);
    const int adds = 50000;
    t0 = Clock::now();
    for (int i = 0; i < adds; ++i) log->AddLine(i % 16, 1, line);
    const double logSeconds = Seconds(t0);
    std::printf("log: %.0f lines/s added to a full log of 5000 lines\n", adds / logSeconds);

    auto* bar = new CColorProgressBar(frame, wxID_ANY, wxPoint(0, 320), wxSize(1000, 24));
    bar->UseTransferColours();
    bar->SetRange32(0, 100);
    bar->SetPos(50);
    const int paints = 500;
    t0 = Clock::now();
    for (int i = 0; i < paints; ++i) {
        wxBitmap bmp = bar->RenderBitmap();
        if (!bmp.IsOk()) return 1;
    }
    std::printf("colour bar: %.3f ms per paint of 1000 x 24 pixels at 50%%\n", Seconds(t0) * 1000 / paints);

    frame->Destroy();
    wxTheApp->Yield(true);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
