// The registered scenario list: "index.dat" loaded line by line with the
// file's own tokenising (its empty-value quirk included), saved byte for
// byte, numbers found and given, and bad files read without harm.
#include "board_test_util.h"

#include "orvix/compiler/direct_scenario_list.h"
#include "platform/file_io.h"
#include "platform/resources.h"
#include "resources/orvix_resources.h"

#include <gtest/gtest.h>

using namespace orvix;
using namespace orvix::test;

namespace {

const char kHeader[] =
    "# Orvix registered scenarios: the work folder's list of scenario files\n"
    "# and the shortcut number each one is sent by.\n"
    "# Written by Orvix; the manager of registered scenarios keeps it.\n"
    "# Questions: see the help of Orvix.\n"
    "\n# WARNING: DO NOT EDIT OR DELETE THIS WORKSPACE FILE!!!\n\n// Section Command\n\n"
    "// VERSION     : Software Version\n// COMMON PLAY : Main List\n\n// command description\n\n"
    "// media   : Scenario File (*.orx)\n\n// option description\n\n"
    "// src      : Scenario Path \n// id       : Scenario Fixed Shortcut Key\n"
    "// dscp     : Scenario Description\n// mdate\t: Scenario Modified Date\n"
    "# VERSION 1.00\n\n# COMMON PLAY\n";

class RegisteredList : public testing::Test {
protected:
    void SetUp() override {
        UseBuiltinResources(OrvixBuiltinResources());
        ASSERT_TRUE(list.SetFolder(folder.path()));
        existing = folder / "show.orx";
        ASSERT_TRUE(WriteFileAtomic(existing, std::string("x")));
    }
    BoardTempFolder folder;
    CDirectScenarioList list;
    std::string existing;
};

TEST_F(RegisteredList, LoadCases) {
    struct Want {
        int id, status;
        std::string description, path, modified;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Want> entries;
    } cases[] = {
        {"an entry", "<media src=\"/s/a.orx\" id=\"3\" dscp=\"Morning news\" mdate=\"20240105093000\">\r\n",
         {{3, 4, "Morning news", "/s/a.orx", "20240105093000"}}},
        {"an existing file", "<media src=\"" + existing + "\" id=\"1\" dscp=\"x\" mdate=\"1\">\r\n",
         {{1, 0, "x", existing, "1"}}},
        {"twice id 5, a negative id, no keys",
         "<media id=\"5\" dscp=\"first\">\n<media id=\"5\" dscp=\"second\">\n<media id=\"-2\">\n<media other=\"1\">\n",
         {{-2, 1 | 4, "", "", "00000000000000"}, {5, 4, "first", "", "00000000000000"},
          {5, 2 | 4, "second", "", "00000000000000"}}},
        {"only an id", "<media id=\"7\">", {{7, 4, "", "", "00000000000000"}}},
        {"an empty description swallows the next key",
         "<media src=\"/a\" id=\"1\" dscp=\"\" mdate=\"20240101000000\">",
         {{1, 4, " mdate=", "/a", "00000000000000"}}},
        {"keys in any order, the last value wins", "  \t<media id=\"9\" src=\"/b c=d\" id=\"8\">",
         {{8, 4, "", "/b c=d", "00000000000000"}}},
        {"header and comments skipped", std::string(kHeader) + "\r\n// <media id=\"1\">\nmedia id=\"2\"\n<nomed id=\"3\">\n", {}},
        {"a key as the last token", "<media id=\"4\" src", {{4, 4, "", "", "00000000000000"}}},
        {"an unclosed quote", "<media src=\"/open id=\"6", {{-1, 1 | 4, "", "/open id=", "00000000000000"}}},
        {"a NUL ends the line", std::string("<media id=\"1\0\" dscp=\"lost\">", 27), {{1, 4, "", "", "00000000000000"}}},
        {"bad CP949 and a huge id", "<media id=\"99999999999\" dscp=\"\xff\xfe\">",
         {{2147483647, 4, "\xef\xbf\xbd\xef\xbf\xbd", "", "00000000000000"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.m_entries.clear();
        list.LoadText(c.text);
        ASSERT_EQ(list.m_entries.size(), c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const DirectScenarioEntry& e = list.m_entries[i];
            EXPECT_EQ(e.id, c.entries[i].id) << i;
            EXPECT_EQ(e.status, c.entries[i].status) << i;
            EXPECT_EQ(e.description, c.entries[i].description) << i;
            EXPECT_EQ(e.path, c.entries[i].path) << i;
            EXPECT_EQ(e.modified, c.entries[i].modified) << i;
        }
    }
    // A megabyte line is read in one piece.
    list.m_entries.clear();
    list.LoadText("<media id=\"1\" dscp=\"" + std::string(1 << 20, 'a') + "\">");
    ASSERT_EQ(list.m_entries.size(), 1u);
    EXPECT_EQ(list.m_entries[0].description.size(), size_t(1) << 20);
}

TEST_F(RegisteredList, SaveIsByteExactAndLoadsBackSorted) {
    // A folder without the file: loading makes it with the header alone.
    ASSERT_TRUE(list.Load());
    EXPECT_TRUE(list.m_entries.empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(folder / "index.dat", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kHeader);

    list.m_entries = {{9, 0, "\xec\x95\x84\xec\xb9\xa8 news", existing, "20240105093000"},
                      {3, 0, " ", "/s/a.orx", "20240101000000"}};
    ASSERT_TRUE(list.Save());
    ASSERT_TRUE(ReadWholeFile(folder / "index.dat", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              std::string(kHeader) + "\r\n<media src=\"" + existing +
                  "\" id=\"9\" dscp=\"\xbe\xc6\xc4\xa7 news\" mdate=\"20240105093000\">\r\n"
                  "<media src=\"/s/a.orx\" id=\"3\" dscp=\" \" mdate=\"20240101000000\">\r\n");

    CDirectScenarioList again;
    ASSERT_TRUE(again.SetFolder(folder.path() + "/"));
    EXPECT_EQ(again.m_strIndexPath, folder / "index.dat");
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.m_entries.size(), 2u);
    EXPECT_EQ(again.m_entries[0].id, 3);
    EXPECT_EQ(again.m_entries[0].status, 4);
    EXPECT_EQ(again.m_entries[1], list.m_entries[0]);

    // Failing saves keep the old file.
    const std::vector<uint8_t> good = bytes;
    again.m_entries[0].description = "a \"quoted\" text";
    EXPECT_FALSE(again.Save());
    again.m_entries[0].description = "line\nbreak";
    EXPECT_FALSE(again.Save());
    ASSERT_TRUE(ReadWholeFile(folder / "index.dat", bytes));
    EXPECT_EQ(bytes, good);
    // No folder set: neither load nor save touches "index.dat" here.
    CDirectScenarioList unset;
    EXPECT_FALSE(unset.Load());
    EXPECT_FALSE(unset.Save());
    EXPECT_FALSE(unset.SetFolder(folder / "missing"));
    EXPECT_EQ(unset.m_strIndexPath, "index.dat");
}

TEST(RegisteredListIds, FindFreeIdAndFindById) {
    struct Case {
        std::vector<int> ids;
        int free;
    } cases[] = {{{}, 0}, {{0, 1, 3}, 2}, {{0, 0, 1}, 3}, {{5, 1}, 0}, {{-4, 0, 1}, 3}, {{0, 1, 2}, 3}};
    for (const Case& c : cases) {
        CDirectScenarioList list;
        for (int id : c.ids) list.m_entries.push_back({id, 0, "", "", ""});
        EXPECT_EQ(list.FindFreeId(), c.free);
    }
    CDirectScenarioList list;
    list.m_entries = {{4, 0, "", "a", ""}, {2, 0, "", "b", ""}, {4, 0, "", "c", ""}};
    EXPECT_EQ(list.FindById(4), 0);
    EXPECT_EQ(list.FindById(99), -1);
    EXPECT_TRUE(IsStorableEntryText("C:/a b=c.orx"));
    EXPECT_FALSE(IsStorableEntryText("a\tb"));
}

} // namespace
