// Start-up of the editor against a minimal wx frame linked to the same wx
// libraries: each program is started in turns, under a window manager, and
// timed from its start to its main window's answer to the window manager's
// ping (_NET_WM_PING). A window that answers is shown and its event loop
// runs. At the answer the process's CPU time, its threads, its shared
// libraries and its page faults are read too. One warm-up start of each is
// not counted; the medians are.
//
// Needs a display (run under xvfb-run). Usage:
//   orvix_startup_bench [starts=15] [busy=0] [program] [reference]
//   orvix_startup_bench instructions [program] [reference] [folder]
// busy: that many busy loops run beside the starts (a loaded machine).
// "instructions" runs each program once under callgrind (valgrind) and
// counts the instructions it ran until its answer, a figure that a busy
// machine does not change, in all threads and in the main thread (the
// threads of the font library may run beside it). With a folder,
// callgrind's counts stay there (editor/, minimal/: one file a thread) for
// callgrind_annotate.
// The programs run with settings, data and runtime folders of the bench's
// own, removed at the end.
#include <signal.h>
#include <sys/wait.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <X11/Xatom.h>
// Last: it brings in X11's names (and takes back the macros False and
// Success, spelt out as 0 here).
#include "orvix/controls/testing/x_keys.h"
#include "bench/bench_folder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {


// Busy loops beside the starts, ended with the object.
struct BusyLoops {
    std::vector<pid_t> pids;
    explicit BusyLoops(int n) {
        for (int i = 0; i < n; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long x = 0;
                for (;;) x = x + 1;
            }
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (pid_t pid : pids) kill(pid, SIGKILL);
        for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
};

struct Sample {
    double wallMs = 0, cpuMs = 0;
    int threads = 0, libraries = 0;
    long faults = 0;
    bool ok = false;
};

int CountThreads(pid_t pid) {
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
         it.increment(ec))
        ++n;
    return n;
}

int CountLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libs;
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        std::string path = line.substr(slash);
        const std::string name = fs::path(path).filename().string();
        if (name.find(".so") != std::string::npos) libs.insert(path);
    }
    return static_cast<int>(libs.size());
}

// The page faults of the whole process so far (each costs a trip into the
// kernel, dear on a virtual machine).
long PageFaults(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3,
    // minflt field 10, majflt field 12.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long minflt = 0, majflt = 0;
    for (int n = 3; fields >> f; ++n) {
        if (n == 10) minflt = std::atol(f.c_str());
        if (n == 12) {
            majflt = std::atol(f.c_str());
            break;
        }
    }
    return minflt + majflt;
}

