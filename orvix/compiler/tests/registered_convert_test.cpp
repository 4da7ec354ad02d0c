// Registered scenarios turned into board data: the read into an array of
// their own (pictures missing at their paths come out of the file), the
// container checked by the walker, and the rebuild rules of the packs.
#include "board_test_util.h"

#include "orvix/compiler/registered_convert.h"
#include "orvix/files/scenario_file.h"
#include "orvix/files/scenario_file_io.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "platform/testing/recording_ui.h"
#include "resources/orvix_resources.h"
#include "zalp/zalp_container.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace orvix;
using namespace orvix::test;

namespace {

class Registered : public testing::Test {
protected:
    void SetUp() override {
        UseBuiltinResources(OrvixBuiltinResources());
        ASSERT_FALSE(Fixtures().empty());
        fs::create_directories(folder / "work");
        work = folder / "work/";
        env.sources.textRenderer = &renderer;
        env.tempFolder = folder.path() + "/";
        env.showProgress = false;
        env.settings.PANELX = 96;
        env.settings.PANELY = 32;
        pack = [this](const std::string& p, std::span<const uint8_t> b, std::string& out) {
            ++packs;
            return packer(p, b, out);
        };
    }
    // A scenario file of a copied picture and a text at `path`.
    void Scenario(const std::string& path, const std::string& picture, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        const std::string copy = fs::path(path).parent_path() / "pic.bmp";
        fs::copy_file(Fixtures() + picture, copy, fs::copy_options::overwrite_existing);
        ScenarioFileEnvironment fenv;
        fenv.settings = &env.settings;
        fenv.tempFolder = folder.path() + "/t/";
        ScenarioFileIo io(fenv);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(io.WriteScenarioFile({PictureItem(ITEM_IMAGE, copy), TextItem(text)}, bytes));
        ASSERT_TRUE(WriteFileAtomic(path, bytes));
    }
    DirectScenarioEntry Entry(int id, const std::string& path) {
        return {id, 0, "d", path, FileModifiedText(path)};
    }
    RegisteredPackResult Prepare(const DirectScenarioEntry& e, int format, std::string& packed) {
        std::string why;
        const RegisteredPackResult r = PrepareRegisteredPack(e, work, format, env, pack, packed, why);
        last = why;
        return r;
    }

