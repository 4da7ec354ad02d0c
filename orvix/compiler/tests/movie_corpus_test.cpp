// Replays the movie fuzz corpus as an ordinary test: good movies render,
// damaged and hostile ones are refused without reading outside the file.
#include "orvix/compiler/fuzz/movie_fuzz_body.h"
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvix {
namespace {

TEST(MovieCorpus, GoodMoviesRenderAndDamagedOnesAreRefused) {
    const std::filesystem::path corpus = std::filesystem::path(MOVIE_CORPUS);
    int good = 0, bad = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), data));
        const std::string name = entry.path().filename().string();
        const int r = FuzzMovieInput(data.data(), data.size());
        if (name.rfind("good_", 0) == 0) {
            EXPECT_EQ(r, 1) << name;
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_EQ(r, 0) << name;
            ++bad;
        }
    }
    EXPECT_EQ(good, 2);
    EXPECT_EQ(bad, 7);
}

} // namespace
} // namespace orvix
