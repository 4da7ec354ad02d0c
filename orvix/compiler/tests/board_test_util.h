// Shared pieces of the board data tests: a temporary folder, the fixture
// pictures made by Python, the independent walker, and a fake text renderer
// that draws fixed boxes.
#pragma once

#include "orvix/compiler/board_data.h"
#include "orvix/compiler/chunks.h"
#include "orvix/compiler/compile_render.h"
#include "orvix/compiler/item_board_file.h"
#include "platform/file_io.h"
#include "orvix/model/scenario_item.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvix::test {

namespace fs = std::filesystem;

class BoardTempFolder {
public:
    BoardTempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "orvix_board_XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        const char* made = ::mkdtemp(buf.data());
        m_path = made ? made : "";
    }
    ~BoardTempFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// What tells a file left alone from one written again: its inode and its
// time of change.
struct FileStamp {
    ino_t inode = 0;
    int64_t ns = 0;
    bool operator==(const FileStamp&) const = default;
};
inline FileStamp FileStampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct ScriptRun {
    int exitCode = -1;
    std::string output;
};

// Runs a shell command line, its error output joined to its output.
inline ScriptRun RunCommandLine(const std::string& commandLine) {
    ScriptRun run;
    const std::string cmd = commandLine + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    const int status = ::pclose(p);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline ScriptRun RunScript(const std::string& script, const std::string& args) {
    return RunCommandLine("/usr/bin/python3 '" + script + "' " + args);
}

inline ScriptRun RunWalker(const std::string& args) { return RunScript(BOARD_DATA_WALKER, args); }

// The fixture pictures, made once per test program.
inline const std::string& Fixtures() {
    static BoardTempFolder folder;
    static bool made = RunScript(BOARD_DATA_FIXTURES, "'" + folder.path() + "'").exitCode == 0;
    static std::string path = made ? folder.path() + "/" : std::string();
    return path;
}

// Texts become a box as wide as their source is long (at least 3 pixels),
// 6 rows high, a white frame around a red inside; character lines a block
// of their text colour, 5 pixels per byte, as high as the font.
class BoxTextRenderer final : public ICompileTextRenderer {
public:
    bool RenderText(const TextRenderJob& job, Picture& out) override {
        ++textCalls;
        lastTabs = job.tabs ? *job.tabs : std::vector<uint32_t>{};
        if (job.rtf.empty()) return false;
        const uint32_t w = static_cast<uint32_t>(std::max<size_t>(3, job.rtf.size() % 40));
        if (!out.Create(w, 6)) return false;
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < w; ++x)
                out.SetPixel(x, y, (x == 0 || y == 0 || x + 1 == w || y == 5) ? 0xFFFFFF : 0xFF0000);
        return true;
    }
    bool RenderCharLine(const CharLineJob& job, Picture& out) override {
        lines.push_back(job);
        const int h = job.heightPixels < 0 ? -job.heightPixels : job.heightPixels;
        if (job.text.empty() || h == 0 || !out.Create(uint32_t(5 * job.text.size()), uint32_t(h))) return false;
        for (uint32_t y = 0; y < out.Height(); ++y)
            for (uint32_t x = 0; x < out.Width(); ++x) out.SetPixel(x, y, job.textColor);
        return true;
    }
    int textCalls = 0;
    std::vector<uint32_t> lastTabs;
    std::vector<CharLineJob> lines;
};

// Item builders.
inline ScenarioItem PictureItem(uint16_t type, const std::string& path, uint8_t attribute = 1, uint8_t option = 0,
                                uint8_t option2 = 0) {
    ScenarioItem it;
    it.type = type;
    it.subCount = 1;
    ImageFileEntry e;
    e.attribute = attribute;
    e.path = path;
    e.name = fs::path(path).filename().string();
    e.option = option;
    e.option2 = option2;
    it.images.push_back(e);
    return it;
}

inline ScenarioItem TextItem(const std::string& rtf, uint16_t type = ITEM_TEXT, const std::string& back = {}) {
    ScenarioItem it;
    it.type = type;
    it.subCount = 1;
    it.textBlock.text = "text";
    it.textBlock.source = rtf;
    it.textBlock.minWidth = 7;
    if (!back.empty()) {
        it.textBlock.hasBackImage = 1;
        it.images.push_back(ImageFileEntry{1, back, "back.bmp"});
    }
    return it;
}

inline ScenarioItem MovieItem(const std::string& path, uint32_t repeat = 3) {
    ScenarioItem it;
    it.type = ITEM_MOVIE;
    it.subCount = 1;
    it.tail.moviePath = path;
    it.tail.movieName = "movie";
    it.tail.repeatCount = repeat;
    return it;
}

