// CPU share of the simulation window playing a scenario in real time, with
// the painting (the window's whole cost on the program's side), and the
// wall time between the picture changes of a red/green scenario.
//
// Needs a display (run under xvfb-run). Usage:
//   orvix_sim_bench [seconds=12] [width=256] [height=64] [zoom=3] [format=32] [still|clock|move]
// "still" (the default) plays [red, effect 0, wait 3 s, green, effect 0,
// wait 3 s]; "move" brings the colours in by moving effects (every frame
// repainted) and holds them 1 s; "clock" plays a clock item.
// The window shows the whole board, as the editor's strip does, so that the
// figure compares with orvix_main_bench's. The CPU time is split by thread:
// the user-interface thread and the rest (the simulation worker). The X
// server's own work is not counted (it is another process).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "orvix/render/image_format.h"
#include "orvix/render/ui/simulation_bar.h"
#include "bench_scenarios.h"

using namespace orvix;
using namespace orvix::bench;
using Clock = std::chrono::steady_clock;

namespace {

class BenchApp : public wxApp {
public:
    int seconds = 12, width = 256, height = 64, zoom = 3, format = 32;
    std::string mode = "still";

    bool OnInit() override {
        if (argc > 1) seconds = std::atoi(argv[1].mb_str());
        if (argc > 2) width = std::atoi(argv[2].mb_str());
        if (argc > 3) height = std::atoi(argv[3].mb_str());
        if (argc > 4) zoom = std::atoi(argv[4].mb_str());
        if (argc > 5) format = std::atoi(argv[5].mb_str());
        if (argc > 6) mode = argv[6].ToStdString();
        m_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(200, 100));
        EditorSettings s;
        s.PANELX = width;
        s.PANELY = height;
        s.MODULEX = 32;
        s.MODULEY = 16;
        s.DOTX = s.DOTY = zoom;
        s.BOARDLINE = 1;
        s.IMAGEFORMAT = uint16_t(format);
        g_displayImageFormat.store(s.IMAGEFORMAT);
        if (!m_bar.Create(m_frame, s)) return false;
        // The strip, its only child, fills the frame: as wide as the
        // picture with its margin and as high as the strip wants. Asked
        // before the window is shown, so that a window manager maps it at
        // that size rather than taking the first size and dropping the
        // request made while it maps the window.
        m_want = wxSize(m_bar.PictureRect().width + 10, m_bar.GetStrip()->GetBestSize().y);
        m_frame->SetClientSize(m_want);
        m_frame->Layout();
        m_frame->Show();
        m_items = BenchScenario(mode, seconds);
        const uint32_t red = PackColour(s.IMAGEFORMAT, 0xFF, 0, 0);
        m_bar.m_onFrameShown = [this, red] {
            const int bpp = CanvasBytesPerPixel(m_bar.m_nImageFormat);
            const auto& c = m_bar.ShownCanvas();
            uint32_t v = 0;
            for (int b = 0; b < bpp; ++b) v |= uint32_t(c[size_t(b)]) << (8 * b);
            const bool isRed = v == red;
            if (isRed != m_lastRed) {
                m_changes.push_back(Clock::now());
                m_lastRed = isRed;
            }
        };
        m_stop.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Finish(); });
        // The play starts once the window is on the screen at its size, the
        // whole board shown as in the editor's strip (a manager may still
        // place the window, or give it another size first: then it is asked
        // again).
        m_shown.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (!m_frame->IsShownOnScreen()) return;
            if (m_frame->GetClientSize() != m_want) {
                if (++m_asked % 20 == 1) m_frame->SetClientSize(m_want);
                if (m_asked < 200) return;  // ten seconds: play as it is, and say so at the end
            }
            m_shown.Stop();
            Start();
        });
        m_shown.Start(50);
        return true;
    }

    void Start() {
        m_stop.StartOnce(seconds * 1000);
        m_cpu0 = CpuSeconds();
        m_gui0 = CpuSeconds(RUSAGE_THREAD);
        m_wall0 = Clock::now();
        m_bar.Run(m_items, 0);
    }

    void Finish() {
        const double cpu = CpuSeconds() - m_cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - m_wall0).count();
        const double gui = CpuSeconds(RUSAGE_THREAD) - m_gui0;
        m_bar.StopSimulation();
        std::printf("board %dx%d zoom %d format %d, %s scenario, %d s played\n", width, height, zoom, format,
                    mode.c_str(), seconds);
        const wxSize area = m_bar.GetLedWindow()->GetClientSize();
        const wxRect picture = m_bar.PictureRect();
        std::printf("LED area %dx%d, picture %dx%d at (%d, %d)%s\n", area.x, area.y, picture.width, picture.height,
                    picture.x, picture.y, wxRect(area).Contains(picture) ? ", all shown" : ", CUT");
        // The worker is a new thread for every timed item: it is counted
        // as the process less the user-interface thread (wx's own helper
        // threads are idle here).
        std::printf("threads: user interface %.1f%%, simulation worker and others %.1f%% of one core\n",
                    100.0 * gui / wall, 100.0 * (cpu - gui) / wall);
        const double goal = mode == "move" ? 8 : 3;
        std::printf("simulation CPU, %s scenario at %dx%d zoom %d: %.1f%% of one core (goal <= %.0f%%)\n",
                    mode.c_str(), width, height, zoom, 100.0 * cpu / wall, goal);
        std::printf("frames shown: %llu (%.1f per second)\n", (unsigned long long)m_bar.ShownFrames(),
                    double(m_bar.ShownFrames()) / wall);
        std::printf("CPU time %.3f s of %.3f s wall: %.1f%% of one core\n", cpu, wall, 100.0 * cpu / wall);
        for (size_t i = 1; i < m_changes.size(); ++i)
            std::printf("picture change %zu after %.0f ms\n", i,
                        std::chrono::duration<double, std::milli>(m_changes[i] - m_changes[i - 1]).count());
        std::fflush(stdout);
        m_bar.DestroyWindow();
        m_frame->Destroy();
        ExitMainLoop();
    }

private:
    wxFrame* m_frame = nullptr;
    CSimulationBar m_bar;
    std::vector<ScenarioItem> m_items;
    wxTimer m_stop;
    wxTimer m_shown;
    wxSize m_want;
    int m_asked = 0;
    double m_cpu0 = 0;
    double m_gui0 = 0;
    Clock::time_point m_wall0;
    std::vector<Clock::time_point> m_changes;
    bool m_lastRed = false;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