// CPU time of the whole process (every thread, ended ones included).
double CpuMs(pid_t pid) {
    clockid_t clock;
    timespec ts{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return -1;
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class Starter {
public:
    explicit Starter(Display* d) : m_d(d) {
        m_root = DefaultRootWindow(d);
        m_clientList = XInternAtom(d, "_NET_CLIENT_LIST", 0);
        m_pidAtom = XInternAtom(d, "_NET_WM_PID", 0);
        m_protocols = XInternAtom(d, "WM_PROTOCOLS", 0);
        m_ping = XInternAtom(d, "_NET_WM_PING", 0);
        XSelectInput(d, m_root, SubstructureNotifyMask | PropertyChangeMask);
        XSync(d, 0);
    }

    // Starts `command`; `atAnswer` runs with the process's id when its
    // window answered, before the process is ended.
    Sample Run(const std::vector<std::string>& command, const std::function<void(pid_t)>& atAnswer = {}) {
        Sample s;
        std::fflush(nullptr);
        const Clock::time_point t0 = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            // The programs' own messages are no part of the figures.
            if (FILE* null = std::fopen("/dev/null", "w")) {
                dup2(fileno(null), 1);
                dup2(fileno(null), 2);
            }
            std::vector<char*> argv;
            for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (pid < 0) return s;
        std::set<Window> pinged;
        const long stamp = ++m_stamp;
        const Clock::time_point limit = t0 + std::chrono::seconds(atAnswer ? 600 : 60);
        PingNewWindows(pid, stamp, pinged);
        while (!s.ok && Clock::now() < limit) {
            if (!XPending(m_d)) {
                pollfd p{ConnectionNumber(m_d), POLLIN, 0};
                poll(&p, 1, 100);
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) return s;  // ended before answering
                if (!XPending(m_d)) continue;
            }
            XEvent e;
            XNextEvent(m_d, &e);
            if (e.type == PropertyNotify && e.xproperty.window == m_root && e.xproperty.atom == m_clientList) {
                PingNewWindows(pid, stamp, pinged);
            } else if (e.type == ClientMessage && e.xclient.message_type == m_protocols &&
                       static_cast<Atom>(e.xclient.data.l[0]) == m_ping && e.xclient.data.l[1] == stamp &&
                       pinged.count(static_cast<Window>(e.xclient.data.l[2]))) {
                s.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                s.cpuMs = CpuMs(pid);
                s.faults = PageFaults(pid);
                s.threads = CountThreads(pid);
                s.libraries = CountLibraries(pid);
                s.ok = true;
                if (atAnswer) atAnswer(pid);
            }
        }
        End(pid);
        return s;
    }

private:
    void PingNewWindows(pid_t pid, long stamp, std::set<Window>& pinged) {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_d, m_root, m_clientList, 0, 4096, 0, XA_WINDOW, &type, &format, &count, &after,
                               &data) != 0 || !data)
            return;
        std::vector<Window> windows(reinterpret_cast<Window*>(data), reinterpret_cast<Window*>(data) + count);
        XFree(data);
        for (Window w : windows) {
            if (pinged.count(w) || WindowPid(w) != pid) continue;
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = m_protocols;
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(m_ping);
            e.xclient.data.l[1] = stamp;
            e.xclient.data.l[2] = static_cast<long>(w);
            XSendEvent(m_d, w, 0, NoEventMask, &e);
            pinged.insert(w);
        }
        XFlush(m_d);
    }

    long WindowPid(Window w) {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_d, w, m_pidAtom, 0, 1, 0, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                0 &&
            data) {
            if (count == 1) pid = *reinterpret_cast<long*>(data);
            XFree(data);
        }
        return pid;
    }

    static void End(pid_t pid) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return;
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    Display* m_d;
    Window m_root;
    Atom m_clientList, m_pidAtom, m_protocols, m_ping;
    long m_stamp = 0;
};

template <class F>
double Median(const std::vector<Sample>& v, F f) {
    std::vector<double> x;
    for (const Sample& s : v)
        if (s.ok) x.push_back(f(s));
    if (x.empty()) return 0;
    std::sort(x.begin(), x.end());
    const size_t n = x.size();
    return n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2;
}

