// A picture's compile beside its library's reference decoder on the same
// file: an 8000x8000 G4 page, 4000x3000 LZW and Deflate TIFFs, a baseline
// 4000x3000 JPEG, a progressive 4000x4000 and an arithmetic-coded 4000x3000
// JPEG, 2000x2000 JPEG 2000 files (one of them cut into precincts of 64
// halved down the resolutions), a 3000x3000 one of 4x4 code-blocks (made
// mostly of the library's records), an 8000x8000 JPEG 2000 codestream of
// 1024x1024 tiles, 4000x3000 PNGs (plain, interlaced, 16-bit and with
// alpha; pngtopnm is their reference) and an animated GIF of 500 frames of
// 320x240 (ImageMagick's convert composing every frame is its reference),
// made here at the start. JPEG and PNG rows, GIF frames and JPEG 2000 bands
// of tile rows are packed as they are decoded: the JPEGs' and PNGs' peaks
// stay near their reference tools' (a plain PNG's far below pngtopnm's,
// which holds the picture whole), the animation's near one frame's,
// whatever its length, and the tiled JPEG 2000's far below
// opj_decompress's, which holds the whole picture.
//
// Our side is the whole compile of a scenario of that one picture for a
// FullColor and an RGY board (read, decode, board pixels, container written;
// the final flush to the disk skipped, as the reference tools do not flush
// either); the reference side is tiff2rgba, djpeg or opj_decompress writing
// its output file, or pngtopnm writing its picture to nothing. Each runs in a child of its own, five times, in turn; the
// counters are the medians of the wall times, their ratio (goal <= 1.5; the
// ratio of the CPU times beside it, steadier on a busy machine), the peak
// memory of each side, the file's size and our peak less the file over
// width x height x 4 bytes (goal: within it plus a few MB; the file's bytes
// are held while it is decoded, as the reference tools map theirs, but for
// a JPEG 2000 file's, held only while its headers are walked: the library
// reads it from the file and holds its own copy of the coded data).
#include "orvix/compiler/scenario_compile.h"
#include "platform/file_io.h"
#include "platform/testing/gif_animation.h"

#include "bench_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace orvix;

namespace {

bench::BenchFolder g_folder("orvix-picture-bench-");
const std::string& Folder() { return g_folder.path(); }

void Le(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Samples of a photograph-like pattern: gradients, edges and some noise, so
// that the codings have real work to do.
std::vector<uint8_t> RgbPattern(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(size_t(w) * h * 3);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* p = px.data() + size_t(y) * w * 3;
        for (uint32_t x = 0; x < w; ++x, p += 3) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t noise = (seed >> 24) & 15;
            p[0] = static_cast<uint8_t>(x * 255 / w + noise);
            p[1] = static_cast<uint8_t>(y * 255 / h + ((x / 64 + y / 64) % 2) * 40);
            p[2] = static_cast<uint8_t>(((x ^ y) & 0x80) + noise * 4);
        }
    }
    return px;
}

// A page of black "words" on white, one bit a pixel, 0 white (rows padded
// to whole bytes).
std::vector<uint8_t> PagePattern(uint32_t w, uint32_t h) {
    const size_t rowBytes = (w + 7) / 8;
    std::vector<uint8_t> bits(rowBytes * h, 0);
    uint32_t seed = 777;
    for (uint32_t line = 200; line + 60 < h - 200; line += 90) {
        for (uint32_t x = 300; x + 200 < w - 300;) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t word = 60 + ((seed >> 16) % 300);
            for (uint32_t y = line; y < line + 50; ++y)
                for (uint32_t xx = x; xx < x + word; ++xx)
                    if (((xx / 7 + y / 9 + (seed >> 8)) % 3) != 0)
                        bits[rowBytes * y + xx / 8] |= static_cast<uint8_t>(0x80 >> (xx % 8));
            x += word + 40;
        }
    }
    return bits;
}

