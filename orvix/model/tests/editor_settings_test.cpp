#include "orvix/model/editor_services.h"

#include <gtest/gtest.h>

using namespace orvix;

namespace {

TEST(EditorSettings, EmptyProfileGivesDefaultsAndStoresTabs) {
    auto p = MakeMemoryProfile();
    EditorSettings s = ReadEditorSettings(*p);
    EXPECT_EQ(s.PANELX, 256);
    EXPECT_EQ(s.PANELY, 64);
    EXPECT_EQ(s.MODULEX, 16);
    EXPECT_EQ(s.DOTX, 1);
    EXPECT_EQ(s.IMAGEFORMAT, 2);
    EXPECT_EQ(s.IMAGEDIR, "C:");
    EXPECT_EQ(s.FIRSTLED, 255);
    EXPECT_EQ(s.SECONDLED, 65280);
    EXPECT_EQ(s.WAITTIME, 1000);
    EXPECT_EQ(s.WAITUNIT, 1);
    EXPECT_EQ(s.APPXML, "http://");
    ASSERT_EQ(s.TABPOS.size(), 256u);
    EXPECT_EQ(s.TABPOS.front(), 64u);
    EXPECT_EQ(s.TABPOS.back(), 16384u);
    auto stored = p->GetBinary("GLOBAL", "TABPOS");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1024u);
}

TEST(EditorSettings, FixUpsAndTabLengths) {
    auto p = MakeMemoryProfile();
    p->WriteInt("GLOBAL", "PANELX", 8);
    p->WriteInt("GLOBAL", "DOTX", 0);
    p->WriteInt("GLOBAL", "DOTY", -3);
    p->WriteInt("GLOBAL", "MODULEX", 0);  // taken as stored
    std::vector<uint8_t> tabs(1028, 0);
    tabs[0] = 7;
    tabs[1024] = 9;
    p->WriteBinary("GLOBAL", "TABPOS", tabs);
    EditorSettings s = ReadEditorSettings(*p);
    EXPECT_EQ(s.PANELX, 16);
    EXPECT_EQ(s.DOTX, 1);
    EXPECT_EQ(s.DOTY, 1);
    EXPECT_EQ(s.MODULEX, 0);
    EXPECT_EQ(s.TABPOS[0], 7u);
    EXPECT_EQ(p->GetBinary("GLOBAL", "TABPOS")->size(), 1028u);  // a usable value is left alone

    p->WriteBinary("GLOBAL", "TABPOS", std::vector<uint8_t>(1020, 1));
    s = ReadEditorSettings(*p);
    EXPECT_EQ(s.TABPOS[0], 64u);
    EXPECT_EQ(p->GetBinary("GLOBAL", "TABPOS")->size(), 1024u);

    s.IMAGEFORMAT = 0xFFFF;
    WriteEditorSettings(*p, s);
    EXPECT_EQ(p->GetInt("GLOBAL", "IMAGEFORMAT", 0), -1);  // sign-extended from 16 bits
    EXPECT_EQ(ReadEditorSettings(*p).IMAGEFORMAT, 0xFFFF);
}

} // namespace
