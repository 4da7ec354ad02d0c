// Replays the rich-text fuzz corpus as an ordinary test: every input runs
// through the fuzz target's body; the good ones also load and render.
#include <gtest/gtest.h>

#include <filesystem>

#include "orvix/render/rtf_renderer.h"
#include "platform/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace orvix {
namespace {

TEST(RtfCorpus, EveryInputEndsWithAResultCode) {
    const std::filesystem::path corpus = std::filesystem::path(ORVIX_SOURCE_DIR) / "tests/fuzz/corpus/rtf_renderer";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadWholeFile(entry.path().string(), data));
        EXPECT_EQ(LLVMFuzzerTestOneInput(data.data(), data.size()), 0);
        const std::string name = entry.path().filename().string();
        CRtfRenderer r;
        const int loaded = r.Load(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (name.rfind("good_", 0) == 0) {
            EXPECT_EQ(loaded, RTF_OK) << name;
            EXPECT_EQ(r.Render(), 0) << name;
        } else {
            EXPECT_TRUE(loaded >= 0 && loaded <= 11) << name;
        }
        ++files;
    }
    EXPECT_GE(files, 10);
}

}  // namespace
}  // namespace orvix
