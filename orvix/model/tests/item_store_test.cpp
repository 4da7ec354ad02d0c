// The editor's item changes keep the list rows and the records in step.
#include "orvix/model/item_store.h"
#include "orvix/model/testing/fake_services.h"

#include <gtest/gtest.h>

using namespace orvix;

namespace {

// The store works on this items vector and list, so both are declared before it: members are built
// in declaration order. Its two callbacks capture this and only count, which shows how often an
// operation stopped playback or marked the document modified.
struct Fixture {
    std::vector<ScenarioItem> items;
    test::FakeItemList list;
    int stops = 0, modified = 0;
    ItemStore store{items, &list, {[this] { ++stops; }, [this] { ++modified; }}};

    // n items whose wait value is their original index, each with its row.
    explicit Fixture(int n) {
        for (int i = 0; i < n; ++i) {
            ScenarioItem it;
            it.type = ITEM_WAIT;
            it.waitAmount = static_cast<uint16_t>(i);
            items.push_back(it);
            list.rows.push_back({" 대기시간", std::to_string(i), ITEM_WAIT});
        }
    }
    // Because each wait value starts as the original index, the returned sequence tells which
    // records are left and in what order, while every row's text is checked against its record.
    std::vector<int> Order() const {
        std::vector<int> v;
        for (size_t i = 0; i < items.size(); ++i) {
            v.push_back(items[i].waitAmount);
            EXPECT_EQ(list.rows[i].description, std::to_string(items[i].waitAmount)) << "row " << i;
        }
        EXPECT_EQ(items.size(), list.rows.size());
        return v;
    }
};

// The selected numbers mean positions before the call. With 9 items and {2, 5, 7} selected,
// removing row 2 shifts old 5 to 4, yet records 2, 5 and 7 must still be the ones that go.
TEST(ItemStore, DeletingSelectedRowsKeepsListAndArrayInStep) {
    struct Case {
        int count;
        std::vector<int> selected;
        std::vector<int> left;
    };
    const Case cases[] = {
        {9, {2, 5, 7}, {0, 1, 3, 4, 6, 8}},
        {6, {1, 3, 4}, {0, 2, 5}},
        {3, {0, 1, 2}, {}},
        {3, {}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        Fixture f(c.count);
        f.list.selected = c.selected;
        EXPECT_EQ(f.store.DeleteSelected(), static_cast<int>(c.selected.size()));
        EXPECT_EQ(f.Order(), c.left);
        // A deletion marks the document modified and stops playback first.
        EXPECT_EQ(f.modified, c.selected.empty() ? 0 : 1);
        // The callbacks count per call, not per row: three deleted rows still give 1, and an empty
        // selection gives 0.
        EXPECT_EQ(f.stops, c.selected.empty() ? 0 : 1);
    }
}

TEST(ItemStore, InsertReplaceAndDeleteByIndex) {
    Fixture f(3);
    ScenarioItem n;
    n.type = ITEM_WAIT;
    n.waitAmount = 42;
    // With three records the insert positions run from 0 to 3, so 4 and -1 return 0 and reach
    // neither callback.
    EXPECT_EQ(f.store.InsertItemAt(n, 4), 0);  // count + 1
    EXPECT_EQ(f.store.InsertItemAt(n, -1), 0);
    EXPECT_EQ(f.modified, 0);
    EXPECT_EQ(f.stops, 0);
    EXPECT_TRUE(f.store.InsertWithRow(n, " 대기시간", "42", 3));  // = count: appends
    EXPECT_TRUE(f.store.InsertWithRow(n, " 대기시간", "42", 0));
    EXPECT_EQ(f.Order(), (std::vector<int>{42, 0, 1, 2, 42}));
    // An insertion leaves the simulation playing.
    EXPECT_EQ(f.stops, 0);

    n.waitAmount = 7;
    EXPECT_TRUE(f.store.ReplaceWithRow(n, " 대기시간", "7", 4));  // the last
    EXPECT_EQ(f.Order(), (std::vector<int>{42, 0, 1, 2, 7}));
    // Five records end at index 4. Unlike an insertion, a replacement does not accept an index
    // equal to the count.
    EXPECT_FALSE(f.store.ReplaceWithRow(n, " 대기시간", "7", 5));
    f.store.ReplaceItemAt(n, 5);  // outside: nothing
    EXPECT_EQ(f.store.DeleteItemAt(5), 0);
    EXPECT_EQ(f.items.size(), 5u);
    EXPECT_GT(f.stops, 0);
    // Two insertions and one replacement make 3; the refused calls in between add nothing.
    EXPECT_EQ(f.modified, 3);

    // The array owns copies: changing the source leaves the record alone.
    n.images.resize(3);
    n.images[1].name = "a.bmp";
    EXPECT_TRUE(f.store.InsertWithRow(n, " 대기시간", "7", 0));
    n.images[1].name = "b.bmp";
    EXPECT_EQ(f.items[0].images[1].name, "a.bmp");
}

TEST(ItemStore, ARefusedRowAddsNoRecord) {
    Fixture f(2);
    f.list.refuseInsert = true;
    ScenarioItem n;
    n.type = ITEM_WAIT;
    EXPECT_FALSE(f.store.InsertWithRow(n, "x", "9", 1));
    EXPECT_EQ(f.Order(), (std::vector<int>{0, 1}));
    EXPECT_EQ(f.modified, 0);
    // A replaced row that cannot go back takes its record with it.
    EXPECT_FALSE(f.store.ReplaceWithRow(n, "x", "9", 0));
    EXPECT_EQ(f.Order(), (std::vector<int>{1}));
}

// The match is case-sensitive and needs the leading dot, so ".JPG" and "jpg" give 0 just as an
// unlisted extension does.
TEST(ItemStore, ImageTypeOfExtension) {
    const std::pair<const char*, int> cases[] = {
        {".bmp", 1}, {".gif", 2}, {".jpg", 3}, {".jpeg", 3}, {".png", 4}, {".ico", 5},
        {".tif", 6}, {".tiff", 6}, {".tga", 7}, {".pcx", 8}, {".wbmp", 9}, {".wmf", 10},
        {".emf", 10}, {".jp2", 11}, {".j2k", 11}, {".jpc", 12}, {".j2c", 12}, {".pgx", 13},
        {".pnm", 14}, {".pgm", 14}, {".ppm", 14}, {".ras", 15}, {".JPG", 0}, {"jpg", 0},
        {"", 0}, {".kif", 0},
    };
    for (auto [ext, code] : cases) EXPECT_EQ(GetImageTypeFromExt(ext), code) << ext;
}

} // namespace
