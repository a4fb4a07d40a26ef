// The level overlay ('l'): what it shows, its keys at the list's ends, copies and swaps of whole
// levels with the cells, titles and steps they leave, and their undo and redo from each level.
#include "editor/overlays/levels.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/editor/recorder.h"
#include "tests/editor/session.h"

namespace vellori::test {
namespace {

const Key kDelete = Key::scan(ScanCode::Delete);

// The fixture with a start marker at (7, 7) of level index 0, so that its object plane differs
// from every other level's in one more cell.
void marker_on_level_one(LevelStore& store) { store.obj_plane[cell_index(0, 7, 7)] = 0x13; }

// Each level index holds, in both planes and its title, what fixture level from[level] holds.
using Holds = std::array<int, kLevels>;
constexpr Holds kAsLoaded = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
Holds with(Holds holds, std::initializer_list<std::pair<int, int>> changes) {
    for (const auto& [level, from] : changes) holds[static_cast<std::size_t>(level)] = from;
    return holds;
}

void expect_levels(const Session& s, const Holds& holds, const std::string& what) {
    auto fresh = std::make_unique<Session>();
    marker_on_level_one(fresh->store);
    for (int level = 0; level < kLevels; ++level) {
        const int from = holds[static_cast<std::size_t>(level)];
        for (int cell = 0; cell < kLevelCells; ++cell) {
            const auto at = static_cast<std::size_t>(level * kLevelCells + cell);
            const auto was = static_cast<std::size_t>(from * kLevelCells + cell);
            ASSERT_EQ(s.store.map_plane[at], fresh->store.map_plane[was]) << what << ": level index " << level;
            ASSERT_EQ(s.store.obj_plane[at], fresh->store.obj_plane[was]) << what << ": level index " << level;
        }
        EXPECT_EQ(s.store.level_headers[level].title, fresh->store.level_headers[from].title)
            << what << ": title of level index " << level;
    }
}

struct LevelCase {
    const char* what;
    std::vector<int> keys;
    Holds holds;
    std::vector<std::int16_t> returned;  // every level edit_level left for, then -1
    const char* message;
    bool altered;
};

void run_level_cases(const std::vector<LevelCase>& cases) {
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<Session>();
        marker_on_level_one(s->store);
        s->run(c.keys);
        EXPECT_EQ(s->keys_read, c.keys.size());
        expect_levels(*s, c.holds, c.what);
        EXPECT_EQ(s->returned, c.returned);
        EXPECT_EQ(s->message(), c.message);
        EXPECT_EQ(s->state.map_altered, c.altered);
        const std::int16_t level = c.returned.size() > 1 ? c.returned[c.returned.size() - 2] : 0;
        expect_view_shows(*s, level, s->view.view_top);
    }
}

// Level index 0 ("First level") differs from index 2 ("") in every map cell, the marker and the
// title: 4096 + 1 + 1 changes; from index 1 in the same, twice over for a swap.
TEST(LevelOverlay, CopiesTheLevelOverTheChosenOne) {
    const Holds copied = with(kAsLoaded, {{2, 0}});
    run_level_cases({
        {"over level 3", script({'l', '3', 'c'}), copied, {2, -1}, "Level 1 copied here", true},
        {"undone there", script({'l', '3', 'c', 'u'}), kAsLoaded, {2, -1}, "Undo: copy, 4097 cells", false},
        {"and redone", script({'l', '3', 'c', 'u', 'U'}), copied, {2, -1}, "Redo: copy, 4097 cells", true},
        {"not in the source's history", script({'l', '3', 'c', kF1, 'u'}), copied, {2, 0, -1}, "Nothing to undo", true},
        {"undone after the source changed",
         script({'l', '3', 'c', kF1, 'E', 'E', kUp, ' ', fkey(3), 'u', kF1, 'u'}),
         kAsLoaded,
         {2, 0, 2, 0, -1},
         "Undo: place, 1 cell",
         false},
        {"chosen with Down", script({'l', kDown, kDown, 'c'}), copied, {2, -1}, "Level 1 copied here", true},
        {"over level 10, with End",
         script({'l', kEnd, 'c'}),
         with(kAsLoaded, {{9, 0}}),
         {9, -1},
         "Level 1 copied here",
         true},
        {"over level 10, with 0",
         script({'l', '0', 'c'}),
         with(kAsLoaded, {{9, 0}}),
         {9, -1},
         "Level 1 copied here",
         true},
        {"from level 10 over level 1, with Home",
         script({fkey(10), 'l', kHome, 'c'}),
         with(kAsLoaded, {{0, 9}}),
         {9, 0, -1},
         "Level 10 copied here",
         true},
        {"Up stops at level 1",
         script({'l', kUp, kPgUp, kDown, 'c'}),
         with(kAsLoaded, {{1, 0}}),
         {1, -1},
         "Level 1 copied here",
         true},
        {"Down stops at level 10",
         script({fkey(10), 'l', kDown, kPgDn, kUp, 'c'}),
         with(kAsLoaded, {{8, 9}}),
         {9, 8, -1},
         "Level 10 copied here",
         true},
        {"onto itself: the overlay stays", script({'l', 'c', kEsc}), kAsLoaded, {-1}, "", false},
        {"copied twice",
         script({'l', '3', 'c', kF1, 'l', '4', 'c'}),
         with(copied, {{3, 0}}),
         {2, 0, 3, -1},
         "Level 1 copied here",
         true},
    });
}

TEST(LevelOverlay, SwapsTheLevelWithTheChosenOne) {
    const Holds swapped = with(kAsLoaded, {{0, 1}, {1, 0}});
    run_level_cases({
        {"with level 2", script({'l', '2', 's'}), swapped, {1, -1}, "Swapped with level 1", true},
        {"undone from the level gone to",
         script({'l', '2', 's', 'u'}),
         kAsLoaded,
         {1, -1},
         "Undo: swap, 8194 cells",
         false},
        {"undone from the other level",
         script({'l', '2', 's', kF1, 'u'}),
         kAsLoaded,
         {1, 0, -1},
         "Undo: swap, 8194 cells",
         false},
        {"redone from the other level",
         script({'l', '2', 's', 'u', kF1, 'U'}),
         swapped,
         {1, 0, -1},
         "Redo: swap, 8194 cells",
         true},
        {"swapped back", script({'l', '2', 's', 'l', '1', 's'}), kAsLoaded, {1, 0, -1}, "Swapped with level 2", true},
        {"with level 10, at the list's end",
         script({'l', kEnd, 's'}),
         with(kAsLoaded, {{0, 9}, {9, 0}}),
         {9, -1},
         "Swapped with level 1",
         true},
        {"level 10 with level 9",
         script({fkey(10), 'l', kUp, 's'}),
         with(kAsLoaded, {{8, 9}, {9, 8}}),
         {9, 8, -1},
         "Swapped with level 10",
         true},
        {"onto itself: the overlay stays", script({'l', 's', kEsc}), kAsLoaded, {-1}, "", false},
        // Level 2 made a copy of level 1 with a title of its own, so that the swap changes the
        // titles alone; level 1 has an undone replace, which the swap drops.
        {"titles alone, over an undone step, undone from both",
         join({script({'l', '2', 'c'}), script({'t', 'x', kBackspace, 'q', kEnter}), script({kF1, 'E', '.', 'R', 'u'}),
               script({fkey(2), 'l', '1', 's'}), script({'u', fkey(2), 'u', 'u'})}),
         kAsLoaded,
         {1, 0, 1, 0, 1, -1},
         "Undo: copy, 4097 cells",
         false},
    });
}

// A swap waits for the other level's later steps to be undone, and says where.
TEST(LevelOverlay, UndoOfASwapWaitsForTheOtherLevel) {
    auto s = std::make_unique<Session>();
    marker_on_level_one(s->store);
    // Swapped, then a place on level 2 (index 1): undo on level 1 waits for it.
    s->run(join({script({'l', '2', 's', 'E', 'E', ' ', kF1, 'u'})}));
    EXPECT_EQ(s->message(), "Undo on level 2 first");
    EXPECT_EQ(s->store.level_headers[0].title,
              (Title{'S', 'i', 'x', 't', 'e', 'e', 'n', '_', 'b', 'y', 't', 'e', '_', 't', 't', 'l'}));
    s->run(script({fkey(2), 'u', kF1, 'u'}));  // the session goes on: the place, then the swap
    EXPECT_EQ(s->message(), "Undo: swap, 8194 cells");
    expect_levels(*s, kAsLoaded, "all undone");
    EXPECT_FALSE(s->state.map_altered);
}

// Each is one step of the store, of its own kind, on the level written (a copy) or the level it
// was made on (a swap, which changes both), as every observer (the journal too) sees it.
TEST(LevelOverlay, OneStepEach) {
    struct StepCase {
        const char* what;
        std::vector<int> keys;
        StepKind kind;
        std::int16_t level;
        int cells, titles;
    };
    const StepCase cases[] = {
        {"copy", script({'l', '3', 'c'}), StepKind::CopyLevel, 2, 4097, 1},
        {"swap", script({'l', '2', 's'}), StepKind::SwapLevels, 0, 8194, 2},
    };
    for (const StepCase& c : cases) {
        auto s = std::make_unique<Session>();
        marker_on_level_one(s->store);
        StepRecorder recorder;
        s->store.observers.add(&recorder);
        s->run(c.keys);
        ASSERT_EQ(recorder.steps.size(), 1u) << c.what;
        const RecordedStep& step = recorder.steps[0];
        EXPECT_EQ(step.kind, c.kind) << c.what;
        EXPECT_EQ(step.level, c.level) << c.what;
        EXPECT_EQ(step.cells, c.cells) << c.what;
        EXPECT_EQ(step.titles, c.titles) << c.what;
        EXPECT_TRUE(step.ended) << c.what;
    }
}

// The copy and the swap go to the chosen level with the cursor and the view where they were;
// Enter goes there as its F key does, at its start.
TEST(LevelOverlay, TheViewFollowsToTheChosenLevel) {
    struct ViewCase {
        const char* what;
        std::vector<int> keys;
        std::int16_t level;
        int x, y, top;
    };
    const ViewCase cases[] = {
        {"copy", script({kRight, kPgDn, 'l', '3', 'c'}), 2, 11, 40, 20},
        {"swap", script({kLeft, kPgUp, kPgUp, kPgUp, 'l', '5', 's'}), 4, 9, 0, 0},
        {"Enter", script({kRight, 'l', '3', kEnter}), 2, 63, 60, 40},
        {"Enter on the level itself closes it", script({kRight, 'l', kEnter}), 0, 11, 30, 20},
    };
    for (const ViewCase& c : cases) {
        auto s = std::make_unique<Session>();
        s->run(c.keys);
        EXPECT_EQ(s->returned.size() > 1 ? s->returned[s->returned.size() - 2] : 0, c.level) << c.what;
        EXPECT_EQ(s->view.cursor_x, c.x) << c.what;
        EXPECT_EQ(s->view.cursor_y, c.y) << c.what;
        EXPECT_EQ(s->view.view_top, c.top) << c.what;
        EXPECT_EQ(s->screen.page.cursor_col, c.x) << c.what;
        EXPECT_EQ(s->screen.page.cursor_row, c.y - c.top) << c.what;
        expect_view_shows(*s, c.level, c.top);
    }
}

// The list: each level's number and title, the level being edited marked, the chosen line in
// black on grey with the terminal's cursor on its number; a copy onto the level itself is
// refused in the overlay's own words.
TEST(LevelOverlay, ShowsTheLevelsAndTheChoice) {
    auto s = std::make_unique<Session>();
    const auto line = [&](int level) { return s->text(kLevelsFirstRow + level, kLevelsLeft + 1, kLevelsRight - 1); };
    const auto padded = [](std::string text) {
        text.resize(kLevelsRight - kLevelsLeft - 1, ' ');
        return text;
    };
    s->hooks = {{3,
                 [&] {
                     EXPECT_EQ(s->text(kLevelsTop, kLevelsLeft, kLevelsLeft + 12), "\xC9\xCD Levels \xCD\xCD\xCD");
                     EXPECT_EQ(line(0), padded("  1  First level       editing"));
                     EXPECT_EQ(line(1), padded("  2  Sixteen_byte_ttl"));
                     EXPECT_EQ(line(2), padded("  3"));
                     EXPECT_EQ(line(9), padded(" 10  The last one"));
                     EXPECT_TRUE(s->attrs_are(kLevelsFirstRow, kLevelsLeft + 1, kLevelsRight - 1, 0x70));
                     EXPECT_TRUE(s->attrs_are(kLevelsFirstRow + 1, kLevelsLeft + 1, kLevelsRight - 1, 0x1F));
                     EXPECT_EQ(s->text(kLevelsFirstRow + 11, kLevelsLeft + 1, kLevelsRight - 1),
                               padded("  c  copy level 1 over the chosen one"));
                     EXPECT_EQ(s->screen.page.cursor_col, kLevelsLeft + 3);
                     EXPECT_EQ(s->screen.page.cursor_row, kLevelsFirstRow);
                 }},
                {5,
                 [&] {  // Down: level 2 chosen
                     EXPECT_TRUE(s->attrs_are(kLevelsFirstRow, kLevelsLeft + 1, kLevelsRight - 1, 0x1F));
                     EXPECT_TRUE(s->attrs_are(kLevelsFirstRow + 1, kLevelsLeft + 1, kLevelsRight - 1, 0x70));
                     EXPECT_EQ(s->screen.page.cursor_row, kLevelsFirstRow + 1);
                 }},
                {7,
                 [&] {  // '1', then 'c' onto the level itself
                     EXPECT_EQ(s->text(kLevelsFirstRow + 10, kLevelsLeft + 1, kLevelsRight - 1),
                               padded("  Choose another level first"));
                 }},
                {8, [&] {  // a key without a meaning here: the note goes, nothing else happens
                     EXPECT_EQ(s->text(kLevelsFirstRow + 10, kLevelsLeft + 1, kLevelsRight - 1), padded(""));
                     EXPECT_TRUE(s->attrs_are(kLevelsFirstRow, kLevelsLeft + 1, kLevelsRight - 1, 0x70));
                 }}};
    s->run(join({script({kDown, 'l', kDown, '1', 'c', 'x', kDelete, kEsc})}));
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    EXPECT_FALSE(s->state.map_altered);
}

// Drawing and a marked block stay over a look at the overlay; a copy ends them, as entering a
// level does.
TEST(LevelOverlay, DrawingAndBlocksAcrossIt) {
    auto s = std::make_unique<Session>();
    s->run(script({'E', 'E', 'd', 'l', kEsc, kRight}));
    EXPECT_EQ(s->message(), "Draw");
    EXPECT_EQ(s->store.map_plane[cell_index(0, 11, 30)], 0x6C);

    s = std::make_unique<Session>();
    s->run(script({'E', 'E', 'b', kRight, 'l', 'l', kDown}));
    EXPECT_EQ(s->message(), "Block 2x2");

    s = std::make_unique<Session>();
    s->run(script({'E', 'E', 'd', 'l', '2', 'c', kRight}));
    EXPECT_EQ(s->message(), "");
    EXPECT_FALSE(s->state.tools.drawing);
    EXPECT_EQ(s->store.map_plane[cell_index(1, 11, 30)], fixture_map_code(0, 11, 30)) << "the copy, not drawn";
}

TEST(LevelOverlay, EndOfInputLeavesAtOnce) {
    auto s = std::make_unique<Session>();
    marker_on_level_one(s->store);
    s->run(script({'l', kDown}));
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    expect_levels(*s, kAsLoaded, "nothing done");
}

}  // namespace
}  // namespace vellori::test
