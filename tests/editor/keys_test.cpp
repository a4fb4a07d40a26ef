// The editing loop's commands: moving, the view following the cursor, get, place, clear and
// the level keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

TEST(EditorKeys, CursorMovesStayOnTheLevel) {
    struct Case {
        int x, y;
        std::vector<int> keys;
        int want_x, want_y;
    };
    const Case cases[] = {
        {0, 0, script({kLeft, '4', kUp, '8'}), 0, 0},
        {63, 63, script({kRight, '6', kDown, '2'}), 63, 63},
        {30, 30, script({kLeft, '4', kUp, '8'}), 28, 28},
        {30, 30, script({kRight, '6', kDown, '2'}), 32, 32},
        {30, 30, script({kHome}), 0, 30},
        {30, 30, script({'7'}), 0, 30},
        {30, 30, script({kEnd}), 63, 30},
        {30, 30, script({'1'}), 63, 30},
        {5, 9, script({kPgUp}), 5, 0},
        {5, 10, script({'9'}), 5, 0},
        {5, 25, script({kPgUp}), 5, 15},
        {5, 53, script({kPgDn}), 5, 63},
        {5, 54, script({'3'}), 5, 63},
        {5, 40, script({kPgDn}), 5, 50},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->start_level_one_at(c.x, c.y);
        s->run(c.keys);
        EXPECT_EQ(s->view.cursor_x, c.want_x) << "from " << c.x << "," << c.y;
        EXPECT_EQ(s->view.cursor_y, c.want_y) << "from " << c.x << "," << c.y;
        EXPECT_EQ(s->screen.page.cursor_col, c.want_x);
        EXPECT_EQ(s->screen.page.cursor_row, c.want_y - s->view.view_top);
    }
}

// Keys without a command change nothing, in every mode: not the state, not the level, not a
// cell of the screen.
TEST(EditorKeys, KeysWithoutACommandDoNothing) {
    const std::vector<int> inert = script({'C', '0', '5', 'q', '\r', Key::scan(69), Key::scan(70), Key::scan(74),
                                           Key::scan(76), Key::scan(78), Key::scan(58), Key::scan(69 + 20)});
    for (const std::vector<int>& mode : {script({}), script({'E'}), script({'E', 'E'})}) {
        auto reference = std::make_unique<Session>();
        reference->run(mode);
        std::vector<int> keys = mode;
        keys.insert(keys.end(), inert.begin(), inert.end());
        auto s = std::make_unique<Session>();
        s->run(keys);
        EXPECT_EQ(s->screen.page.cells, reference->screen.page.cells)
            << "mode " << static_cast<int>(s->state.edit_mode);
        EXPECT_EQ(s->store.map_plane, reference->store.map_plane);
        EXPECT_EQ(s->store.obj_plane, reference->store.obj_plane);
        EXPECT_EQ(s->state.edit_mode, reference->state.edit_mode);
        EXPECT_EQ(s->state.cur_map_code, reference->state.cur_map_code);
        EXPECT_EQ(s->state.cur_obj_code, reference->state.cur_obj_code);
        EXPECT_FALSE(s->state.map_altered);
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    }
}

// In mode Off the code keys, get and place change nothing and do not touch the status line (a
// mark put on it before them stays).
TEST(EditorKeys, CodeKeysGetAndPlaceDoNothingInModeOff) {
    auto s = std::make_unique<Session>();
    s->hooks.emplace_back(0, [&] { s->screen.page.cells[TextPage::offset(30, 24)] = 'X'; });
    s->run(script({',', '.', '<', '>', 'G', 'g', ' '}));
    EXPECT_EQ(s->screen.page.glyph_at(30, 24), 'X');
    EXPECT_EQ(s->state.cur_map_code, 0x6C);
    EXPECT_EQ(s->state.cur_obj_code, 0x00);
    EXPECT_FALSE(s->state.map_altered);
    EXPECT_EQ(s->store.map_plane[cell_index(0, 10, 30)], fixture_map_code(0, 10, 30));
}

