// The thumbnail list on a folder of pictures: time to the first thumbnail,
// the total time against decoding and scaling the same files in a plain
// loop in the same run, the longest delay of a 10 ms timer on the
// user-interface thread meanwhile, and the peak memory.
//
// Needs a display (run under xvfb-run) and Debian's python3-pil to make the
// pictures. Usage:
//   orvix_thumb_bench [count=2000] [folder]
// Without a folder a temporary one gets `count` pictures of 640 x 480 in
// turn BMP, JPEG and GIF.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "orvix/controls/thumbnail_list_ctrl.h"
#include "orvix/render/thumbnail_source.h"

using namespace orvix;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool MakePictures(const fs::path& dir, int count) {
    const std::string script =
        "import sys\n"
        "from PIL import Image, ImageDraw\n"
        "d, n = sys.argv[1], int(sys.argv[2])\n"
        "for i in range(n):\n"
        "    im = Image.new('RGB', (640, 480), ((i * 37) % 256, (i * 91) % 256, (i * 53) % 256))\n"
        "    ImageDraw.Draw(im).ellipse([40, 40, 600, 440], fill=(255 - (i % 256), 128, i % 256))\n"
        "    ext = ['bmp', 'jpg', 'gif'][i % 3]\n"
        "    im.save('%s/p%05d.%s' % (d, i, ext))\n";
    const fs::path py = dir / "make.py";
    FILE* f = std::fopen(py.c_str(), "w");
    if (!f) return false;
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::string cmd = "/usr/bin/python3 '" + py.string() + "' '" + dir.string() + "' " + std::to_string(count);
    const bool ok = std::system(cmd.c_str()) == 0;
    fs::remove(py);
    return ok;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        const int count = argc > 1 ? std::atoi(argv[1].c_str()) : 2000;
        fs::path folder;
        bool temporary = false;
        if (argc > 2) {
            folder = argv[2].ToStdString();
        } else {
            folder = fs::temp_directory_path() / ("orvix-thumb-bench-" + std::to_string(getpid()));
            fs::create_directories(folder);
            temporary = true;
            std::printf("making %d pictures in %s ...\n", count, folder.c_str());
            if (!MakePictures(folder, count)) {
                std::fprintf(stderr, "could not make the pictures (python3-pil)\n");
                return false;
            }
        }

        // The plain loop: decode and scale every listed file.
        std::vector<std::string> names;
        ScanPictureFolder(folder.string(), names);
        const Picture placeholder = ThumbnailPlaceholder();
        const long memBefore = PeakKb();
        auto t0 = Clock::now();
        size_t made = 0;
        for (const auto& n : names) {
            Picture p;
            if (!LoadThumbnailPicture((folder / n).string(), p)) continue;
            made += MakeThumbnailCanvas(p, &placeholder, 78, 78).IsValid();
        }
        const double loopMs = Ms(Clock::now() - t0);
        const long memLoop = PeakKb();

        // The list, with a 10 ms timer on the user-interface thread.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "thumbnails", wxPoint(0, 0), wxSize(400, 700));
        auto* list = new CThumbnailListCtrl(frame, 1007, wxPoint(0, 0), wxSize(300, 700));
        list->SetImageSize(80, 80);
        frame->Show();
        wxTimer timer;
        Clock::time_point lastTick = Clock::now();
        double worstMs = 0;
        int ticks = 0, late = 0;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const auto now = Clock::now();
            const double delay = Ms(now - lastTick) - 10.0;
            worstMs = std::max(worstMs, delay);
            ++ticks;
            late += delay > 30.0;
            lastTick = now;
        });
        for (int i = 0; i < 3; ++i) wxYield();
        t0 = Clock::now();
        list->SetFolder(folder.string());
        lastTick = Clock::now();
        timer.Start(10);
        double firstMs = -1;
        while (list->IsBusy()) {
            wxTheApp->Yield(true);
            if (firstMs < 0 && list->GetItemCount() > 0) firstMs = Ms(Clock::now() - t0);
            wxMilliSleep(1);
        }
        list->DrainResults();
        const double listMs = Ms(Clock::now() - t0);
        timer.Stop();
        const long memList = PeakKb();

        std::printf("files listed         %zu, thumbnails %d (loop made %zu)\n", names.size(),
                    list->GetItemCount(), made);
        std::printf("first thumbnail      %.1f ms (goal 200 ms)\n", firstMs);
        std::printf("total in the list    %.1f ms\n", listMs);
        std::printf("plain loop           %.1f ms\n", loopMs);
        std::printf("list / loop          %.2f (goal 1.3)\n", loopMs > 0 ? listMs / loopMs : 0.0);
        std::printf("timer ticks          %d, %d of them more than 30 ms late\n", ticks, late);
        std::printf("thumbnail list, %zu pictures: worst UI timer delay %.1f ms beyond its 10 ms (goal <= 30 ms)\n",
                    names.size(), worstMs);
        std::printf("peak memory          %ld KB before, %ld KB after the loop, %ld KB after the list\n", memBefore,
                    memLoop, memList);
        std::printf("thumbnails' own size %zu KB (80 x 80 x 3 each)\n",
                    static_cast<size_t>(list->GetItemCount()) * 80 * 80 * 3 / 1024);
        frame->Destroy();
        if (temporary) fs::remove_all(folder);
        return false;  // done: no main loop
    }
};

} // namespace

wxIMPLEMENT_APP(BenchApp);
