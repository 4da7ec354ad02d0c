// Picture files as Insert > File image and the thumbnail double click see
// them: frame counts decide picture or animation, damaged files and
// compressed pictures that do not unpack or decode are refused with a
// message naming the file.
#include "orvix/render/picture_classify.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvix;

namespace {

struct Fixtures {
    std::filesystem::path dir;
    Fixtures() {
        dir = std::filesystem::temp_directory_path() / ("orvix-pictures-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string cmd = "/usr/bin/python3 '" ORVIX_SOURCE_DIR "/orvix/render/tests/picture_fixtures.py' '" +
                                dir.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    ~Fixtures() { std::filesystem::remove_all(dir); }
    std::string operator()(const char* name) const { return (dir / name).string(); }
};

TEST(PictureClassify, FramesAndFailures) {
    Fixtures f;
    const struct {
        const char* name;
        bool valid;
        size_t frames;
        const char* says;
    } cases[] = {
        {"run.gif", true, 12, ""},
        {"one.gif", true, 1, ""},
        {"photo.bmp", true, 1, ""},  // a JPEG under a .bmp name
        {"pages.tif", true, 0, ""},  // its pages as the decoder counts them
        {"good.kif", true, 1, ""},
        {"Upper.KIF", true, 1, ""},
        {"cut.png", false, 0, "cut.png"},
        {"badcrc.kif", false, 0, "checksum"},
        {"text.kif", false, 0, "text.kif"},
        {"huge.kif", false, 0, "huge.kif"},
        {"missing.bmp", false, 0, "missing.bmp"},
    };
    for (const auto& c : cases) {
        const PictureClass p = LoadAndClassify(f(c.name));
        EXPECT_EQ(p.valid, c.valid) << c.name << " " << p.error;
        if (c.valid) {
            if (c.frames) {
            EXPECT_EQ(p.frames, c.frames) << c.name;
        }
            EXPECT_GT(p.width, 0);
        } else {
            EXPECT_NE(p.error.find(c.says), std::string::npos) << c.name << ": " << p.error;
        }
    }
    EXPECT_EQ(LoadAndClassify(f("good.kif")).width, 16);
}

TEST(PictureClassify, OversizedKifIsRefusedBeforeReading) {
    Fixtures f;
    const std::string path = f("big.kif");
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(kMaxKifFileBytes) + 1);
        out << '\0';
    }
    const PictureClass p = LoadAndClassify(path);
    EXPECT_FALSE(p.valid);
    EXPECT_NE(p.error.find("64 MiB"), std::string::npos);
}

} // namespace
