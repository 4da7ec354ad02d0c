// Items pasted from another running copy of the program: their files in
// that copy's temporary folder are copied into this copy's folder, so that
// the other copy ending (and removing its folder) takes nothing away.
#include "orvix/files/pasted_copies.h"

#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace orvix;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

ScenarioItem Picture(int type, const fs::path& path) {
    ScenarioItem item;
    item.type = type;
    ImageFileEntry e;
    e.path = Utf8ToCp949(path.string());
    item.images.push_back(e);
    return item;
}

ScenarioItem Movie(const fs::path& path) {
    ScenarioItem item;
    item.type = ITEM_MOVIE;
    item.tail.moviePath = Utf8ToCp949(path.string());
    return item;
}

std::string LocalOf(const std::string& itemPath) { return Cp949ToUtf8(itemPath); }

} // namespace

TEST(PastedCopies, FilesOfAnotherCopysFolderAreCopiedIntoThisCopysOwn) {
    const fs::path root = fs::temp_directory_path() / ("pasted-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path shared = root / "temp";
    // Another copy of the program (its parent runs; the number is what
    // counts) and this copy's own folder.
    const fs::path other = shared / ("orvix-" + std::to_string(::getppid()) + "-k3Jd9Q");
    const fs::path own = shared / ("orvix-" + std::to_string(::getpid()) + "-Aa11Bb");
    const fs::path user = root / "pictures";
    Put(other / "show0.bmp", "BM other picture");
    Put(other / "show1.gif", "GIF89a other animation");
    Put(other / "show2.kmv", "kmv other movie");
    Put(other / "그림 0.bmp", "BM korean name");
    Put(own / "show0.bmp", "BM this copy's own picture");
    Put(user / "mine.bmp", "BM the user's file");
    Put(shared / "orvix-compile-99-Qq12Ww" / "x.bmp", "BM another kind of folder");

    const struct Case {
        const char* name;
        ScenarioItem item;
        bool taken;            // copied into the own folder
        std::string bytes;     // what the item names afterwards
    } cases[] = {
        {"picture of another copy (a name this copy already uses)", Picture(ITEM_IMAGE, other / "show0.bmp"), true,
         "BM other picture"},
        {"animation of another copy", Picture(ITEM_ANIMATION, other / "show1.gif"), true, "GIF89a other animation"},
        {"movie of another copy", Movie(other / "show2.kmv"), true, "kmv other movie"},
        {"text background of another copy, Korean name", Picture(ITEM_TEXT, other / "그림 0.bmp"), true,
         "BM korean name"},
        {"this copy's own file", Picture(ITEM_IMAGE, own / "show0.bmp"), false, "BM this copy's own picture"},
        {"the user's own file", Picture(ITEM_IMAGE, user / "mine.bmp"), false, "BM the user's file"},
        {"a folder of another kind", Picture(ITEM_IMAGE, shared / "orvix-compile-99-Qq12Ww" / "x.bmp"), false,
         "BM another kind of folder"},
    };
    std::vector<ScenarioItem> items;
    for (const Case& c : cases) items.push_back(c.item);

    // One file already gone from the other copy's folder: it is named, no
    // item changes and no copy stays behind, so nothing is pasted half-made.
    std::vector<ScenarioItem> withGone = items;
    withGone.insert(withGone.begin() + 2, Picture(ITEM_IMAGE, other / "gone.bmp"));
    const std::vector<ScenarioItem> before = withGone;
    const std::vector<std::string> gone = TakePastedCopies(withGone, own.string() + "/");
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(LocalOf(gone[0]), (other / "gone.bmp").string());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(withGone[i].images.empty() ? "" : withGone[i].images[0].path,
                  before[i].images.empty() ? "" : before[i].images[0].path) << i;
        EXPECT_EQ(withGone[i].tail.moviePath, before[i].tail.moviePath) << i;
    }
    size_t ownFiles = 0;
    for (const auto& e : fs::directory_iterator(own)) ownFiles += e.is_regular_file();
    EXPECT_EQ(ownFiles, 1u) << "copies left in this copy's folder";

    const std::vector<std::string> failed = TakePastedCopies(items, own.string() + "/");
    EXPECT_TRUE(failed.empty());

    // The other copy ends and removes its folder.
    fs::remove_all(other);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string& held = c.item.type == ITEM_MOVIE ? items[i].tail.moviePath : items[i].images[0].path;
        const fs::path now = LocalOf(held);
        if (c.taken) EXPECT_EQ(now.parent_path(), own) << now;
        else EXPECT_EQ(held, c.item.type == ITEM_MOVIE ? c.item.tail.moviePath : c.item.images[0].path);
        EXPECT_EQ(Slurp(now), c.bytes);
    }
    EXPECT_EQ(Slurp(own / "show0.bmp"), "BM this copy's own picture") << "a file of this copy written over";
    fs::remove_all(root);
}
