// CPU share of an effect preview playing "Fade-In" (701) again and again
// while the simulation window plays a moving scenario, against the
// simulation alone, painting included.
//
// Needs a display (run under xvfb-run). Usage:
//   orvix_preview_bench [seconds per phase=6] [format=32]
// The X server's own work is not counted (it is another process).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "orvix/render/image_format.h"
#include "orvix/render/ui/effect_preview.h"
#include "orvix/render/ui/simulation_bar.h"

using namespace orvix;
using Clock = std::chrono::steady_clock;

namespace {

// RUSAGE_SELF adds up user and system time over all threads of the process, so work done off the
// user-interface thread counts too. The total runs from process start, so only differences between
// two calls say anything about a phase.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

ScenarioItem Item(uint16_t type, uint16_t number = 0, uint16_t frames = 0, uint16_t delay = 0) {
    ScenarioItem item;
    item.type = type;
    item.effect.settings = EffectSettings{number, frames, delay};
    return item;
}

// Both phases run in one process with the simulation never restarted, so the second figure less
// the first is what the preview adds.
class BenchApp : public wxApp {
public:
    int seconds = 6, format = 32;

    bool OnInit() override {
        if (argc > 1) seconds = std::atoi(argv[1].mb_str());
        if (argc > 2) format = std::atoi(argv[2].mb_str());
        m_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(300, 200));
        m_frame->Show();
        EditorSettings s;
        s.PANELX = 256, s.PANELY = 64, s.MODULEX = 32, s.MODULEY = 16, s.DOTX = s.DOTY = 3;
        s.IMAGEFORMAT = uint16_t(format);
        g_displayImageFormat.store(s.IMAGEFORMAT);
        if (!m_bar.Create(m_frame, s)) return false;
        ScenarioItem red = Item(ITEM_COLOR), green = Item(ITEM_COLOR);
        red.color = ItemColor::FromRgb(0xFF, 0, 0);
        green.color = ItemColor::FromRgb(0, 0xFF, 0);
        m_items = {red, Item(ITEM_EFFECT, EFFECT_LEFT, 64, 30), green, Item(ITEM_EFFECT, 1003, 30, 20)};
        m_preview = new CEffectPreview(m_frame, wxID_ANY, wxPoint(10, 10));
        m_preview->Setup(96, 32);
        // The timer polls in both phases, so its own small cost falls on both figures; until
        // m_withPreview is set it starts nothing. A finished play is followed by the next within
        // about one 20 ms tick.
        m_replay.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (m_withPreview && !m_preview->IsPlaying()) {
                m_preview->Play(Item(ITEM_EFFECT, 701, 30, 30));
                ++m_plays;
            }
        });
        m_replay.Start(20);
        // A repeating timer: its first tick ends the simulation-alone phase, its second ends the
        // phase with the preview.
        m_phase.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { NextPhase(); });
        m_phase.Start(seconds * 1000);
        m_bar.Run(m_items, 0);
        // Taken after Run, so that creating the windows and starting the scenario stay out of the
        // first phase.
        Mark();
        return true;
    }

    void Mark() {
        m_cpu0 = CpuSeconds();
        m_wall0 = Clock::now();
        m_frames0 = m_bar.ShownFrames();
        m_previewFrames0 = m_preview->ShownFrames();
    }

    // Times are read before anything is printed, which keeps the output out of the figures. For
    // example, 0.3 s of CPU in 6 s of wall time gives 5.0%; busy threads together can pass 100%.
    void NextPhase() {
        const double cpu = CpuSeconds() - m_cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - m_wall0).count();
        std::printf("%s: CPU %.3f s of %.3f s wall, %.1f%% of one core; simulation %.1f frames/s",
                    m_withPreview ? "simulation + preview playing 701" : "simulation alone", cpu, wall,
                    100.0 * cpu / wall, double(m_bar.ShownFrames() - m_frames0) / wall);
        if (m_withPreview)
            std::printf(", preview %.1f frames/s, %d plays",
                        double(m_preview->ShownFrames() - m_previewFrames0) / wall, m_plays);
        std::printf("\n");
        std::fflush(stdout);
        if (m_withPreview) {
            // The timers stop first, so no later tick can start a play or another phase during the
            // teardown.
            m_phase.Stop();
            m_replay.Stop();
            m_preview->StopThread();
            m_bar.StopSimulation();
            m_bar.DestroyWindow();
            m_frame->Destroy();
            ExitMainLoop();
            return;
        }
        // The flag only allows plays; the next replay tick starts the first one, inside the new
        // phase.
        m_withPreview = true;
        Mark();
    }

private:
    wxFrame* m_frame = nullptr;
    CSimulationBar m_bar;
    // Created as a child of m_frame, which deletes it; not to be deleted here.
    CEffectPreview* m_preview = nullptr;
    std::vector<ScenarioItem> m_items;
    wxTimer m_phase, m_replay;
    bool m_withPreview = false;
    // Counts plays started, including one still running when the phase ends.
    int m_plays = 0;
    double m_cpu0 = 0;
    Clock::time_point m_wall0;
    uint64_t m_frames0 = 0, m_previewFrames0 = 0;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
