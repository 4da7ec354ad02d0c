// Shared pieces of the scenario file tests: a temporary folder, the Python
// peer, and a scenario holding every item type.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "orvix/model/scenario_item.h"
#include "orvix/files/scenario_file.h"
#include "platform/file_io.h"

namespace orvix::test {

namespace fs = std::filesystem;

// The folder exists exactly as long as its object, so a test keeps the TempFolder alive until it
// has finished with every path taken from it.
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "orx_test_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer ending in
        // a null character, not the string's own c_str.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* made = ::mkdtemp(buf.data());
        // When no folder could be made the path stays empty, and the destructor then has nothing
        // to delete.
        m_path = made ? made : "";
    }
    ~TempFolder() {
        // With an error_code, remove_all reports failure without throwing for it; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    // Only joins the strings: the named file is neither created nor checked.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

struct PeerRun {
    // Stays -1 when the peer could not be started, so it cannot be mistaken for a successful exit
    // of 0.
    int exitCode = -1;
    std::string output;
};

// Runs the Python peer (Debian's python3 with Pillow) with `args`.
inline PeerRun RunPeer(const std::string& args) {
    PeerRun run;
    // The script path is quoted but `args` goes to the shell as it is, so callers quote any path
    // with blanks themselves. Error output is merged into the same pipe, which puts a Python
    // traceback into `output`.
    std::string cmd = std::string("/usr/bin/python3 '") + ORX_PEER_SCRIPT + "' " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    // Comes after the pipe has been read to its end: closing earlier could cut off a peer that is
    // still writing. pclose waits for the process and returns a wait status, not the exit code
    // itself.
    int status = ::pclose(p);
    // The exit code is valid only after a normal exit; an end by signal gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    ReadWholeFile(path, out);
    return out;
}

inline void WriteBytes(const std::string& path, std::span<const uint8_t> data) {
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // calling test runs on unless it checks for the failure.
    ASSERT_TRUE(WriteFileAtomic(path, data)) << path;
}

// A resource source that hands out fixed bytes by path, for tests that are
// about the layout rather than the pictures.
class MapResourceSource : public IResourceSource {
public:
    bool Load(const ResourceKey& key, EmbeddedResource& out) override {
        // Recorded before the lookup, so `loaded` lists refused requests and repeats too, in the
        // order they were asked for.
        loaded.push_back(key);
        // Only the path of the key decides; on a miss `out` is left untouched.
        auto it = files.find(key.path);
        if (it == files.end()) return false;
        out = it->second;
        return true;
    }
    std::map<std::string, EmbeddedResource> files;
    std::vector<ResourceKey> loaded;
};

inline ImageFileEntry Entry(uint8_t attribute, const std::string& path, const std::string& name) {
    ImageFileEntry e;
    e.attribute = attribute;
    e.path = path;
    e.name = name;
    return e;
}

// One item of each of the 24 types, every field they use set to a non-zero
// value that survives the file (apart from the losses the format has).
inline std::vector<ScenarioItem> MakeAllItemTypes(const std::string& folder) {
    // The pictures and the movie are merely named below `folder`; nothing here creates them.
    std::vector<ScenarioItem> items;
    // The reference points into the vector and the next add may move its storage, so each block
    // finishes its item before another is added.
    auto add = [&](uint16_t type) -> ScenarioItem& {
        ScenarioItem& it = items.emplace_back();
        it.type = type;
        it.subCount = 1;
        return it;
    };
    {
        auto& it = add(ITEM_IMAGE);
        it.images.push_back(Entry(1, folder + "/p24.bmp", "p24.bmp"));
    }
    {
        auto& it = add(ITEM_CHAR_LINE);
        it.subCount = 3;
        const uint32_t colours[3][2] = {{0x0000FF, 0x000000}, {0x00FF00, 0xFFFFFF}, {0xC04080, 0x808080}};
        const uint16_t codes[3] = {0xB0A1, 0x41, 0x42};
        for (int i = 0; i < 3; ++i) {
            // Each of the three entries differs: attributes 12, 13, 14, options 0, 1, 2 and second
            // options 0, 2, 4, so mixed-up entries show. The first name holds bytes outside ASCII.
            ImageFileEntry e = Entry(uint8_t(12 + i), "Gulim", i == 0 ? "\xB1\xBD\xB0\xD4" : "Regular");
            e.code = codes[i];
            e.value = colours[i][0];
            e.value2 = colours[i][1];
            e.option = uint8_t(i);
            e.option2 = uint8_t(2 * i);
            it.images.push_back(e);
        }
    }
    {
        auto& it = add(ITEM_BUILTIN_IMAGE);
        ImageFileEntry e = Entry(3, "C:\\Orvix\\ipack\\arrows.kep", "arrows.kep");
        e.code = 17;
        // Reads back as 0x2345, so a comparison has to allow for the lost upper part.
        e.value = 0x12345;  // the file keeps the low 16 bits
        it.images.push_back(e);
    }
    add(ITEM_COLOR).color = ItemColor::FromRgb(0xFF, 0, 0);
    add(ITEM_REGION).region = {16, 0, 32, 16};
    {
        auto& it = add(ITEM_WAIT);
        it.waitAmount = 5;
        it.waitUnit = 2;
    }
    {
        auto& it = add(ITEM_EFFECT);
        it.effect.settings = {101, 30, 25};
        it.effect.reserved = 0x5A5A;
    }
    {
        auto& it = add(ITEM_TEXT);
        ItemTextBlock& t = it.textBlock;
        t.text = "<BKIMAGE> ; Hello";
        t.source = "{\\rtf1 Hello}";
        t.backColor = 0x01000000;
        t.textType = 64;
        t.charWidthPercent = 90;
        t.reserved1 = 1;
        // Negative, so a reader that drops the sign is noticed.
        t.topOffset = -3;
        t.reserved2 = 2;
        t.lineSpacing = 4;
        t.minWidth = 64;
        t.minHeight = 32;
        t.hasBackImage = 1;
        t.fitToScreen = 1;
        t.reserved3 = 5;
        t.reserved4 = 6;
        t.smoothing = 2;
        t.reserved5 = 7;
        t.shadowColor = 0x00FF00;
        it.images.push_back(Entry(1, folder + "/p8.bmp", "p8.bmp"));
    }
    {
        auto& it = add(ITEM_RTF);
        it.textBlock.text = "C:\\docs\\notice.rtf";
        it.textBlock.source = "{\\rtf1\\ansi notice}";
        it.textBlock.textType = 128;
    }
    {
        auto& it = add(ITEM_ANIMATION);
        it.images.push_back(Entry(0, folder + "/anim.gif", "anim.gif"));
    }
    {
        auto& it = add(ITEM_CLOCK);
        it.clockStyle = MakeClockStyle(2, COLOR_RED, false, 3);
        it.clockSeconds = 10;
    }
    {
        auto& it = add(ITEM_REGION_EFFECT);
        it.panZoom = {1, 2, 3, 4, 5, 6, 7, 8, {}, 2000, 40};
        // A single non-zero element inside the otherwise zero reserved block shows whether its
        // position is kept.
        it.panZoom.reserved[3] = 9;
    }
    {
        auto& it = add(ITEM_TIME_SCHEDULE);
        it.hourly.startTime = 1330;
        it.hourly.reserved[0] = 1;
    }
    {
        auto& it = add(ITEM_TAB);
        // Gives 1, 8, 15 up to 1786: no entry is zero and no two are alike, so a shifted or
        // missing entry is visible.
        for (uint32_t i = 0; i < 256; ++i) it.tabs.push_back(7 * i + 1);
    }
    {
        auto& it = add(ITEM_EXTERNAL_INFO);
        it.externalInfo.sizeStyle = 0x81;
        it.externalInfo.displayFormat = 5;
        it.externalInfo.reserved = 4;
        it.externalInfo.color = ItemColor::FromColorRef(0x00FFFF);
        it.externalInfo.reserved2[7] = 1;
    }
    {
        auto& it = add(ITEM_NO_ACCIDENT);
        it.noAccident = {2, 1, 3, 1, 0xABCD};
    }
    {
        auto& it = add(ITEM_DDAY);
        it.dday = {240115, 1, 2, 3, 1};
    }
    {
        auto& it = add(ITEM_DEPT_NO_ACCIDENT);
        it.department.column = 3;
        it.department.setting1 = 1;
        it.department.setting2 = 2;
        it.department.department = 4;
    }
    {
        auto& it = add(ITEM_MOVIE);
        it.tail.moviePath = folder + "/clip.kmv";
        it.tail.movieName = "clip.kmv";
        it.tail.repeatCount = 7;
    }
    {
        auto& it = add(ITEM_BRIGHTNESS);
        it.brightness.eventCode = 0x8001;
        it.brightness.time = 705;
        it.brightness.level = 80;
    }
    {
        auto& it = add(ITEM_KEY_ID);
        // Uses the top bit, so the value survives only as a full unsigned 32-bit number.
        it.keyId.keyId = 0xDEADBEEF;
    }
    {
        auto& it = add(ITEM_DATE_SCHEDULE);
        it.dateSchedule = {240101, 0, 241231, 0};
    }
    {
        auto& it = add(ITEM_ANNUAL_SCHEDULE);
        uint16_t count = 0;
        // Must run before the lines below: the day count and the list's length in bytes are taken
        // from its results, which keeps them in step with the encoded days.
        EncodeAnnualDays({{1, 1}, {1, 15}, {12, 25}}, it.annualDays, count);
        it.annual.dayCount = count;
        it.annual.listLength = static_cast<int16_t>(it.annualDays.bytes.size());
        it.annual.year = 2024;
        it.annual.one = 1;
        it.annual.weekdays = 0x41;
    }
    {
        auto& it = add(ITEM_EXTERNAL_OUTPUT);
        it.externalOutput.port = 3;
        it.externalOutput.value = 200;
    }
    return items;
}

}  // namespace orvix::test
