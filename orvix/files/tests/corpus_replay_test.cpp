// Replays the fuzz corpus as an ordinary test: the good files of every
// layout version read, the damaged and hostile ones are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "orvix/files/fuzz/scenario_file_fuzz_body.h"
#include "platform/file_io.h"

namespace orvix {
namespace {

TEST(ScenarioCorpusTest, GoodFilesReadAndHostileFilesAreRefused) {
    const std::filesystem::path corpus = std::filesystem::path(ORX_PEER_SCRIPT).parent_path() / "corpus";
    int good = 0, bad = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), data));
        const std::string name = entry.path().filename().string();
        int r = FuzzScenarioFileInput(data.data(), data.size());
        if (name.rfind("good_", 0) == 0) {
            EXPECT_EQ(r, READ_OK) << name;
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_NE(r, READ_OK) << name;
            ++bad;
        } else {
            // Inputs the fuzzer found: they only must not crash.
            (void)r;
        }
    }
    EXPECT_EQ(good, 4);
    EXPECT_GE(bad, 11);
}

}  // namespace
}  // namespace orvix