// Millions of instructions `program` ran until its window answered, in
// all its threads and in its main thread: run under callgrind, whose counts
// (one file a thread) are written out at the answer.
struct Instructions {
    double all = -1, main = -1;
};
Instructions InstructionsToAnswer(Starter& starter, const std::string& program, const fs::path& folder,
                                  const fs::path& keep) {
    const fs::path out = folder / "callgrind.out";
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("callgrind.out", 0) == 0) fs::remove(e.path());
    bool dumped = false;
    const Sample s = starter.Run({"valgrind", "--tool=callgrind", "--separate-threads=yes",
                                  "--callgrind-out-file=" + out.string(), program},
                                 [&](pid_t pid) {
                                     dumped = std::system(("callgrind_control -d " + std::to_string(pid) +
                                                           " >/dev/null")
                                                              .c_str()) == 0;
                                 });
    Instructions n;
    if (!s.ok || !dumped) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), s.ok ? "no dump" : "no answer");
        return n;
    }
    // The dump at the answer is part 1 ("callgrind.out.1-01" for the main
    // thread); the end of the run writes another.
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("callgrind.out.1-", 0) != 0) continue;
        if (!keep.empty()) fs::copy_file(e.path(), keep / name, fs::copy_options::overwrite_existing);
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("summary:", 0) == 0) {
                const double m = std::atof(line.c_str() + 8) / 1e6;
                n.all = (n.all < 0 ? 0 : n.all) + m;
                if (name == "callgrind.out.1-01") n.main = m;
            }
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const bool instructions = argc > 1 && std::string(argv[1]) == "instructions";
    const int shift = instructions ? 1 : 2;
    int starts = !instructions && argc > 1 ? std::atoi(argv[1]) : 15;
    const int busy = !instructions && argc > 2 ? std::atoi(argv[2]) : 0;
    const std::string program = argc > 1 + shift ? argv[1 + shift] : ORVIX_PROGRAM;
    const std::string reference = argc > 2 + shift ? argv[2 + shift] : ORVIX_MINIMAL_FRAME;
    if (starts < 1) starts = 1;

    const orvix::bench::PrivateHome home("orvix_startup_bench_");
    orvix::test::WindowManager wm;
    if (!wm.Running()) std::printf("no window manager: nobody lists the windows, nothing can be timed\n");
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // A window of an ended start may be asked about after it went.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Starter starter(d);
    // Warm-up: the file caches, and the editor's first start writes its
    // settings.
    starter.Run({program});
    starter.Run({reference});
    if (instructions) {
        const fs::path keep = argc > 4 ? fs::path(argv[4]) : fs::path();
        auto keepIn = [&keep](const char* name) {
            if (keep.empty()) return keep;
            fs::create_directories(keep / name);
            return keep / name;
        };
        const Instructions p = InstructionsToAnswer(starter, program, fs::path(home.path()), keepIn("editor"));
        const Instructions r = InstructionsToAnswer(starter, reference, fs::path(home.path()), keepIn("minimal"));
        std::printf("instructions to the answer (millions), all threads: editor %.1f, minimal %.1f, %.2f x\n",
                    p.all, r.all, p.all / r.all);
        std::printf("                                        main thread: editor %.1f, minimal %.1f, %.2f x\n",
                    p.main, r.main, p.main / r.main);
        XCloseDisplay(d);
        return p.all > 0 && r.all > 0 ? 0 : 1;
    }
    BusyLoops loops(busy);

    std::vector<Sample> prog, ref;
    std::printf("%-9s %10s %8s %8s %10s %8s\n", "start", "answer ms", "cpu ms", "threads", "libraries", "faults");
    for (int i = 0; i < starts; ++i) {
        for (int which = 0; which < 2; ++which) {
            // Alternate which of the two goes first.
            const bool isProgram = (which == 0) == (i % 2 == 0);
            Sample s = starter.Run({isProgram ? program : reference});
            (isProgram ? prog : ref).push_back(s);
            std::printf("%-9s %10.1f %8.1f %8d %10d %8ld%s\n", isProgram ? "editor" : "minimal", s.wallMs, s.cpuMs,
                        s.threads, s.libraries, s.faults, s.ok ? "" : "  NO ANSWER");
            std::fflush(stdout);
        }
    }
    auto wall = [](const Sample& s) { return s.wallMs; };
    auto cpu = [](const Sample& s) { return s.cpuMs; };
    auto threads = [](const Sample& s) { return double(s.threads); };
    auto libs = [](const Sample& s) { return double(s.libraries); };
    auto faults = [](const Sample& s) { return double(s.faults); };
    const double pw = Median(prog, wall), rw = Median(ref, wall);
    const double pc = Median(prog, cpu), rc = Median(ref, cpu);
    std::printf("\nmedians of %d starts%s\n", starts,
                busy ? (", " + std::to_string(busy) + " busy loops beside").c_str() : "");
    std::printf("editor : answer %.1f ms, cpu %.1f ms, %.0f threads, %.0f libraries, %.0f page faults\n", pw, pc,
                Median(prog, threads), Median(prog, libs), Median(prog, faults));
    std::printf("minimal: answer %.1f ms, cpu %.1f ms, %.0f threads, %.0f libraries, %.0f page faults\n", rw, rc,
                Median(ref, threads), Median(ref, libs), Median(ref, faults));
    if (rw > 0 && rc > 0)
        std::printf("start-up of the editor: %.2f x a minimal frame (cpu %.2f x) (goal <= 1.5)\n", pw / rw, pc / rc);
    XCloseDisplay(d);
    return 0;
}