// The view follows the cursor in steps of 5 rows, kept within 0 to 40, by one-line scrolls that
// draw only the rows they uncover. A mark in column 64 (which the view never draws) shows how
// far the window's content was moved.
TEST(EditorKeys, ViewScrollsInStepsOfFive) {
    struct Case {
        const char* what;
        int start_y;
        std::vector<int> before;  // keys before the mark is set
        std::vector<int> keys;
        int want_top;
        int mark_row;  // the row the mark is set on
        int want_mark_row;
    };
    const Case cases[] = {
        {"entry on row 0", 0, {}, {}, 0, 0, 0},
        {"entry on row 5", 5, {}, {}, 0, 0, 0},
        {"entry on row 30", 30, {}, {}, 20, 0, 0},
        {"entry on row 50", 50, {}, {}, 40, 0, 0},
        {"entry on row 60", 60, {}, {}, 40, 0, 0},
        {"up from row 20 to 19: five scrolls down", 30, script({kPgUp}), script({kUp}), 15, 0, 5},
        {"down from row 23 to 24: five scrolls up", 0, script({kPgDn, kPgDn, kDown, kDown, kDown}), script({kDown}), 5,
         23, 18},
        {"up from row 3 to 2 stops at 0", 13, script({kPgUp}), script({kUp}), 0, 0, 3},
        {"down from row 58 to 63 stops at 40", 48, script({kPgDn}), script({kDown, kDown, kDown, kDown, kDown}), 40, 23,
         21},
        {"PgDn past the bottom: two steps", 30, script({kPgDn}), script({kPgDn}), 30, 15, 5},
        {"moves inside the rows shown scroll nothing",
         30,
         {},
         script({kPgUp, kPgDn, kPgDn, kDown, kDown, kDown, kUp, kHome, kEnd}),
         20,
         7,
         7},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->start_level_one_at(10, c.start_y);
        std::vector<int> keys = c.before;
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        s->hooks.emplace_back(c.before.size(),
                              [&s, row = c.mark_row] { s->screen.page.cells[TextPage::offset(64, row)] = 'M'; });
        s->run(keys);
        EXPECT_EQ(s->view.view_top, c.want_top) << c.what;
        EXPECT_EQ(s->view.drawn_top, c.want_top) << c.what;
        EXPECT_EQ(s->screen.page.cursor_row, s->view.cursor_y - c.want_top) << c.what;
        expect_view_shows(*s, 0, c.want_top);
        for (int row = 0; row < 24; ++row) {
            EXPECT_EQ(s->screen.page.glyph_at(64, row), row == c.want_mark_row ? 'M' : ' ') << c.what << " row " << row;
            EXPECT_EQ(s->screen.page.attr_at(64, row), 0x0F);
        }
    }
}

// The rows a scroll uncovers are drawn one after each scroll: after moving up by five rows the
// top rows show map rows 15 to 19 from the top down (drawn 19, 18, 17, 16, 15), which only
// that order gives with the window moving down between the draws.
TEST(EditorKeys, UncoveredRowsAreDrawnInOrder) {
    auto s = std::make_unique<Session>();
    s->run(script({kPgUp, kUp}));
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(s->screen.page.glyph_at(0, r), map_glyph(fixture_map_code(0, 0, 15 + r))) << r;
    }
}

struct PlaceCase {
    const char* what;
    std::vector<int> keys;
    int level, x, y;  // the cell looked at
    std::uint8_t want_map, want_obj;
    std::uint8_t want_glyph, want_attr;
    bool want_altered;
};

TEST(EditorKeys, PlaceWritesTheModesPlaneAndDrawsTheCell) {
    const std::uint8_t start_map = fixture_map_code(0, 10, 30);
    const PlaceCase cases[] = {
        {"Map mode", script({'E', 'E', ' '}), 0, 10, 30, 0x6C, 0x00, 0x2E, 0xAF, true},
        {"Map mode, the code it held", script({'E', 'E', 'g', ' '}), 0, 10, 30, start_map, 0x00, map_glyph(start_map),
         map_attr(start_map), true},
        {"Obj mode, an object hides the map code", script({'E', '.', ' '}), 0, 10, 30, start_map, 0x01, 0xA8, 0x0A,
         true},
        {"Obj mode, object 0 lets the map code show",
         script({fkey(2), kRight, kRight, kRight, kRight, kRight, kDown, kDown, kDown, kDown, kDown, 'E', ' '}), 1, 5,
         5, fixture_map_code(1, 5, 5), 0x00, map_glyph(fixture_map_code(1, 5, 5)), map_attr(fixture_map_code(1, 5, 5)),
         true},
        {"Mode Off places nothing", script({' '}), 0, 10, 30, start_map, 0x00, map_glyph(start_map),
         map_attr(start_map), false},
    };
    for (const PlaceCase& c : cases) {
        auto s = std::make_unique<Session>();
        s->run(c.keys);
        EXPECT_EQ(s->store.map_plane[cell_index(c.level, c.x, c.y)], c.want_map) << c.what;
        EXPECT_EQ(s->store.obj_plane[cell_index(c.level, c.x, c.y)], c.want_obj) << c.what;
        const int screen_row = c.y - s->view.view_top;
        EXPECT_EQ(s->screen.page.glyph_at(c.x, screen_row), c.want_glyph) << c.what;
        EXPECT_EQ(s->screen.page.attr_at(c.x, screen_row), c.want_attr) << c.what;
        EXPECT_EQ(s->state.map_altered, c.want_altered) << c.what;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", c.want_map);
        EXPECT_EQ(s->text(19, 74, 77), hex) << c.what;
    }
}

