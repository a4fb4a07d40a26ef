// Hiding the objects ('h'): the view shows the map plane alone, says so, and nothing else changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/overlays/overview.h"
#include "tests/editor/session.h"

namespace vellori::test {
namespace {

// The view shows map rows top to top + 23 of the level from the map plane alone.
void expect_map_plane_shown(const Session& s, int level, int top) {
    for (int r = 0; r < 24; ++r) {
        for (int x = 0; x < kLevelSide; ++x) {
            const CodeEntry& shown = s.codes.map_codes[s.store.map_plane[cell_index(level, x, top + r)]];
            ASSERT_EQ(s.screen.page.glyph_at(x, r), shown.glyph) << "x " << x << " screen row " << r;
            ASSERT_EQ(s.screen.page.attr_at(x, r), shown.attr) << "x " << x << " screen row " << r;
        }
    }
}

// The fixture's object 0x30 at (5, 5) of every level, with the cursor on it: the view starts at
// row 0.
std::unique_ptr<Session> on_the_object() {
    auto s = std::make_unique<Session>();
    s->start_level_one_at(5, 5);
    return s;
}

TEST(HideObjects, TheMapPlaneShowsAndThePanelNamesBothCodes) {
    auto s = on_the_object();
    s->store.obj_plane[cell_index(0, 20, 10)] = 0x13;
    s->hooks = {{1,
                 [&] {
                     expect_map_plane_shown(*s, 0, 0);
                     EXPECT_EQ(s->message(), "Objects hidden");
                     EXPECT_EQ(s->text(19, 74, 77), "0x06");  // the map code under the object
                     EXPECT_EQ(s->text(22, 74, 77), "0x30");  // and the object itself
                     EXPECT_EQ(s->screen.page.cursor_col, 5);
                     EXPECT_EQ(s->screen.page.cursor_row, 5);
                 }},
                {3, [&] { EXPECT_EQ(s->message(), "Objects hidden") << "while on, after any key"; }},
                {4,
                 [&] {
                     expect_view_shows(*s, 0, 0);
                     EXPECT_EQ(s->message(), "Objects shown");
                 }},
                {6, [&] { EXPECT_EQ(s->message(), ""); }}};
    auto fresh = std::make_unique<Session>();
    s->run(script({'h', kRight, 'h', kLeft}));
    EXPECT_TRUE(s->store.map_plane == fresh->store.map_plane);
    EXPECT_FALSE(s->state.map_altered);
    EXPECT_EQ(s->store.obj_plane[cell_index(0, 20, 10)], 0x13);
}

// A message of a command takes the place for one key; drawing and a block say so first, as they
// change what keys do; the hidden objects stay hidden over them and into other levels.
TEST(HideObjects, LastsAcrossCommandsAndLevels) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        const char* message;
        int level;
        bool plain_view = true;  // false: a block is highlighted on it
    };
    const Case cases[] = {
        {"a command's message", script({'h', 'u'}), "Nothing to undo", 0},
        {"then its own again", script({'h', 'u', kDown}), "Objects hidden", 0},
        {"drawing says so first", script({'E', 'h', 'd', kRight}), "Draw", 0},
        {"and the block", script({'h', 'b', kRight}), "Block 2x1", 0, false},
        {"after the block", script({'h', 'b', kRight, 'b'}), "Objects hidden", 0},
        {"on another level", script({'h', fkey(2)}), "Objects hidden", 1},
        {"after a clear", script({'E', 'h', 'c'}), "Objects hidden", 0},
        {"over the help", script({'h', '?', 'x'}), "Objects hidden", 0},
        {"h keeps drawing on", script({'E', 'd', 'h', kRight}), "Draw", 0},
    };
    for (const Case& c : cases) {
        auto s = on_the_object();
        s->store.obj_plane[cell_index(1, 3, 3)] = kFixtureObj;  // level 2's view starts at row 0
        s->run(c.keys);
        EXPECT_EQ(s->message(), c.message) << c.what;
        if (c.plain_view) expect_map_plane_shown(*s, c.level, s->view.view_top);
        EXPECT_EQ(s->returned.back(), -1) << c.what;
    }
}

// Every other key means what it means with the objects shown: get and place work on the object
// plane in mode Obj, and what they write is in the store, only not in the view.
TEST(HideObjects, OtherKeysKeepTheirMeaning) {
    auto s = on_the_object();
    s->run(script({'h', 'E', 'G', kRight, ' ', 'b', kRight, 'f'}));
    EXPECT_EQ(s->state.cur_obj_code, kFixtureObj);
    EXPECT_EQ(s->store.obj_plane[cell_index(0, 6, 5)], kFixtureObj);
    EXPECT_EQ(s->store.obj_plane[cell_index(0, 7, 5)], kFixtureObj);
    EXPECT_EQ(s->message(), "Fill: 1 cell");
    expect_map_plane_shown(*s, 0, 0);

    s->run(script({'h'}));  // the session goes on: shown again, the objects placed are there
    expect_view_shows(*s, 0, 0);
    EXPECT_EQ(s->screen.page.glyph_at(7, 5), s->codes.obj_codes[kFixtureObj].glyph);
}

// Undo, redo and the overview compose cells as the view does.
TEST(HideObjects, UndoAndTheOverviewShowTheMapPlane) {
    auto s = on_the_object();
    s->run(script({'E', ' ', kRight, ' ', 'h', 'u', 'U', kLeft}));
    EXPECT_EQ(s->store.obj_plane[cell_index(0, 6, 5)], 0);  // Obj mode's code 0 placed
    expect_map_plane_shown(*s, 0, 0);

    auto o = on_the_object();
    o->codes.obj_codes[kFixtureObj].glyph = 0xDB;  // a solid object would show its green
    o->hooks = {{2, [&] {
                     // (5, 5) is the lower cell of screen row 2; the cursor on (5, 5) marks it, so
                     // look at the object placed at (6, 5) instead.
                     const std::uint8_t attr = o->screen.page.attr_at(6, 2);
                     EXPECT_EQ(o->screen.page.glyph_at(6, 2), kUpperHalf);
                     EXPECT_EQ(attr >> 4, map_attr(fixture_map_code(0, 6, 5)) >> 4) << "the map code's colour";
                 }}};
    o->store.obj_plane[cell_index(0, 6, 5)] = kFixtureObj;
    o->run(script({'h', 'v', kEsc}));
}

}  // namespace
}  // namespace vellori::test
