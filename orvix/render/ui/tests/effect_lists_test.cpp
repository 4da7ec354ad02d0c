/*
 * Checks the effect group list and the effect item list against the effect catalogue, on real list
 * controls in a frame. The fixture gives the catalogue a language and a region size through
 * getters that read its own members, so a test can change either while a list exists. Rows are
 * loaded when a list is created and keep the values of that moment, while look-ups by group and
 * index ask the getters again. The main function starts wxWidgets before the tests, since each of
 * them needs a frame.
 */
#include "orvix/render/ui/effect_lists.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <vector>

namespace orvix {
namespace {

constexpr int kEnglish = 0;
constexpr int kKorean = 1;

class EffectListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "effects", wxDefaultPosition, wxSize(600, 400));
        SetEnvironment(kEnglish, {96, 32});
    }
    // Destroy only queues a top-level window for deletion and ProcessIdle carries it out, lists
    // included. The environment is cleared last because its getters capture this fixture, which
    // gtest deletes after the test.
    void TearDown() override {
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        SetEffectCatalogueEnvironment({});
    }
    void SetEnvironment(int language, EffectRegionSize region) {
        m_language = language;
        m_region = region;
        SetEffectCatalogueEnvironment({[this] { return m_language; }, [this] { return m_region; }});
    }
    static std::vector<wxString> RowTexts(const wxListCtrl& list) {
        std::vector<wxString> texts;
        for (long row = 0; row < list.GetItemCount(); ++row) texts.push_back(list.GetItemText(row));
        return texts;
    }
    static int RowImage(const wxListCtrl& list, long row) {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        EXPECT_TRUE(list.GetItem(item));
        return item.GetImage();
    }
    static wxString ColumnTitle(const wxListCtrl& list) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        EXPECT_TRUE(list.GetColumn(0, column));
        return column.GetText();
    }

    wxFrame* m_frame = nullptr;
    int m_language = kEnglish;
    EffectRegionSize m_region;
};

TEST_F(EffectListsTest, GroupListShowsTheElevenGroupsInTheCurrentLanguage) {
    // Language 3 is neither of the two named codes. The list must still fill, with the names the
    // catalogue gives for that code, and the column title is the same in all three rounds.
    for (int language : {kEnglish, kKorean, 3}) {
        SCOPED_TRACE(language);
        SetEnvironment(language, {96, 32});
        auto* groups = new CEffectGroupList(m_frame);
        EXPECT_TRUE(groups->InReportView());
        EXPECT_EQ(groups->GetColumnCount(), 1);
        EXPECT_EQ(ColumnTitle(*groups), "Action Group");
        ASSERT_EQ(groups->GetItemCount(), kEffectGroupCount);
        for (int g = 0; g < kEffectGroupCount; ++g) {
            EXPECT_EQ(groups->GetItemText(g), wxString::FromUTF8(GetEffectGroupName(g, language)));
            EXPECT_EQ(RowImage(*groups, g), 0);
        }
        EXPECT_EQ(CEffectGroupList::GetGroupName(-1), "");
        groups->Destroy();
    }
    // The name look-up follows the current language and needs no list. Numbers start at one and
    // are padded to two places: group 0 gives " 1." and group 10 gives "11.".
    SetEnvironment(kKorean, {96, 32});
    EXPECT_EQ(CEffectGroupList::GetGroupName(0), wxString::FromUTF8(" 1. 이동"));
    SetEnvironment(kEnglish, {96, 32});
    EXPECT_EQ(CEffectGroupList::GetGroupName(10), "11. Transitions3");
}

