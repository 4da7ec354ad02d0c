// CPU share of the whole program while its main window plays a scenario:
// the real main frame (menus, toolbar, status bar, the editor and the docked
// simulation strip) in its own event loop, as the user runs it, measured
// over a fixed time after a warm-up.
//
// Needs a display (run under xvfb-run). Usage:
//   orvix_main_bench [seconds=12] [width=256] [height=64] [zoom=3] [format=32] [move|still|clock]
// The scenarios are those of orvix_sim_bench: "move" (the default here)
// brings red and green in by moving effects and holds each 1 s, so most
// frames change the picture. The program runs with a settings folder of its
// own, removed at the end, under a window manager (openbox) as on a
// desktop: without one the toolkit asks the X server at every frame for the
// manager's hints it cannot cache.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include "orvix/app/main_frame.h"
#include "orvix/app/orvix_app.h"
#include "orvix/editor/editor_form.h"
#include "orvix/model/globals.h"
#include "orvix/render/image_format.h"
#include "bench_scenarios.h"
#include "bench/bench_folder.h"
// Last: it brings in X11's names.
#include "orvix/controls/testing/x_keys.h"

using namespace orvix;
using namespace orvix::bench;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

struct Options {
    int seconds = 12, width = 256, height = 64, zoom = 3, format = 32;
    std::string mode = "move";
};


class Measure : public wxEvtHandler {
public:
    Measure(CMainFrame& frame, const Options& o) : m_frame(frame), m_o(o), m_timer(this) {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Next(); });
    }
    void Begin() {
        // The warm-up lets the window settle and the first item start.
        m_timer.StartOnce(2000);
    }

private:
    void Next() {
        if (!m_started) {
            m_started = true;
            m_cpu0 = CpuSeconds(RUSAGE_SELF);
            m_gui0 = CpuSeconds(RUSAGE_THREAD);
            m_frames0 = m_frame.m_wndSimBar.ShownFrames();
            m_wall0 = Clock::now();
            m_timer.StartOnce(m_o.seconds * 1000);
            return;
        }
        const double cpu = CpuSeconds(RUSAGE_SELF) - m_cpu0;
        const double gui = CpuSeconds(RUSAGE_THREAD) - m_gui0;
        const double wall = std::chrono::duration<double>(Clock::now() - m_wall0).count();
        const uint64_t frames = m_frame.m_wndSimBar.ShownFrames() - m_frames0;
        const bool playing = m_frame.m_wndSimBar.m_bPlaying != 0;
        Command(ID_STOP);
        std::printf("main window, board %dx%d zoom %d format %d, %s scenario, %d s measured\n", m_o.width,
                    m_o.height, m_o.zoom, m_o.format, m_o.mode.c_str(), m_o.seconds);
        const CSimulationBar& bar = m_frame.m_wndSimBar;
        const wxSize area = bar.GetLedWindow()->GetClientSize();
        const wxRect picture = bar.PictureRect();
        std::printf("LED area %dx%d, picture %dx%d at (%d, %d)%s\n", area.x, area.y, picture.width, picture.height,
                    picture.x, picture.y, wxRect(area).Contains(picture) ? ", all shown" : ", CUT");
        std::printf("threads: user interface %.1f%%, simulation worker and others %.1f%% of one core\n",
                    100.0 * gui / wall, 100.0 * (cpu - gui) / wall);
        std::printf("frames shown: %llu (%.1f per second)%s\n", (unsigned long long)frames, double(frames) / wall,
                    playing ? "" : ", NOT PLAYING at the end");
        std::printf("main window CPU, %s scenario at %dx%d zoom %d: %.1f%% of one core (goal <= 4%%)\n",
                    m_o.mode.c_str(), m_o.width, m_o.height, m_o.zoom, 100.0 * cpu / wall);
        std::fflush(stdout);
        if (wxDocument* doc = m_frame.GetDocumentManager()->GetCurrentDocument()) doc->Modify(false);
        m_frame.Close(true);
    }
    void Command(int id) {
        wxCommandEvent e(wxEVT_MENU, CMainFrame::WxCommandId(id));
        e.SetEventObject(&m_frame);
        m_frame.ProcessWindowEvent(e);
    }

    CMainFrame& m_frame;
    Options m_o;
    wxTimer m_timer;
    bool m_started = false;
    double m_cpu0 = 0, m_gui0 = 0;
    uint64_t m_frames0 = 0;
    Clock::time_point m_wall0;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (argc > 1) o.seconds = std::atoi(argv[1]);
    if (argc > 2) o.width = std::atoi(argv[2]);
    if (argc > 3) o.height = std::atoi(argv[3]);
    if (argc > 4) o.zoom = std::atoi(argv[4]);
    if (argc > 5) o.format = std::atoi(argv[5]);
    if (argc > 6) o.mode = argv[6];
    if (o.seconds < 1) o.seconds = 1;

    const orvix::bench::PrivateHome home("orvix_main_bench_");
    orvix::test::WindowManager wm;
    if (!wm.Running()) std::printf("no window manager: the figure counts the toolkit's extra X queries\n");
    wxApp::SetInstance(new COrvixApp);
    // The program sees its name only: it would take an argument for a file.
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) return 1;
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow());
    if (!frame || !frame->m_wndEditor) return 1;
    {
        EditorSettings& s = frame->EditorSettingsBlock();
        s.PANELX = o.width;
        s.PANELY = o.height;
        s.MODULEX = 32;
        s.MODULEY = 16;
        s.DOTX = s.DOTY = o.zoom;
        s.BOARDLINE = 1;
        s.IMAGEFORMAT = uint16_t(o.format);
    }
    frame->ShowSimulationBar();
    g_scenarioItems = BenchScenario(o.mode, o.seconds);
    // The item list shows the scenario, as after an Open.
    CItemListCtrl& list = *frame->m_wndEditor->m_wndItemList;
    list.DeleteAllRows();
    for (size_t i = 0; i < g_scenarioItems.size(); ++i)
        list.InsertRow("item " + std::to_string(i + 1), "", g_scenarioItems[i].type, int(i));
    {
        wxCommandEvent run(wxEVT_MENU, CMainFrame::WxCommandId(ID_RUN));
        run.SetEventObject(frame);
        frame->ProcessWindowEvent(run);
    }
    Measure measure(*frame, o);
    measure.Begin();
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