    BoardTempFolder folder;
    std::string work;
    BoxTextRenderer renderer;
    CompileEnvironment env;
    ChunkPacker packer = InProcessPacker();
    ChunkPacker pack;
    int packs = 0;
    std::string last;
    RecordingUi ui;
};

TEST_F(Registered, PacksAreRebuiltWhenAnythingChanged) {
    const std::string show = folder / "a/Show.orx";
    Scenario(show, "bmp24.bmp", "{\\rtf1 first}");
    DirectScenarioEntry e = Entry(1, show);
    std::string packed;
    ASSERT_EQ(Prepare(e, 16, packed), RegisteredPackResult::Rebuilt) << last;
    EXPECT_EQ(packed, work + "reg1.kzp");
    const ScriptRun walk = RunWalker("'" + packed + "' --format 16");
    EXPECT_EQ(walk.exitCode, 0) << walk.output;

    struct Step {
        const char* name;
        std::function<void()> change;
        int format;
        RegisteredPackResult want;
    } steps[] = {
        {"unchanged", [] {}, 16, RegisteredPackResult::Reused},
        {"another board format", [] {}, 4, RegisteredPackResult::Rebuilt},
        {"the same again", [] {}, 4, RegisteredPackResult::Reused},
        {"pack deleted", [&] { fs::remove(work + "reg1.kzp"); }, 4, RegisteredPackResult::Rebuilt},
        {"record damaged", [&] { WriteFileAtomic(work + "reg1.inf", std::string("format=4\n")); }, 4,
         RegisteredPackResult::Rebuilt},
        {"panel size changed", [&] { env.settings.PANELX = 128; }, 4, RegisteredPackResult::Rebuilt},
        {"scenario saved again",
         [&] {
             struct utimbuf t {1700000000, 1700000000};
             ::utime(show.c_str(), &t);
         },
         4, RegisteredPackResult::Rebuilt},
        {"every send rebuilds until the entry is modified", [] {}, 4, RegisteredPackResult::Rebuilt},
        {"entry modified", [&] { e.modified = FileModifiedText(show); }, 4, RegisteredPackResult::Reused},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        const int before = packs;
        ASSERT_EQ(Prepare(e, s.format, packed), s.want) << last;
        EXPECT_EQ(packs - before, s.want == RegisteredPackResult::Rebuilt ? 1 : 0);
        EXPECT_TRUE(fs::exists(packed));
    }
}

TEST_F(Registered, TwoScenariosOfOneTitleKeepTheirOwnData) {
    const std::string a = folder / "a/Show.orx", b = folder / "b/Show.orx";
    Scenario(a, "bmp24.bmp", "{\\rtf1 a}");
    Scenario(b, "pic.png", "{\\rtf1 a much longer text}");
    std::string pa, pb;
    ASSERT_EQ(Prepare(Entry(1, a), 16, pa), RegisteredPackResult::Rebuilt) << last;
    ASSERT_EQ(Prepare(Entry(2, b), 16, pb), RegisteredPackResult::Rebuilt) << last;
    std::vector<uint8_t> ba, bb;
    ASSERT_TRUE(ReadWholeFile(pa, ba));
    ASSERT_TRUE(ReadWholeFile(pb, bb));
    EXPECT_NE(pa, pb);
    EXPECT_NE(ba, bb);
    // Moved to another computer: the picture comes out of the file into the
    // work folder's temp/, and the open scenario is not touched.
    fs::remove(folder / "b/pic.bmp");
    std::vector<ScenarioItem> items;
    std::string why;
    ASSERT_EQ(ReadStoredScenario(b, work, items, why), READ_OK) << why;
    ASSERT_EQ(items.size(), 2u);
    ASSERT_FALSE(items[0].images.empty());
    EXPECT_EQ(fs::path(items[0].images[0].path).parent_path(), fs::path(work + "temp"));
    EXPECT_TRUE(fs::exists(items[0].images[0].path));
}

// A pack's bytes with the time it was packed blanked (bytes 4-7 of the
// container's head, two seconds a step): packs made a moment apart compare
// by what they hold.
std::vector<uint8_t> Untimed(std::vector<uint8_t> bytes) {
    if (bytes.size() >= zalp::kZalpHeaderSize) std::fill(bytes.begin() + 4, bytes.begin() + 8, uint8_t{0});
    return bytes;
}

// The pictures missing at their paths come out of the scenario into a
// folder the items name in the Korean code page. A work folder below a
// path in letters the code page lacks (a home named in kanji, an emoji,
// Turkish ş) has them put in a folder of the run in the system's temporary
// folder instead, removed once the pack is built: the pack holds the
// picture as it does from a work folder the code page holds.
TEST_F(Registered, WorkFolderOfAnyNameGetsThePicturesOutOfTheScenario) {
    const std::string show = folder / "a/Show.orx";
    Scenario(show, "bmp24.bmp", "{\\rtf1 t}");
    fs::remove(folder / "a/pic.bmp");  // the picture must come out of the file
    std::vector<uint8_t> plain;
    for (const char* name : {"plain", "写真", "😀", "Kişi", "사진"}) {
        SCOPED_TRACE(name);
        work = folder / (std::string(name) + "/packs/");
        fs::create_directories(work);
        std::string packed;
        ASSERT_EQ(Prepare(Entry(1, show), 16, packed), RegisteredPackResult::Rebuilt) << last;
        EXPECT_EQ(packed.rfind(work, 0), 0u) << packed;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(packed, bytes));
        if (plain.empty()) plain = Untimed(bytes);
        EXPECT_EQ(Untimed(bytes), plain);
        // Nothing of the run is left in the system's temporary folder.
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
            EXPECT_NE(e.path().filename().string().rfind("orvix-registered-" + std::to_string(::getpid()) + "-", 0),
                      0u)
                << e.path();
    }
}

TEST_F(Registered, DamagedFilesGiveAResultAndNoItems) {
    const std::string good = folder / "a/Show.orx";
    Scenario(good, "bmp24.bmp", "{\\rtf1 t}");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(good, bytes));
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"not a scenario", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"item count too large", [](std::vector<uint8_t>& b) { b[18] = 0xFF; b[19] = 0x7F; }},
        {"resource offset past the end",
         [](std::vector<uint8_t>& b) {
             for (size_t i = b.size() - 64; i + 4 <= b.size(); i += 4) b[i + 3] = 0x7F;
         }},
    };
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = bytes;
        c.damage(bad);
        const std::string path = folder / "bad.orx";
        ASSERT_TRUE(WriteFileAtomic(path, bad));
        fs::remove(folder / "a/pic.bmp");  // the picture must come out of the file
        std::vector<ScenarioItem> items{ScenarioItem{}};
        std::string why;
        const int r = ReadStoredScenario(path, work, items, why);
        if (r != READ_OK) {
            EXPECT_TRUE(items.empty());
        }
        std::string packed;
        const RegisteredPackResult p = Prepare(Entry(id++, path), 16, packed);
        EXPECT_NE(p, RegisteredPackResult::Reused);
    }
}

// The side record reads back what was written; a record with a field
// missing is no record, even when another line stands in its place.
TEST(RegisteredRecord, ReadsBackAndNeedsEveryField) {
    RegisteredBuild b{"C:\\scen\\a.orx", "2024-03-08 10:00:00", 16, 192, 64, 32, 16};
    const std::string text = FormatRegisteredBuild(b);
    RegisteredBuild back;
    ASSERT_TRUE(ParseRegisteredBuild(text, back));
    EXPECT_EQ(back, b);
    const std::string noModuleY = text.substr(0, text.find("moduley="));
    RegisteredBuild none;
    EXPECT_FALSE(ParseRegisteredBuild(noModuleY, none));
    EXPECT_FALSE(ParseRegisteredBuild(noModuleY + "format=2\n", none));
    EXPECT_EQ(none, RegisteredBuild{});
}

} // namespace