// Writes a movie file of `frames` frames of w x h 5-6-5 pixels (the
// layout the fixture script describes). `blank`: every pixel 0, left as
// holes of a sparse file, so that a movie of hundreds of MB takes no room
// and no time to make; otherwise each pixel a pattern of its place and
// frame.
inline bool WriteTestMovie(const std::string& path, uint32_t w, uint32_t h, uint32_t frames, bool blank) {
    const uint64_t pixelBytes = uint64_t(w) * h * 2, frameBytes = 16 + pixelBytes;
    const uint64_t first = 32 + 4ull * frames, size = first + frameBytes * frames;
    auto le = [](std::vector<uint8_t>& b, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    std::vector<uint8_t> head = {'k', 'm', 'v', 1};
    le(head, size, 4);
    for (uint32_t v : {w, h, 32u, frames}) le(head, v, 4);
    le(head, 100, 2);  // a frame every 100 ms
    head.resize(32, 0);
    for (uint32_t i = 0; i < frames; ++i) le(head, first + frameBytes * i, 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    std::vector<uint8_t> frame;
    for (uint32_t i = 0; i < frames && ok; ++i) {
        frame.assign(6, 0);
        le(frame, w, 2);
        le(frame, h, 2);
        le(frame, 0, 2);
        le(frame, pixelBytes, 4);
        if (!blank)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) le(frame, ((x * 9 + i * 5) & 31) << 11 | ((y * 13 + x + i) & 63) << 5 | ((i * 7 + y) & 31), 2);
        ok = fseeko(f, off_t(first + frameBytes * i), SEEK_SET) == 0 &&
             std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
    }
    ok = ok && ::ftruncate(::fileno(f), off_t(size)) == 0;
    return std::fclose(f) == 0 && ok;
}

inline ScenarioItem BuiltinItem(const std::string& package, uint16_t code, uint32_t value) {
    ScenarioItem it;
    it.type = ITEM_BUILTIN_IMAGE;
    it.subCount = 1;
    ImageFileEntry e;
    e.attribute = 3;
    e.name = package;
    e.code = code;
    e.value = value;
    it.images.push_back(e);
    return it;
}

inline ScenarioItem CharLineItem(const std::string& text, const std::string& face, uint8_t points,
                                 uint32_t color) {
    ScenarioItem it;
    it.type = ITEM_CHAR_LINE;
    it.subCount = static_cast<uint16_t>(text.size());
    for (unsigned char c : text) {
        ImageFileEntry e;
        e.attribute = points;
        e.path = face;
        e.code = c;
        e.value = color;
        it.images.push_back(e);
    }
    return it;
}

inline ScenarioItem ScheduleItem(int16_t start) {
    ScenarioItem it;
    it.type = ITEM_TIME_SCHEDULE;
    it.hourly.startTime = start;
    return it;
}

inline ScenarioItem TabItem(std::vector<uint32_t> tabs) {
    ScenarioItem it;
    it.type = ITEM_TAB;
    it.tabs = std::move(tabs);
    return it;
}

// An item board file "N.knt" in `folder` as the compile leaves one: its
// header (number, length, checksum), then `body`; and its packed file
// beside it. The packed file's bytes; empty when a file cannot be written.
inline std::vector<uint8_t> PutWholeItemFiles(const std::string& folder, int number, std::vector<uint8_t> body) {
    std::vector<uint8_t> knt;
    ByteWriter w(knt);
    BoardItemFileHeader head;
    head.fileTag = static_cast<uint16_t>(number + 1000);
    head.fileLength = static_cast<uint32_t>(kItemFileHeaderBytes + body.size());
    head.Write(w);
    knt.insert(knt.end(), body.begin(), body.end());
    const uint32_t crc = Crc32(knt.data() + 16, knt.size() - 16);
    for (int i = 0; i < 4; ++i) knt[12 + i] = static_cast<uint8_t>(crc >> (8 * i));
    const std::string path = folder + "/" + std::to_string(number) + ".knt";
    std::string kzp;
    std::vector<uint8_t> packed;
    if (!WriteTemporaryFile(path, knt) || !InProcessPacker()(path, knt, kzp) || !ReadWholeFile(kzp, packed)) return {};
    return packed;
}

// A whole packed container of `raw` at `kzp` (a path ending in "kzp"), as
// the compressor leaves one; its data beside it. The container's bytes;
// empty when a file cannot be written.
inline std::vector<uint8_t> PutPackedContainer(const std::string& kzp, const std::vector<uint8_t>& raw) {
    if (kzp.size() < 3) return {};
    const std::string data = kzp.substr(0, kzp.size() - 3) + "raw";
    std::string made;
    std::vector<uint8_t> packed;
    if (!WriteTemporaryFile(data, raw) || !InProcessPacker()(data, raw, made) || made != kzp ||
        !ReadWholeFile(kzp, packed))
        return {};
    return packed;
}

} // namespace orvix::test
