// A level's survey: the counts of its codes, the order of use, its start markers; and the diff.
#include "mapset/text/survey.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mapset/text/diff.h"

namespace vellori {
namespace {

// Level 1 gets two real markers, and around them come close misses: the codes on either side of
// 0x13..0x16, a marker code in the wrong plane and a marker on level 0. Had any of these been
// counted, marker_count would not be 2.
TEST(Survey, CountsCodesAndFindsMarkersInRowOrder) {
    auto store = std::make_unique<LevelStore>();
    store->map_plane[cell_index(1, 0, 0)] = 0x05;
    store->map_plane[cell_index(1, 1, 0)] = 0x05;
    store->map_plane[cell_index(1, 2, 0)] = 0x13;  // a marker code in the MAP plane is no marker
    store->obj_plane[cell_index(1, 10, 5)] = 0x14;
    store->obj_plane[cell_index(1, 3, 7)] = 0x16;
    store->obj_plane[cell_index(1, 4, 7)] = 0x12;  // next to the markers, not one
    store->obj_plane[cell_index(1, 63, 4)] = 0x17;
    store->obj_plane[cell_index(0, 60, 60)] = 0x13;  // another level

    LevelSurvey survey;
    survey_level(*store, 1, survey);
    EXPECT_EQ(survey.map_counts[0x00], kLevelCells - 3);
    EXPECT_EQ(survey.map_counts[0x05], 2);
    EXPECT_EQ(survey.obj_counts[0x00], kLevelCells - 4);
    ASSERT_EQ(survey.marker_count, 2);
    // A marker is kept as its cell within the level, y * 64 + x, so 10,5 gives 330 with no offset
    // for level 1. The start is the last marker in row order, here 3,7.
    EXPECT_EQ(survey.markers[0], 5 * 64 + 10);
    EXPECT_EQ(survey.start_x(), 3);
    EXPECT_EQ(survey.start_y(), 7);

    // The same survey object is filled again from an empty level: markers left over from level 1
    // would show as a start here.
    survey_level(*store, 2, survey);
    EXPECT_FALSE(survey.has_start());
    EXPECT_EQ(survey.start_x(), 0);
    EXPECT_EQ(survey.start_y(), 0);
}

// 0x30 and 0x40 are both used 3 times, so the lower code goes first. The result, 4, counts the
// codes in use, and only that many entries of order are looked at.
TEST(Survey, CodesByUseMostUsedFirstTiesByCode) {
    std::array<std::uint16_t, 256> counts{};
    counts[0x40] = 3;
    counts[0x02] = 9;
    counts[0x30] = 3;
    counts[0xFF] = 1;
    std::array<std::uint8_t, 256> order{};
    ASSERT_EQ(codes_by_use(counts, order), 4);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4), (std::vector<int>{0x02, 0x30, 0x40, 0xFF}));
}

// Cells of both planes go into one list, so the order in which the diff reports them can be
// checked.
class RecordedDiff final : public DiffSink {
public:
    void title_differs(int level, const Title&, const Title&) override { titles.push_back(level); }
    void magic_differs(int level, const std::array<std::uint16_t, 3>&, const std::array<std::uint16_t, 3>&) override {
        magics.push_back(level);
    }
    void cell_differs(const CellChange& c) override { cells.push_back(c); }
    std::vector<int> titles, magics;
    std::vector<CellChange> cells;
};

TEST(Diff, ReportsCellsPlaneByPlaneAndHeaders) {
    auto a = std::make_unique<LevelStore>();
    auto b = std::make_unique<LevelStore>();
    b->obj_plane[cell_index(4, 2, 1)] = 0x13;
    // Set in the reverse of row order: the diff has to report 5,0 before 63,63, and both before
    // the obj cell.
    b->map_plane[cell_index(4, 63, 63)] = 0x01;
    b->map_plane[cell_index(4, 5, 0)] = 0x02;
    b->level_headers[4].title[0] = 'X';
    b->level_headers[4].magic_code[2] = 1;
    b->level_headers[4].map_start = 99;  // the file's layout, not the level: not a difference
    b->map_plane[cell_index(5, 0, 0)] = 0x07;

    RecordedDiff diff;
    // The result counts the three cells only; the title and the magic words, which also differ,
    // reach the sink but not the count. The change on level 5 must not appear.
    EXPECT_EQ(diff_level(*a, *b, 4, diff), 3);
    ASSERT_EQ(diff.cells.size(), 3u);
    EXPECT_EQ(diff.cells[0].plane, Plane::Map);
    EXPECT_EQ(diff.cells[0].x, 5);
    EXPECT_EQ(diff.cells[1].y, 63);
    EXPECT_EQ(diff.cells[2].plane, Plane::Obj);
    EXPECT_EQ(diff.cells[2].before, 0x00);
    EXPECT_EQ(diff.cells[2].after, 0x13);
    EXPECT_EQ(diff.titles, std::vector<int>{4});
    EXPECT_EQ(diff.magics, std::vector<int>{4});

    RecordedDiff none;
    EXPECT_EQ(diff_level(*a, *b, 3, none), 0);
    EXPECT_TRUE(none.cells.empty() && none.titles.empty() && none.magics.empty());
}

}  // namespace
}  // namespace vellori
