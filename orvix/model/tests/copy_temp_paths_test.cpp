// Which files belong to a temporary folder of a copy of the program: the
// ones a scenario must never lean on.
#include "orvix/model/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace orvix {
namespace {

// Sets TMPDIR for one scope, and puts the old value back.
class TmpDir {
public:
    explicit TmpDir(const char* value) {
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        if (value) ::setenv("TMPDIR", value, 1);
        else ::unsetenv("TMPDIR");
    }
    ~TmpDir() {
        if (m_old) ::setenv("TMPDIR", m_old->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

TEST(CopysTemporaryFolder, FilesOfTheSharedFolderAndOfCopiesPrivateFoldersOnly) {
    const std::string shared = "/home/u/.local/share/orvix/temp/";
    const struct Case {
        const char* path;
        const char* tmpdir;
        bool temporary;
    } cases[] = {
        {"/home/u/.local/share/orvix/temp/orvix-41-a1B2c3/show0.bmp", nullptr, true},
        {"/home/u/.local/share/orvix/temp/show0.bmp", nullptr, true},  // an older copy's, straight in it
        {"/home/u/.local/share/orvix/temp/../temp/orvix-7-zzzzzz/a.gif", nullptr, true},
        {"/home/u/.local/share/orvix/temporary/a.bmp", nullptr, false},  // a sibling whose name begins alike
        {"/home/u/.local/share/orvix/a.bmp", nullptr, false},
        {"/home/u/pictures/temp/a.bmp", nullptr, false},
        {"/tmp/orvix-41-a1B2c3/show0.bmp", nullptr, true},  // a copy whose shared folder was not its own
        {"/tmp/orvix-41-a1B2c3/sub/show0.bmp", nullptr, true},
        {"/tmp/show0.bmp", nullptr, false},
        {"/tmp/pictures/orvix-1-aaaaaa/a.bmp", nullptr, false},
        {"/scratch/orvix-41-a1B2c3/show0.bmp", "/scratch/", true},
        {"/tmp/orvix-41-a1B2c3/show0.bmp", "/scratch", false},
        {"/tmp/orvix-41-a1B2c3/show0.bmp", "relative", true},  // a relative TMPDIR is not used
        // A TMPDIR the code page of item paths cannot hold is not used either.
        {"/tmp/orvix-41-a1B2c3/show0.bmp", "/写真", true},
        {"/写真/orvix-41-a1B2c3/show0.bmp", "/写真", false},
        {"/사진/orvix-41-a1B2c3/show0.bmp", "/사진", true},
        {"temp/orvix-41-a1B2c3/show0.bmp", nullptr, false},  // a path without its root names no folder
        {"show0.bmp", nullptr, false},
        {"", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " TMPDIR=" + (c.tmpdir ? c.tmpdir : "(none)"));
        TmpDir tmp(c.tmpdir);
        EXPECT_EQ(InCopysTemporaryFolder(c.path, shared), c.temporary);
    }
    // A shared folder named without its slash is the same folder.
    EXPECT_TRUE(InCopysTemporaryFolder("/data/temp/x.bmp", "/data/temp"));
    EXPECT_FALSE(InCopysTemporaryFolder("/data/temp2/x.bmp", "/data/temp"));
}

}  // namespace
}  // namespace orvix
