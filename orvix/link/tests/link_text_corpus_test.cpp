// Replays the connection's text fuzz corpus as an ordinary test.
#include "orvix/link/fuzz/link_text_fuzz_body.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Reads only the files directly in the corpus folder; a missing folder throws and fails the test.
TEST(LinkTextCorpus, EveryInputIsHandled) {
    const std::filesystem::path corpus = std::filesystem::path(ORVIX_SOURCE_DIR) / "orvix/link/fuzz/corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        orvix::FuzzLinkTextInput(bytes.data(), bytes.size());
        ++files;
    }
    // The minimum keeps an emptied corpus from passing with little or nothing run.
    EXPECT_GE(files, 10);
}
