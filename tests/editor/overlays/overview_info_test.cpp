// The overview ('v') and information ('i') overlays in whole sessions: what they show, how the
// overview moves the cursor, and the page given back exactly as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/overlays/overview.h"
#include "tests/editor/session.h"
#include "tests/mapset/support.h"

namespace vellori::test {
namespace {

// The page and its cursor, to compare before and after an overlay.
struct PageCopy {
    std::array<std::uint8_t, kPageBytes> cells{};
    int col = 0;
    int row = 0;
    bool operator==(const PageCopy&) const = default;
};

PageCopy copy_of(const TextPage& page) { return {page.cells, page.cursor_col, page.cursor_row}; }

struct Opened {
    const char* name;
    std::vector<int> keys;  // the overlay's key and the keys that close it; then Esc leaves
};

class OverlayCloses : public ::testing::TestWithParam<Opened> {};

TEST_P(OverlayCloses, AndGivesThePageBack) {
    auto s = std::make_unique<Session>();
    std::vector<int> keys = GetParam().keys;
    const std::size_t after = keys.size();
    keys.push_back(kEsc);
    PageCopy before;
    PageCopy shown;
    s->hooks = {{0, [&] { before = copy_of(s->screen.page); }},
                {1, [&] { shown = copy_of(s->screen.page); }},
                {after, [&] { EXPECT_EQ(copy_of(s->screen.page), before); }}};
    s->run(keys);
    EXPECT_NE(shown, before) << "the overlay showed nothing";
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    EXPECT_EQ(s->keys_read, keys.size());
}

INSTANTIATE_TEST_SUITE_P(Keys, OverlayCloses,
                         ::testing::Values(Opened{"OverviewEsc", {'v', kEsc}}, Opened{"OverviewEnter", {'v', kEnter}},
                                           Opened{"OverviewV", {'v', 'v'}},
                                           Opened{"OverviewMovedThenEsc", script({'v', kPgDn, kPgDn, kRight, kEsc})},
                                           Opened{"InfoLetter", {'i', 'x'}}, Opened{"InfoEsc", {'i', kEsc}},
                                           Opened{"InfoExtendedKey", script({'i', kF1})}),
                         CaseName{});

TEST(Overview, NoMoreKeysEndsTheEditor) {
    auto s = std::make_unique<Session>();
    s->run({'v'});
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
}

// The cursor on (10, 2) shows rows 0 to 49: screen row r holds level rows 2r and 2r + 1. Level
// 1's map code on row y is y + 1, drawn in attribute 3 * (y + 1): rows 0 to 4 in the glyph's
// colour (black backgrounds), later rows in their blue background.
TEST(Overview, HalfBlockColoursOfAKnownLevel) {
    auto s = std::make_unique<Session>();
    s->start_level_one_at(10, 2);
    CodeEntry& blank = s->codes.map_codes[0x50];
    blank.glyph = ' ';
    blank.attr = 0x0E;  // a blank shows only its black background
    s->store.map_plane[cell_index(0, 9, 0)] = 0x50;
    s->store.obj_plane[cell_index(0, 8, 7)] = kFixtureObj;  // light green, 0x0A
    struct Cell {
        int col, row;
        std::uint8_t glyph, attr;
    };
    const Cell expected[] = {
        {0, 0, kUpperHalf, 0x63},    // cyan over brown
        {0, 1, kUpperHalf, 0xC9},    // light blue over light red
        {0, 2, kUpperHalf, 0x1F},    // white over the blue of row 5's background
        {0, 3, kUpperHalf, 0x11},    // blue backgrounds both
        {8, 3, kLowerHalf, 0x1A},    // blue over light green: the bright one in front
        {9, 0, kUpperHalf, 0x60},    // the blank's black over brown
        {10, 1, kUpperHalf, 0xCF},   // the cursor's cell marked white
        {63, 24, kUpperHalf, 0x99},  // rows 48 and 49: light blue backgrounds
    };
    s->hooks = {{1, [&] {
                     const TextPage& page = s->screen.page;
                     for (const Cell& c : expected) {
                         EXPECT_EQ(page.glyph_at(c.col, c.row), c.glyph) << c.col << "," << c.row;
                         EXPECT_EQ(page.attr_at(c.col, c.row), c.attr) << c.col << "," << c.row;
                     }
                     // The view shows rows 0 to 23: screen rows 0 to 11 are framed.
                     EXPECT_EQ(page.glyph_at(kOverviewFrameCol, 0), 0xBF);
                     EXPECT_EQ(page.glyph_at(kOverviewFrameCol, 6), 0xB3);
                     EXPECT_EQ(page.glyph_at(kOverviewFrameCol, 11), 0xD9);
                     EXPECT_EQ(page.glyph_at(kOverviewFrameCol, 12), ' ');
                     EXPECT_EQ(page.cursor_col, 10);
                     EXPECT_EQ(page.cursor_row, 1);
                     EXPECT_EQ(s->text(4, 65, 79), "Rows 0-49      ");
                 }}};
    s->run({'v', kEsc, kEsc});
}

TEST(Overview, EnterKeepsTheMovedCursorAndTheViewFollows) {
    auto s = std::make_unique<Session>();
    s->start_level_one_at(10, 2);
    // Six pages down reach row 62: the overview then shows rows 13 to 62, the cursor's cell in
    // the lower half of the last screen row, and the frame shows where the view will be.
    s->hooks = {{15,
                 [&] {
                     EXPECT_EQ(s->text(4, 65, 79), "Rows 13-62     ");
                     EXPECT_EQ(s->text(3, 65, 79), "Col 11 Row 62  ");
                     EXPECT_EQ(s->screen.page.attr_at(11, 24) >> 4, 15);
                     EXPECT_EQ(s->screen.page.glyph_at(kOverviewFrameCol, 13), 0xBF);  // view row 40
                     EXPECT_EQ(s->screen.page.glyph_at(kOverviewFrameCol, 24), 0xB3);
                 }},
                {16, [&] {
                     EXPECT_EQ(s->view.cursor_x, 11);
                     EXPECT_EQ(s->view.cursor_y, 62);
                     EXPECT_EQ(s->view.view_top, 40);
                     expect_view_shows(*s, 0, 40);
                     EXPECT_EQ(s->text(19, 74, 77), "0x3f");  // the panel tells of the new cell
                 }}};
    s->run(script({'v', kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kRight, kEnter, kEsc}));
}

TEST(Overview, EscPutsTheCursorBack) {
    auto s = std::make_unique<Session>();
    s->hooks = {{8, [&] {
                     EXPECT_EQ(s->view.cursor_x, 10);
                     EXPECT_EQ(s->view.cursor_y, 30);
                     EXPECT_EQ(s->view.view_top, 20);
                     expect_view_shows(*s, 0, 20);
                 }}};
    s->run(script({'v', kPgUp, kPgUp, kHome, kEsc, kEsc}));
}

TEST(Info, CountsMarkersAndUndefinedCodes) {
    auto s = std::make_unique<Session>();
    s->store.obj_plane[cell_index(0, 10, 5)] = 0x14;
    s->store.obj_plane[cell_index(0, 3, 7)] = 0x16;
    s->hooks = {{1, [&] {
                     const TextPage& page = s->screen.page;
                     EXPECT_EQ(s->text(0, 0, 32), "Level 1  Cursor column 10, row 30");
                     EXPECT_EQ(s->text(1, 0, 56), "Start: 3 markers, the last counts: 3,7. All: 1,1 10,5 3,7");
                     // 0x30 and the markers have no definition in the fixture's object codes.
                     EXPECT_EQ(s->text(2, 0, 47), "Codes no code file defines: obj: 0x14 0x16 0x30 ");
                     EXPECT_EQ(s->text(4, 1, 18), "Map codes: 64 used");
                     EXPECT_EQ(page.glyph_at(1, 5), map_glyph(0x01));
                     EXPECT_EQ(page.attr_at(1, 5), map_attr(0x01));
                     EXPECT_EQ(s->text(5, 3, 29), "0x01 Floor_01            64");
                     EXPECT_EQ(s->text(22, 3, 29), "0x12 Floor_12            64");
                     EXPECT_EQ(s->text(23, 3, 33), "and 46 more codes in 2944 cells");
                     EXPECT_EQ(s->text(4, 41, 60), "Object codes: 4 used");
                     EXPECT_EQ(s->text(5, 43, 69), "0x00 Nothing           4092");
                     EXPECT_EQ(page.glyph_at(41, 5), kEmptyObjGlyph);
                     EXPECT_EQ(s->text(6, 43, 69), "0x16 Undefined            2");
                     EXPECT_EQ(s->text(9, 41, 79), std::string(39, ' '));
                 }}};
    s->store.obj_plane[cell_index(0, 1, 1)] = 0x16;
    s->run({'i', ' ', kEsc});
}

}  // namespace
}  // namespace vellori::test
