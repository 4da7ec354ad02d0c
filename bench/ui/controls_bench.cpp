// The shared controls' costs (run under xvfb-run):
// - a 1 ms unit of work with the progress window's StepIt, a new text and
//   PeekAndPump after it, over 2000 and 10000 units (or the count given):
//   the loop's time over its time less what the window's calls took (goal
//   1.03), the median of the rounds. That is the window's share of the
//   loop itself; beside it, the ratio to a bare loop of the same work run
//   in turn, which a busy machine also moves by how it delays the work;
// - lines per second added to a full coloured log (every add drops lines);
// - the time to paint a 1000-pixel colour bar at 50 %.
// Usage: orvix_controls_bench [units]
#include <algorithm>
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

// The bare loop over `units`.
double BareLoop(int units, size_t& chars) {
    const auto t0 = Clock::now();
    for (int i = 0; i < units; ++i) {
        Work();
        chars += StepText(i).size();
    }
    return Seconds(t0);
}

// The same loop with the progress window, as the program runs it: inside
// its event loop, a step, a new text and a pump after every unit. Its
// time, and in `calls` the part of it spent in the window's calls.
double WindowLoop(wxFrame* frame, int units, double& calls) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    CProgressWindow progress(frame, "Board Connection");
    progress.SetRange(0, units, 1);
    calls = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < units; ++i) {
        Work();
        const auto c0 = Clock::now();
        progress.StepIt();
        progress.SetText(StepText(i));
        progress.PeekAndPump(true);
        calls += Seconds(c0);
    }
    return Seconds(t0);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PrintSpread(const char* what, const std::vector<double>& v) {
    std::printf("progress: %s", what);
    for (double r : v) std::printf(" %.3f", r);
    std::printf(" (median %.3f, min %.3f, max %.3f)\n", Median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
}

// The window's overhead over `rounds` runs of the loop: each run's time
// over its time less the window's calls, the median of the runs. Bare
// loops run in turn with them (a change of the machine's load falls on
// both), for the ratio of the two loops beside it.
double ProgressRatio(wxFrame* frame, int units, int rounds) {
    std::vector<double> ratios, shares, bare, windowed;
    size_t chars = 0;
    for (int r = 0; r < rounds; ++r) {
        double b = 0, w = 0, calls = 0;
        if (r % 2 == 0) {
            b = BareLoop(units, chars);
            w = WindowLoop(frame, units, calls);
        } else {
            w = WindowLoop(frame, units, calls);
            b = BareLoop(units, chars);
        }
        bare.push_back(b);
        windowed.push_back(w);
        ratios.push_back(w / b);
        shares.push_back(w / (w - calls));
    }
    std::printf("progress: %d units of 1 ms, %d rounds: bare %.3f s, with the window %.3f s (medians)\n", units,
                rounds, Median(bare), Median(windowed));
    PrintSpread("loop over the loop less the window's calls", shares);
    PrintSpread("loop with the window over the bare loop", ratios);
    {
        // The window's own cost per unit, without the work.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        CProgressWindow alone(frame, "overhead");
        alone.SetRange(0, units * 10, 1);
        const auto t0 = Clock::now();
        for (int i = 0; i < units * 10; ++i) {
            alone.StepIt();
            alone.SetText(StepText(i));
            alone.PeekAndPump(true);
        }
        std::printf("progress: %.2f us per StepIt+SetText+PeekAndPump without work\n",
                    Seconds(t0) * 1e6 / (units * 10));
    }
    return Median(shares);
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

    for (int units : counts) {
        // About a minute for each count.
        const int rounds = units <= 2000 ? 9 : 3;
        std::printf("progress window overhead, %d units, caption and text every step: %.3f (median, goal <= 1.03)\n",
                    units, ProgressRatio(frame, units, rounds));
    }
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