// An uncompressed TIFF of one strip: RGB (3 samples) or bilevel (1 bit,
// black is 1).
std::vector<uint8_t> PlainTiff(uint32_t w, uint32_t h, bool rgb, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> t = {'I', 'I', 42, 0};
    const uint16_t entries = 10;
    const uint32_t ifd = 8, extra = ifd + 2 + 12 * entries + 4, data = extra + 8;
    Le(t, ifd, 4);
    Le(t, entries, 2);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Le(t, tag, 2);
        Le(t, type, 2);
        Le(t, count, 4);
        Le(t, value, 4);
    };
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    if (rgb) entry(258, 3, 3, extra);
    else entry(258, 3, 1, 1);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, rgb ? 2 : 0);
    entry(273, 4, 1, data);
    entry(277, 3, 1, rgb ? 3 : 1);
    entry(278, 4, 1, h);
    entry(279, 4, 1, static_cast<uint32_t>(samples.size()));
    entry(284, 3, 1, 1);
    Le(t, 0, 4);
    for (int i = 0; i < 3; ++i) Le(t, 8, 2);
    Le(t, 0, 2);
    t.insert(t.end(), samples.begin(), samples.end());
    return t;
}

std::vector<uint8_t> Ppm(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb) {
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

// What one run of a side took.
struct Took {
    double wall = 0, cpu = 0;  // seconds
    long peakKb = 0;
};

// Runs `work` in a child and waits for it: its exit status; its wall and
// CPU time and peak memory into `took`.
int InChild(const std::function<int()>& work, Took* took = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) ::_exit(work());
    int status = 0;
    rusage use{};
    while (::wait4(pid, &status, 0, &use) < 0) {
    }
    if (took) {
        took->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        took->cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                    double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
        took->peakKb = use.ru_maxrss;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program with its output thrown away.
int Run(const std::vector<std::string>& args, Took* took = nullptr) {
    return InChild(
        [&] {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            return 127;
        },
        took);
}

// Our compile of a scenario of the one picture (or animation).
int Compile(const std::string& picture, int format, bool animation) {
    SetFlushGate([](int, FlushScope) { return false; });
    ScenarioItem item;
    item.type = animation ? ITEM_ANIMATION : ITEM_IMAGE;
    item.subCount = 1;
    ImageFileEntry e;
    e.attribute = 1;
    e.path = picture;
    item.images.push_back(e);
    const std::vector<ScenarioItem> items{item};
    CompileEnvironment env;
    env.showProgress = false;
    env.tempFolder = Folder();
    return CompileScenario(items, Folder() + "out.rs1", format, env) ? 0 : 1;
}

struct Input {
    std::string path;
    std::vector<std::string> reference;  // the reference decoder's command
    uint32_t width = 0, height = 0;
    bool animation = false;
};

enum Kind {
    kG4,
    kLzw,
    kDeflate,
    kJpeg,
    kJp2,
    kJp2Precincts,
    kJpegProgressive,
    kJpegArithmetic,
    kGif,
    kPng,
    kPngInterlaced,
    kPng16,
    kPngAlphaInterlaced,
    kJ2kTiled,
    kJ2kSmallBlocks,
    kKinds
};

// Made once per kind, on first use.
const Input& MakeInput(Kind kind) {
    static Input inputs[kKinds];
    Input& in = inputs[kind];
    if (!in.path.empty()) return in;
    const std::string& d = Folder();
    auto tiff = [&](const char* name, const char* coding, uint32_t w, uint32_t h, bool rgb) {
        const std::string plain = d + name + "-plain.tif";
        WriteFile(plain, PlainTiff(w, h, rgb, rgb ? RgbPattern(w, h) : PagePattern(w, h)));
        in.path = d + name + ".tif";
        Run({"tiffcp", "-c", coding, plain, in.path});
        std::remove(plain.c_str());
        in.reference = {"tiff2rgba", in.path, d + name + "-ref.tif"};
        in.width = w;
        in.height = h;
    };
    switch (kind) {
    case kG4: tiff("g4", "g4", 8000, 8000, false); break;
    case kLzw: tiff("lzw", "lzw", 4000, 3000, true); break;
    case kDeflate: tiff("deflate", "zip", 4000, 3000, true); break;
    case kJpeg:
    case kJp2:
    case kJp2Precincts: {
        const uint32_t w = kind == kJpeg ? 4000 : 2000, h = kind == kJpeg ? 3000 : 2000;
        const std::string ppm = d + (kind == kJpeg ? "jpeg-src.ppm" : "jp2-src.ppm");
        WriteFile(ppm, Ppm(w, h, RgbPattern(w, h)));
        if (kind == kJpeg) {
            in.path = d + "photo.jpg";
            Run({"cjpeg", "-quality", "90", "-outfile", in.path, ppm});
            in.reference = {"djpeg", "-outfile", d + "jpeg-ref.ppm", in.path};
        } else {
            in.path = d + (kind == kJp2 ? "photo.jp2" : "precincts.jp2");
            if (kind == kJp2) Run({"opj_compress", "-i", ppm, "-o", in.path, "-r", "10"});
            else Run({"opj_compress", "-i", ppm, "-o", in.path, "-c", "[64,64]", "-r", "60"});
            in.reference = {"opj_decompress", "-i", in.path, "-o", d + "jp2-ref.ppm"};
        }
        std::remove(ppm.c_str());
        in.width = w;
        in.height = h;
        break;
    }
    case kJpegProgressive:
    case kJpegArithmetic: {
        const bool progressive = kind == kJpegProgressive;
        const uint32_t w = 4000, h = progressive ? 4000 : 3000;
        const std::string ppm = d + "jpeg-coded-src.ppm";
        WriteFile(ppm, Ppm(w, h, RgbPattern(w, h)));
        in.path = d + (progressive ? "progressive.jpg" : "arithmetic.jpg");
        Run({"cjpeg", progressive ? "-progressive" : "-arithmetic", "-quality", "90", "-outfile", in.path, ppm});
        in.reference = {"djpeg", "-outfile", d + "jpeg-coded-ref.ppm", in.path};
        std::remove(ppm.c_str());
        in.width = w;
        in.height = h;
        break;
    }
    case kPng:
    case kPngInterlaced:
    case kPng16:
    case kPngAlphaInterlaced: {
        // netpbm's own writers make them from a PPM or PAM of the pattern
        // (16 bits through pamdepth, alpha a ramp of its own).
        const uint32_t w = 4000, h = 3000;
        std::vector<uint8_t> rgb = RgbPattern(w, h);
        std::string source = d + "png-src.ppm";
        if (kind == kPngAlphaInterlaced) {
            const std::string head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                                     "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
            std::vector<uint8_t> pam(head.begin(), head.end());
            for (size_t i = 0; i < size_t(w) * h; ++i) {
                pam.insert(pam.end(), rgb.begin() + long(3 * i), rgb.begin() + long(3 * i + 3));
                pam.push_back(static_cast<uint8_t>(i % w * 7 + i / w * 3));
            }
            source = d + "png-src.pam";
            WriteFile(source, pam);
        } else {
            WriteFile(source, Ppm(w, h, rgb));
        }
        static const char* const kNames[] = {"photo.png", "interlaced.png", "deep.png", "alpha-interlaced.png"};
        in.path = d + kNames[kind - kPng];
        const bool interlaced = kind == kPngInterlaced || kind == kPngAlphaInterlaced;
        const std::string deep = kind == kPng16 ? "pamdepth 65535 '" + source + "' | " : "cat '" + source + "' | ";
        const std::string writer = kind == kPngAlphaInterlaced ? "pamtopng " : "pnmtopng ";
        Run({"sh", "-c", deep + writer + (interlaced ? "-interlace " : "") + "> '" + in.path + "'"});
        std::remove(source.c_str());
        in.reference = {"pngtopnm", in.path};
        in.width = w;
        in.height = h;
        break;
    }
    case kJ2kTiled:
    case kJ2kSmallBlocks: {
        const bool tiled = kind == kJ2kTiled;
        const uint32_t side = tiled ? 8000 : 3000;
        const std::string ppm = d + "j2k-src.ppm";
        WriteFile(ppm, Ppm(side, side, RgbPattern(side, side)));
        in.path = d + (tiled ? "tiled.j2k" : "small-blocks.j2k");
        if (tiled) Run({"opj_compress", "-i", ppm, "-o", in.path, "-t", "1024,1024", "-r", "20"});
        else Run({"opj_compress", "-i", ppm, "-o", in.path, "-b", "4,4"});
        in.reference = {"opj_decompress", "-i", in.path, "-o", d + "j2k-ref.ppm"};
        std::remove(ppm.c_str());
        in.width = side;
        in.height = side;
        break;
    }
    case kGif:
        in.path = d + "animation.gif";
        in.width = 320;
        in.height = 240;
        in.animation = true;
        test::WriteGifAnimation(in.path, in.width, in.height, 500, {.block = 40, .band = 16, .delay = 4});
        in.reference = {"/usr/bin/convert", in.path, "-coalesce", "ppm:" + d + "gif-ref.ppm"};
        break;
    case kKinds: break;
    }
    return in;
}

const char* KindName(Kind kind) {
    switch (kind) {
    case kG4: return "G4 TIFF 8000x8000";
    case kLzw: return "LZW TIFF 4000x3000";
    case kDeflate: return "Deflate TIFF 4000x3000";
    case kJpeg: return "baseline JPEG 4000x3000";
    case kJp2: return "JPEG 2000 2000x2000";
    case kJp2Precincts: return "JPEG 2000 2000x2000, precincts";
    case kJpegProgressive: return "progressive JPEG 4000x4000";
    case kJpegArithmetic: return "arithmetic JPEG 4000x3000";
    case kGif: return "GIF of 500 frames 320x240";
    case kPng: return "PNG 4000x3000";
    case kPngInterlaced: return "interlaced PNG 4000x3000";
    case kPng16: return "16-bit PNG 4000x3000";
    case kPngAlphaInterlaced: return "interlaced PNG with alpha 4000x3000";
    case kJ2kTiled: return "JPEG 2000 8000x8000, 1024x1024 tiles";
    case kJ2kSmallBlocks: return "JPEG 2000 3000x3000, 4x4 code-blocks";
    default: return "";
    }
}

long FileSizeKb(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : long(size / 1024);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PictureCompile(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    const int format = static_cast<int>(state.range(1));
    const Input& in = MakeInput(kind);
    std::vector<double> ours, theirs, ourCpu, theirCpu;
    long ourPeak = 0, theirPeak = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            Took took;
            if (Run(in.reference, &took) != 0) {
                state.SkipWithError("the reference decoder failed");
                return;
            }
            theirs.push_back(took.wall);
            theirCpu.push_back(took.cpu);
            theirPeak = std::max(theirPeak, took.peakKb);
            if (InChild([&] { return Compile(in.path, format, in.animation); }, &took) != 0) {
                state.SkipWithError("the compile failed");
                return;
            }
            ours.push_back(took.wall);
            ourCpu.push_back(took.cpu);
            ourPeak = std::max(ourPeak, took.peakKb);
        }
    }
    const double ourS = Median(ours), theirS = Median(theirs);
    const double cpuRatio = Median(ourCpu) / Median(theirCpu);
    const double raster = double(in.width) * in.height * 4 / 1024.0;
    const double fileKb = double(FileSizeKb(in.path));
    state.counters["ours_s"] = ourS;
    state.counters["reference_s"] = theirS;
    state.counters["ratio"] = ourS / theirS;
    state.counters["cpu_ratio"] = cpuRatio;
    state.counters["ours_peak_MB"] = double(ourPeak) / 1024.0;
    state.counters["reference_peak_MB"] = double(theirPeak) / 1024.0;
    state.counters["file_MB"] = fileKb / 1024.0;
    state.counters["peak_less_file_over_whx4"] = (double(ourPeak) - fileKb) / raster;
    state.SetLabel(std::string(KindName(kind)) + (format == 8 ? ", FullColor" : ", RGY"));
    std::printf("%s for %s: %.3f s against %s %.3f s (ratio %.2f, CPU time %.2f, goal <= 1.5); peak %.0f MB "
                "against %.0f MB; less the file of %.1f MB, %.2f x width x height x 4\n",
                KindName(kind), format == 8 ? "FullColor" : "RGY", ourS, in.reference[0].c_str(), theirS,
                ourS / theirS, cpuRatio, double(ourPeak) / 1024.0, double(theirPeak) / 1024.0, fileKb / 1024.0,
                (double(ourPeak) - fileKb) / raster);
}
BENCHMARK(BM_PictureCompile)
    ->ArgsProduct({{kG4, kLzw, kDeflate, kJpeg, kJp2, kJp2Precincts, kJpegProgressive, kJpegArithmetic, kGif, kPng,
                    kPngInterlaced, kPng16, kPngAlphaInterlaced, kJ2kTiled, kJ2kSmallBlocks},
                   {8, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