TEST(EditorKeys, GetTakesTheModesCodeFromTheCell) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::uint8_t want_map, want_obj;
    };
    const Case cases[] = {
        {"Map mode", script({'E', 'E', 'g'}), fixture_map_code(0, 10, 30), 0x00},
        {"Obj mode",
         script({fkey(2), kRight, kRight, kRight, kRight, kRight, kDown, kDown, kDown, kDown, kDown, 'E', 'G'}), 0x6C,
         kFixtureObj},
        {"mode Off", script({'g', 'G'}), 0x6C, 0x00},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->run(c.keys);
        EXPECT_EQ(s->state.cur_map_code, c.want_map) << c.what;
        EXPECT_EQ(s->state.cur_obj_code, c.want_obj) << c.what;
        EXPECT_FALSE(s->state.map_altered) << c.what;
    }
}

// 'c' fills the level with both current codes in any mode, and the level is entered again.
TEST(EditorKeys, ClearFillsTheLevelAndEntersItAgain) {
    auto s = std::make_unique<Session>();
    s->run(script({kRight, kDown, 'c'}));
    EXPECT_EQ(s->returned, (std::vector<std::int16_t>{0, -1}));
    for (int cell = 0; cell < kLevelCells; ++cell) {
        ASSERT_EQ(s->store.map_plane[cell], 0x6C);
        ASSERT_EQ(s->store.obj_plane[cell], 0x00);
    }
    EXPECT_EQ(s->store.map_plane[cell_index(1, 0, 0)], fixture_map_code(1, 0, 0)) << "other levels stay";
    EXPECT_TRUE(s->state.map_altered);
    EXPECT_EQ(s->view.cursor_x, 10);
    EXPECT_EQ(s->view.cursor_y, 30);
    expect_view_shows(*s, 0, 20);
    EXPECT_EQ(s->screen.page.glyph_at(0, 0), 0x2E);

    s = std::make_unique<Session>();
    s->run(script({'E', '.', 'E', '.', 'c'}));
    EXPECT_EQ(s->store.obj_plane[cell_index(0, 63, 63)], 0x01);
    EXPECT_EQ(s->store.map_plane[cell_index(0, 63, 63)], 0x6D);
    EXPECT_EQ(s->state.edit_mode, EditMode::Map) << "the mode is kept across the entry";
}

// F1 to F10 switch at once, asking nothing, keeping the mode, the codes and map_altered; the
// key of the level being edited enters it again at its start.
TEST(EditorKeys, LevelKeysSwitchAtOnce) {
    auto s = std::make_unique<Session>();
    s->run(script({'E', 'E', ' ', fkey(3)}));
    EXPECT_EQ(s->returned, (std::vector<std::int16_t>{2, -1}));
    EXPECT_EQ(FakeSave::calls, 0);
    EXPECT_TRUE(s->state.map_altered);
    EXPECT_EQ(s->state.edit_mode, EditMode::Map);
    EXPECT_EQ(s->text(0, 65, 74), "Level : 3 ");
    EXPECT_EQ(s->view.cursor_x, 63);
    EXPECT_EQ(s->view.cursor_y, 60);
    EXPECT_EQ(s->view.view_top, 40);
    EXPECT_EQ(s->screen.page.cursor_col, 63);
    EXPECT_EQ(s->screen.page.cursor_row, 20);
    expect_view_shows(*s, 2, 40);

    s = std::make_unique<Session>();
    s->run(script({'E', 'E', ' ', kUp, kPgUp, kPgUp, kF1}));
    EXPECT_EQ(s->returned, (std::vector<std::int16_t>{0, -1}));
    EXPECT_EQ(s->view.cursor_y, 30);
    EXPECT_EQ(s->view.view_top, 20);
    EXPECT_EQ(s->store.map_plane[cell_index(0, 10, 30)], 0x6C) << "the level keeps its contents";
    expect_view_shows(*s, 0, 20);
}

}  // namespace
}  // namespace vellori::test