TEST_F(EffectListsTest, ItemListShowsAGroupOnlyWhenItChanges) {
    auto* items = new CEffectItemList(m_frame);
    EXPECT_EQ(ColumnTitle(*items), "Action Item");
    EXPECT_EQ(items->GetItemCount(), 0);
    EXPECT_EQ(items->GetShownGroup(), -1);
    EXPECT_EQ(items->GetGroupCount(), kEffectGroupCount);

    // ShowGroup returns 1 when it refills the rows and 0 when it leaves them as they are.
    EXPECT_EQ(items->ShowGroup(2), 1);
    ASSERT_EQ(items->GetItemCount(), 27);
    EXPECT_EQ(items->GetItemText(0), "Spray");
    EXPECT_EQ(items->GetItemText(26), "Block3");
    EXPECT_EQ(RowImage(*items, 5), 1);

    // The group already shown, and groups outside the catalogue, leave the
    // rows (and the user's selection) alone.
    items->SetItemState(4, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    for (int group : {2, 11, -1}) {
        EXPECT_EQ(items->ShowGroup(group), 0) << group;
        EXPECT_EQ(items->GetItemCount(), 27);
        EXPECT_EQ(items->GetItemState(4, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
        EXPECT_EQ(items->GetShownGroup(), 2);
    }

    EXPECT_EQ(items->ShowGroup(7), 1);
    EXPECT_EQ(RowTexts(*items), (std::vector<wxString>{"Exp1", "Exp2", "Exp3", "Exp4", "Exp5", "Exp6"}));
    EXPECT_EQ(items->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
}

TEST_F(EffectListsTest, SelectingAGroupThenAnEffectMapsToTheCatalogue) {
    auto* groups = new CEffectGroupList(m_frame, CEffectGroupList::kDefaultId, wxPoint(0, 0), wxSize(250, 300));
    auto* items = new CEffectItemList(m_frame, CEffectItemList::kDefaultId, wxPoint(260, 0), wxSize(250, 300));
    EXPECT_EQ(groups->GetId(), 1017);
    EXPECT_EQ(items->GetId(), 1011);
    // As the view and the effect dialog do: a changed group row refills the effect list.
    std::vector<long> refilled;
    groups->Bind(wxEVT_LIST_ITEM_SELECTED, [&](wxListEvent& event) {
        if (items->ShowGroup(static_cast<int>(event.GetIndex()))) refilled.push_back(event.GetIndex());
    });
    m_frame->Show();

    for (int group : {8, 0, 9, 10}) {
        SCOPED_TRACE(group);
        groups->SetItemState(group, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        // Handles any notices still queued, so that the selection handler has run before its
        // result is checked.
        wxTheApp->ProcessPendingEvents();
        ASSERT_EQ(items->GetShownGroup(), group);
        const auto table = GetEffectGroupTable(group);
        ASSERT_EQ(static_cast<size_t>(items->GetItemCount()), table.size());
        for (long row = 0; row < items->GetItemCount(); ++row) {
            const LoadedEffectEntry* entry = items->GetRowEntry(row);
            ASSERT_NE(entry, nullptr);
            const int index = static_cast<int>(row);
            EXPECT_EQ(entry->number, items->GetEffectNumber(group, index));
            EXPECT_EQ(items->GetItemText(row), items->GetEffectName(group, index));
            // Looking the number up must lead back to this same group and row, so a number that
            // stood in two of these groups would fail in at least one of them.
            EXPECT_EQ(items->FindEffectGroup(entry->number), group);
            EXPECT_EQ(items->FindEffectIndex(entry->number), index);
        }
        // Clearing the row makes the next selection a real change. After the last round it lets
        // group 10 be selected a second time, so that the handler is called and gets 0 from
        // ShowGroup.
        groups->SetItemState(group, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    EXPECT_EQ(items->GetRowEntry(-1), nullptr);
    EXPECT_EQ(items->GetRowEntry(items->GetItemCount()), nullptr);
    // Selecting the group shown again does not refill the list.
    groups->SetItemState(10, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(refilled, (std::vector<long>{8, 0, 9, 10}));
}

TEST_F(EffectListsTest, LoadedRowsKeepTheLanguageAndRegionOfTheirCreation) {
    SetEnvironment(kEnglish, {96, 32});
    auto* items = new CEffectItemList(m_frame);
    // The change falls between the making of the list and its first ShowGroup, which shows that
    // filling the rows does not load them anew.
    SetEnvironment(kKorean, {50, 10});

    ASSERT_EQ(items->ShowGroup(0), 1);
    EXPECT_EQ(items->GetItemText(2), "Left");          // loaded in English
    // Row 2 takes its frame count from the region's width and row 4 from its height: 96 and 32
    // when loaded, 50 and 10 in the look-ups below.
    EXPECT_EQ(items->GetRowEntry(2)->frames, 96);      // loaded with a 96-pixel region
    EXPECT_EQ(items->GetRowEntry(4)->frames, 32);
    // The look-ups read the current language and region.
    EXPECT_EQ(items->GetEffectName(0, 2), wxString::FromUTF8("좌로이동"));
    EXPECT_EQ(items->GetEffectFrames(0, 2), 50);
    EXPECT_EQ(items->GetEffectFrames(0, 4), 10);
    EXPECT_EQ(items->GetEffectDelay(0, 2), 30);
    EXPECT_EQ(items->GetEffectNameByNumber(9999), wxString::FromUTF8("효과없음"));
    EXPECT_EQ(items->GetEffectNameByNumber(11), wxString::FromUTF8("좌로보기"));
}

} // namespace
} // namespace orvix

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests without a display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // The application object must exist before wxEntryStart, which would otherwise make a console
    // one that cannot show windows.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
