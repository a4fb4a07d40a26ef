// The overview ('v') and information ('i') overlays in whole sessions: what they show, how the
// overview moves the cursor, and the page given back exactly as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/overlays/overview.h"
#include "tests/editor/session.h"
#include "tests/mapset/support.h"
#include "tools/demoset/demo_levels.h"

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

// Reads a code file into a table, as the editor's start-up does.
void read_code_file(CodeTable& table, const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << path;
    CodeFileReader reader(table);
    reader.feed(bytes);
    reader.finish();
}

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
                                           Opened{"InfoExtendedKey", script({'i', kF1})},
                                           Opened{"InfoArrowWhenItFits", script({'i', kDown})},
                                           Opened{"LevelsEsc", {'l', kEsc}}, Opened{"LevelsL", {'l', 'l'}},
                                           Opened{"LevelsChosenThenEsc", script({'l', kDown, '7', kEnd, kEsc})},
                                           Opened{"LevelsRefusedThenEsc", {'l', 'c', 's', kEsc}}),
                         CaseName{});

TEST(Overview, NoMoreKeysEndsTheEditor) {
    auto s = std::make_unique<Session>();
    s->run({'v'});
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
}

// The cursor on (10, 2) shows rows 0 to 49: screen row r holds level rows 2r and 2r + 1. Level
// 1's map code on row y is y + 1, drawn in attribute 3 * (y + 1). Rows 0 to 4 are drawn here in
// blocks, shown in the glyph's colour; the later rows are letters, shown in their background
// (black up to row 4, blue from row 5).
TEST(Overview, HalfBlockColoursOfAKnownLevel) {
    auto s = std::make_unique<Session>();
    s->start_level_one_at(10, 2);
    const std::uint8_t blocks[] = {0xDB, 0xDB, 0xB1, 0xB2, 0xDC};
    for (std::uint8_t code = 1; code <= 5; ++code) s->codes.map_codes[code].glyph = blocks[code - 1];
    CodeEntry& blank = s->codes.map_codes[0x50];
    blank.glyph = ' ';
    blank.attr = 0x0E;  // a blank shows only its black background
    s->store.map_plane[cell_index(0, 9, 0)] = 0x50;
    s->codes.obj_codes[kFixtureObj].glyph = 0xDB;  // light green, 0x0A
    s->store.obj_plane[cell_index(0, 8, 7)] = kFixtureObj;
    // A wall of blocks over a floor of dots, both light grey: the floor shows its black ground.
    CodeEntry& wall = s->codes.map_codes[0x51];
    wall.glyph = 0xDB;
    wall.attr = 0x07;
    CodeEntry& floor = s->codes.map_codes[0x52];
    floor.glyph = 0xFA;
    floor.attr = 0x07;
    s->store.map_plane[cell_index(0, 20, 0)] = 0x51;
    s->store.map_plane[cell_index(0, 20, 1)] = 0x52;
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
        {20, 0, kUpperHalf, 0x07},   // the grey wall over the black of the floor of dots
        {0, 12, kUpperHalf, 0x44},   // rows 24 and 25, letters: their red backgrounds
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

// Which glyph covers most of a cell: blocks and shades are their ink, everything else its ground.
TEST(Overview, CellColourIsWhatCoversMostOfTheCell) {
    struct Case {
        std::uint8_t glyph, attr, colour;
    };
    const Case cases[] = {
        {0xDB, 0x07, 7}, {0xB0, 0x05, 5}, {0xB1, 0x16, 6},  {0xB2, 0x04, 4},  {0xDF, 0x3E, 14},
        {0xFA, 0x07, 0}, {0xFA, 0x18, 1}, {0xF7, 0x1B, 1},  {0x20, 0x07, 0},  {0x00, 0x5F, 5},
        {0xCD, 0x0E, 0}, {0xBA, 0x2E, 2}, {0x41, 0xC3, 12}, {0x08, 0x0D, 13},
    };
    for (const Case& c : cases) EXPECT_EQ(cell_colour(c.glyph, c.attr), c.colour) << int(c.glyph) << " " << int(c.attr);
}

// The demo set as the overview shows it: on every level every wall code comes out in another
// colour than every floor code, on the three levels too whose walls and floors share their ink.
TEST(Overview, WallsAndFloorsOfEveryDemoLevelReadApart) {
    auto s = std::make_unique<Session>();
    for (int level = 0; level < kLevels; ++level) make_demo_level(s->store, level);
    set_default_codes(s->codes.map_codes, kMapDefaultGlyph, kMapDefaultAttr);
    set_default_codes(s->codes.obj_codes, kObjDefaultGlyph, kObjDefaultAttr);
    read_code_file(s->codes.map_codes, VELLORI_DEMO_CODES "/MAPCODE.cdt");
    read_code_file(s->codes.obj_codes, VELLORI_DEMO_CODES "/OBJCODE.cdt");
    const auto is_wall = [](std::uint8_t code) { return code >= 0x01 && code <= 0x05; };
    const auto is_floor = [](std::uint8_t code) { return code >= 0x6A && code <= 0x6E; };
    std::vector<int> sharing_ink;
    std::vector<int> keys;
    for (int level = 0; level < kLevels; ++level) {
        keys.push_back(0);
        keys.push_back(scan_value(function_key(level + 1)));
        const std::size_t shown_at = keys.size() + 1;
        keys.push_back('v');
        keys.push_back(kEsc);
        s->hooks.emplace_back(shown_at, [&s, &sharing_ink, is_wall, is_floor, level] {
            const TextPage& page = s->screen.page;
            const int top = overview_top(s->view.cursor_y - kOverviewRows / 2, s->view.cursor_y);
            std::array<int, kCodes> colour_of{};
            colour_of.fill(-1);
            for (int row = 0; row < kScreenRows; ++row) {
                for (int x = 0; x < kLevelSide; ++x) {
                    const std::uint8_t glyph = page.glyph_at(x, row);
                    const std::uint8_t attr = page.attr_at(x, row);
                    const int upper = glyph == kUpperHalf ? attr & 0x0F : attr >> 4;
                    const int lower = glyph == kUpperHalf ? attr >> 4 : attr & 0x0F;
                    for (const auto& [y, colour] :
                         {std::pair{top + 2 * row, upper}, std::pair{top + 2 * row + 1, lower}}) {
                        if (x == s->view.cursor_x && y == s->view.cursor_y) continue;
                        if (s->store.obj_plane[cell_index(level, x, y)] != 0) continue;
                        const std::uint8_t code = s->store.map_plane[cell_index(level, x, y)];
                        EXPECT_TRUE(colour_of[code] < 0 || colour_of[code] == colour) << "one colour a code";
                        colour_of[code] = colour;
                    }
                }
            }
            bool shared = false;
            for (int wall = 0; wall < kCodes; ++wall) {
                for (int floor = 0; floor < kCodes; ++floor) {
                    if (!is_wall(static_cast<std::uint8_t>(wall)) || !is_floor(static_cast<std::uint8_t>(floor)) ||
                        colour_of[wall] < 0 || colour_of[floor] < 0) {
                        continue;
                    }
                    EXPECT_NE(colour_of[wall], colour_of[floor])
                        << "level " << level + 1 << ": wall " << wall << " and floor " << floor;
                    shared =
                        shared || (s->codes.map_codes[wall].attr & 0x0F) == (s->codes.map_codes[floor].attr & 0x0F);
                }
            }
            if (shared) sharing_ink.push_back(level + 1);
        });
    }
    s->run(keys);
    EXPECT_EQ(sharing_ink, (std::vector<int>{1, 4, 10}));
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

// 63 undefined map codes and 7 undefined object codes: every one is named, in rows that wrap
// under the first code; the lists move down, and the page, taller than the screen, scrolls.
TEST(Info, ListsEveryUndefinedCodeInRowsThatScroll) {
    auto s = std::make_unique<Session>();
    for (int x = 0; x < 63; ++x) s->store.map_plane[cell_index(0, x, 40)] = static_cast<std::uint8_t>(0x41 + x);
    for (int x = 0; x < 6; ++x) s->store.obj_plane[cell_index(0, x, 41)] = static_cast<std::uint8_t>(0x40 + x);
    const std::string indent(27, ' ');
    PageCopy before;
    s->hooks = {{0, [&] { before = copy_of(s->screen.page); }},
                {1,
                 [&] {
                     EXPECT_EQ(s->text(2, 0, 79),
                               "Codes no code file defines: map: 0x41 0x42 0x43 0x44 0x45 0x46 0x47 "
                               "0x48 0x49   ");
                     EXPECT_EQ(s->text(3, 0, 79), indent + " 0x4a 0x4b 0x4c 0x4d 0x4e 0x4f 0x50 0x51 0x52 0x53   ");
                     EXPECT_EQ(s->text(8, 0, 79), indent + " 0x7c 0x7d 0x7e 0x7f obj: 0x30 0x40 0x41 0x42 0x43   ");
                     EXPECT_EQ(s->text(9, 0, 79), indent + " 0x44 0x45" + std::string(43, ' '));
                     EXPECT_EQ(s->text(10, 0, 79), std::string(80, ' '));
                     EXPECT_EQ(s->text(11, 1, 19), "Map codes: 127 used");
                     EXPECT_EQ(s->text(11, 41, 60), "Object codes: 8 used");
                     EXPECT_EQ(s->text(24, 0, 59), "Up, Down, PgUp, PgDn, Home, End scroll; any other key closes");
                 }},
                {3,
                 [&] {  // End: the last seven rows come up, the lists' last line on the screen's last
                     EXPECT_EQ(s->text(0, 0, 31), indent + " 0x72");
                     EXPECT_EQ(s->text(4, 1, 19), "Map codes: 127 used");
                     EXPECT_EQ(s->text(23, 3, 34), "and 109 more codes in 2944 cells");
                     EXPECT_EQ(s->text(24, 0, 13), "Up, Down, PgUp");
                 }},
                {5, [&] { EXPECT_EQ(s->text(5, 1, 19), "Map codes: 127 used"); }},  // Up: one row back
                {6, [&] { EXPECT_EQ(copy_of(s->screen.page), before); }}};
    s->run(script({'i', kEnd, kUp, 'x', kEsc}));
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
}

// Every code of both planes used and none defined: 513 names and codes in 52 rows (page rows 2
// to 53), the last of them reached with End, which shows the page from row 51.
TEST(Info, EveryCodeUndefinedFitsItsRows) {
    auto s = std::make_unique<Session>();
    for (CodeEntry& entry : s->codes.map_codes) entry.defined = false;
    for (CodeEntry& entry : s->codes.obj_codes) entry.defined = false;
    for (int cell = 0; cell < kLevelCells; ++cell) {
        s->store.map_plane[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(cell);
        s->store.obj_plane[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(cell);
    }
    s->hooks = {{3, [&] {
                     EXPECT_EQ(s->text(2, 0, 79), std::string(27, ' ') + " 0xfd 0xfe 0xff" + std::string(38, ' '));
                     EXPECT_EQ(s->text(3, 0, 79), std::string(80, ' '));
                     EXPECT_EQ(s->text(4, 1, 19), "Map codes: 256 used");
                     EXPECT_EQ(s->text(23, 3, 34), "and 238 more codes in 3808 cells");
                 }}};
    s->run(script({'i', kEnd, kEsc, kEsc}));
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
}

}  // namespace
}  // namespace vellori::test
