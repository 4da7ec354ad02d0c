// The region dialog's rules and the movie file checks without a window.
#include "orvix/model/area_select.h"
#include "orvix/model/movie_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvix;

// Checks two unrelated sets of helpers with literal numbers. The first turns the dialog's room
// into a cell size, a mouse position into a one-based module, and buttons or drags into module
// spans. The second looks at small movie files written to a folder of the test's own, and derives
// from their paths how the movie tool is started.
TEST(AreaSelect, CellSizeModuleUnderPointAndSpans) {
    struct Cell {
        int w, h, across, down, want;
    };
    // The smaller quotient of the two directions wins, and never falls below 1. With no modules
    // that is 300/1 against 200/1, so 200.
    for (const Cell& c : std::vector<Cell>{
             {330, 250, 6, 2, 50},    // (330-30)/6 = 50, (250-50)/2 = 100
             {330, 250, 30, 20, 10},  // rows decide
             {20, 20, 6, 2, 1},       // less room than modules
             {330, 250, 0, 0, 200},   // no modules count as one
         })
        EXPECT_EQ(AreaCellSize(c.w, c.h, c.across, c.down), c.want) << c.across << "x" << c.down;

    // The arguments are position, grid start, cell size and module count: 49 gives (49 - 10) / 20
    // = 1, hence module 2. Positions off the grid are held to its first or last module.
    EXPECT_EQ(AreaModuleAt(5, 10, 20, 6), 1);     // before the grid
    EXPECT_EQ(AreaModuleAt(10, 10, 20, 6), 1);
    EXPECT_EQ(AreaModuleAt(49, 10, 20, 6), 2);
    EXPECT_EQ(AreaModuleAt(129, 10, 20, 6), 6);
    EXPECT_EQ(AreaModuleAt(500, 10, 20, 6), 6);   // after it
    EXPECT_EQ(AreaModuleAt(500, 10, 0, 0), 1);    // nothing to divide by

    const auto same = [](ModuleSpan a, ModuleSpan b) {
        return a.c1 == b.c1 && a.r1 == b.r1 && a.c2 == b.c2 && a.r2 == b.r2;
    };
    EXPECT_TRUE(same(AreaButtonSpan(IDC_AREA_UPPER, 6, 2), {1, 1, 6, 1}));
    // With three rows the lower half starts at row 2, so it includes the middle row. With a single
    // row both halves are that row.
    EXPECT_TRUE(same(AreaButtonSpan(IDC_AREA_LOWER, 6, 3), {1, 2, 6, 3}));
    EXPECT_TRUE(same(AreaButtonSpan(IDC_AREA_UPPER, 6, 1), {1, 1, 6, 1}));
    EXPECT_TRUE(same(AreaButtonSpan(IDC_AREA_LOWER, 6, 1), {1, 1, 6, 1}));
    EXPECT_TRUE(same(AreaButtonSpan(IDC_AREA_WHOLE, 0, 0), {1, 1, 1, 1}));
    // A drag up and to the left has its corners swapped, since AreaSpanValid refuses a span whose
    // first column is past its last.
    EXPECT_TRUE(same(AreaDragSpan(5, 2, 2, 1), {2, 1, 5, 2}));
    EXPECT_TRUE(AreaSpanValid({1, 1, 6, 2}, 6, 2));
    EXPECT_FALSE(AreaSpanValid({0, 1, 6, 2}, 6, 2));
    EXPECT_FALSE(AreaSpanValid({3, 1, 2, 2}, 6, 2));
    EXPECT_FALSE(AreaSpanValid({1, 1, 6, 3}, 6, 2));
}

TEST(MovieFile, HeaderLengthAndToolStart) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("orvix-kmv-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, std::vector<uint8_t> bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the path is returned.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
        return (dir / name).string();
    };
    const std::vector<uint8_t> eight = {'k', 'm', 'v', 1, 8, 0, 0, 0};
    // Capitals in the extension are accepted, while the same bytes named .avi are refused below.
    EXPECT_EQ(CheckMovieFile(write("eight.KMV", eight)), MovieFileCheck::Ok);
    EXPECT_EQ(CheckMovieFile(write("seven.kmv", {'k', 'm', 'v', 1, 7, 0, 0})), MovieFileCheck::NotSupported);
    EXPECT_EQ(CheckMovieFile(write("long.kmv", {'k', 'm', 'v', 1, 9, 0, 0, 0})), MovieFileCheck::NotSupported);
    EXPECT_EQ(CheckMovieFile(write("clip.avi", eight)), MovieFileCheck::NotKmv);
    EXPECT_EQ(CheckMovieFile((dir / "gone.kmv").string()), MovieFileCheck::CannotOpen);

    const MovieToolStart start = MovieToolStartOf("/opt/orvix/Movaro/", (dir / "eight.KMV").string());
    EXPECT_EQ(start.program, "/opt/orvix/Movaro/Movaro");
    // The bare name is enough because the tool starts in the movie's own folder.
    EXPECT_EQ(start.args, std::vector<std::string>{"eight.KMV"});
    EXPECT_EQ(start.workingFolder, dir.string());
    const MovieToolStart none = MovieToolStartOf("/opt/orvix/Movaro/", (dir / "gone.kmv").string());
    EXPECT_TRUE(none.args.empty());
    EXPECT_TRUE(none.workingFolder.empty());

    // The explicit length carries the zero byte and the tail into the string; the name must end at
    // the zero.
    EXPECT_EQ(MovieNameFromMessage(std::string("a.kmv\0tail", 10)), "a.kmv");
    fs::remove_all(dir);
}
