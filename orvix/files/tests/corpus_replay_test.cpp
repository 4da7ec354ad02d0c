// The scenario reader against the fuzz corpus of .orx files: the good files
// of every layout version read, the damaged and hostile ones are refused.
// (Every corpus file also replays through the fuzz target itself.)
#include <gtest/gtest.h>

#include <filesystem>

#include "orvix/files/scenario_file.h"
#include "platform/file_io.h"

namespace orvix {
namespace {

TEST(ScenarioCorpusTest, GoodFilesReadAndHostileFilesAreRefused) {
    const std::filesystem::path corpus = std::filesystem::path(ORVIX_SOURCE_DIR) / "tests/fuzz/corpus/orx";
    int good = 0, bad = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), data));
        const std::string name = entry.path().filename().string();
        ParsedScenario parsed;
        std::string error;
        const ScenarioReadResult r = ParseScenarioFile(data, parsed, error);
        if (name.rfind("good_", 0) == 0) {
            EXPECT_EQ(r, READ_OK) << name << ": " << error;
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_NE(r, READ_OK) << name;
            ++bad;
        }
    }
    EXPECT_EQ(good, 5);
    EXPECT_GE(bad, 15);
}

}  // namespace
}  // namespace orvix
