// Undo and redo through the run's history: every kind of step, chains across levels and saves,
// the altered flag, the cursor and the messages, and what happens when the buffers are full.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "mapset/store_edit.h"
#include "tests/editor/session.h"

namespace vellori::test {
namespace {

const std::vector<int> kMapMode = script({'E', 'E'});

std::uint8_t map_at(const Session& s, int level, int x, int y) { return s.store.map_plane[cell_index(level, x, y)]; }

void expect_same_cells(const Session& a, const Session& b, const std::string& what) {
    EXPECT_TRUE(a.store.map_plane == b.store.map_plane) << what << ": map plane";
    EXPECT_TRUE(a.store.obj_plane == b.store.obj_plane) << what << ": object plane";
}

// Each kind of step, taken back whole by one 'u' and replayed whole by one 'U'.
TEST(EditorUndo, EveryStepGoesBackAndComesAgain) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        const char* undo_message;
        int x, y;  // the cursor after the undo: the first changed cell in row order
    };
    const Case cases[] = {
        {"place", join({kMapMode, script({kRight, ' '})}), "Undo: place, 1 cell", 11, 30},
        {"draw stroke", join({kMapMode, script({'d', kLeft, kLeft, kDown})}), "Undo: draw, 4 cells", 8, 30},
        {"block fill", join({kMapMode, script({'b', kRight, kDown, 'f'})}), "Undo: fill, 4 cells", 10, 30},
        {"outline", join({kMapMode, script({'b', kRight, kRight, kUp, kUp, 'o'})}), "Undo: outline, 8 cells", 10, 28},
        {"flood fill", join({kMapMode, script({'f'})}), "Undo: fill, 64 cells", 0, 30},
        {"paste", join({kMapMode, script({'b', kRight, 'y', kDown, 'p'})}), "Undo: paste, 2 cells", 11, 31},
        {"paste both", join({script({'E', 'b', kDown, 'y', kUp, kUp, kUp, 'P'})}), "Undo: paste, 2 cells", 10, 28},
        {"replace", join({kMapMode, script({'R'})}), "Undo: replace, 64 cells", 0, 30},
        {"clear, both planes", script({'E', '.', 'c'}), "Undo: clear, 8192 cells", 0, 0},
        {"cut, both planes", script({'E', '.', 'b', kRight, kDown, 'x'}), "Undo: cut, 8 cells", 10, 30},
        {"replace in a block", join({kMapMode, script({'b', kRight, kDown, 'R'})}), "Undo: replace, 2 cells", 10, 31},
        {"paste both, objects kept", join({script({'E', 'b', kDown, 'y', kUp, kUp, kUp, 'P'})}), "Undo: paste, 2 cells",
         10, 28},
    };
    for (const Case& c : cases) {
        auto fresh = std::make_unique<Session>();
        auto done = std::make_unique<Session>();
        done->run(c.keys);
        auto undone = std::make_unique<Session>();
        undone->run(join({c.keys, script({'u'})}));
        expect_same_cells(*undone, *fresh, std::string(c.what) + " undone");
        EXPECT_EQ(undone->message(), c.undo_message) << c.what;
        EXPECT_EQ(undone->view.cursor_x, c.x) << c.what;
        EXPECT_EQ(undone->view.cursor_y, c.y) << c.what;
        EXPECT_FALSE(undone->state.map_altered) << c.what << ": back as loaded";
        expect_view_shows(*undone, 0, undone->view.view_top);

        auto redone = std::make_unique<Session>();
        redone->run(join({c.keys, script({'u', kCtrlR})}));
        expect_same_cells(*redone, *done, std::string(c.what) + " redone");
        EXPECT_EQ(redone->message(), "Redo" + std::string(c.undo_message).substr(4)) << c.what;
        EXPECT_TRUE(redone->state.map_altered) << c.what;
        expect_view_shows(*redone, 0, redone->view.view_top);
    }
}

TEST(EditorUndo, KeysAndMessages) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        const char* message;
        std::uint8_t at_10_30, at_11_30;  // the map codes of (10, 30) and (11, 30) after
    };
    const std::uint8_t was = fixture_map_code(0, 10, 30);
    const Case cases[] = {
        {"nothing to undo", script({'u'}), "Nothing to undo", was, was},
        {"nothing to redo", script({'U'}), "Nothing to redo", was, was},
        {"Ctrl-Z and Ctrl-Y", join({kMapMode, script({' ', kCtrlZ, kCtrlY})}), "Redo: place, 1 cell", 0x6C, was},
        {"one step at a time", join({kMapMode, script({' ', kRight, ' ', 'u'})}), "Undo: place, 1 cell", 0x6C, was},
        {"to the first step", join({kMapMode, script({' ', kRight, ' ', 'u', 'u', 'u'})}), "Nothing to undo", was, was},
        {"a change drops the redo", join({kMapMode, script({' ', 'u', kRight, ' ', 'U'})}), "Nothing to redo", was,
         0x6C},
        {"a place that changed nothing", join({kMapMode, script({' ', ' ', 'u'})}), "Undo: place, 1 cell", was, was},
        {"in mode Off too", join({kMapMode, script({' ', 'E', 'u'})}), "Undo: place, 1 cell", was, was},
        {"help ends the stroke, not drawing", join({kMapMode, script({'d', kRight, '?', 'C', kRight, 'u'})}),
         "Undo: draw, 1 cell", 0x6C, 0x6C},
        {"so does Ctrl-C", join({kMapMode, script({'d', kRight, kCtrlC, kRight, 'u'})}), "Undo: draw, 1 cell", 0x6C,
         0x6C},
        // (10, 30) is on screen row 10.
        {"a drag and a stroke apart",
         join({kMapMode, script({press(10, 10), drag(12, 10), release(12, 10), 'd', kRight, 'u'})}),
         "Undo: draw, 1 cell", 0x6C, 0x6C},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->run(c.keys);
        EXPECT_EQ(s->message(), c.message) << c.what;
        EXPECT_EQ(map_at(*s, 0, 10, 30), c.at_10_30) << c.what;
        EXPECT_EQ(map_at(*s, 0, 11, 30), c.at_11_30) << c.what;
    }
}

// Level index 0 starts at (10, 30), index 1 at (0, 0): each level's steps stay its own.
TEST(EditorUndo, EachLevelHasItsOwnHistory) {
    const std::vector<int> work = join({kMapMode, script({' ', fkey(2), ' ', kRight, ' ', kF1})});
    struct Case {
        const char* what;
        std::vector<int> more;
        bool l0, l1_0, l1_1;  // whether (10, 30) of level 0, (0, 0) and (1, 0) of level 1 hold 0x6C
    };
    const Case cases[] = {
        {"undo on level 0", script({'u'}), false, true, true},
        {"then level 1's last", script({'u', fkey(2), 'u'}), false, true, false},
        {"level 1 to its start", script({fkey(2), 'u', 'u', 'u'}), true, false, false},
        {"redo after switching", script({fkey(2), 'u', 'u', kF1, fkey(2), 'U'}), true, true, false},
        {"redo on level 0 kept", script({'u', fkey(2), 'u', kF1, 'U'}), true, true, false},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->run(join({work, c.more}));
        EXPECT_EQ(map_at(*s, 0, 10, 30) == 0x6C, c.l0) << c.what;
        EXPECT_EQ(map_at(*s, 1, 0, 0) == 0x6C, c.l1_0) << c.what;
        EXPECT_EQ(map_at(*s, 1, 1, 0) == 0x6C, c.l1_1) << c.what;
    }
}

// A change on level 0 after an undo drops the undone step from the middle of the buffers, behind
// level 1's steps; level 1's steps must still undo exactly. Clears on level 2 first bring the
// buffer of cells near its end, so that level 1's fill of the whole level lies across it.
TEST(EditorUndo, DroppedRedoLeavesOtherLevelsWhole) {
    std::vector<int> wrap = script({fkey(3), 'E'});
    for (int i = 0; i < 30; ++i) wrap = join({wrap, script({i % 2 == 0 ? '.' : ',', 'c'})});
    const std::vector<int> level1_fill = join({script({fkey(2), 'b', kEnd}), times(7, kPgDn), script({'f', ',', ' '})});
    const std::vector<int> steps =
        join({wrap, script({'E', kF1, ' ', kRight, '.', ' ', 'u'}), level1_fill, script({kF1, '.', ' '})});
    auto s = std::make_unique<Session>();
    s->run(join({steps, script({fkey(2), 'u', 'u', 'u'})}));
    EXPECT_EQ(s->message(), "Nothing to undo");
    auto fresh = std::make_unique<Session>();
    for (int i = 0; i < kLevelCells; ++i) {
        const auto at = static_cast<std::size_t>(cell_index(1, 0, 0) + i);
        ASSERT_EQ(s->store.map_plane[at], fresh->store.map_plane[at]) << "level 1 cell " << i;
    }
    EXPECT_EQ(map_at(*s, 0, 10, 30), 0x6D) << "the new change, at the level's start";
    EXPECT_EQ(map_at(*s, 0, 11, 30), fixture_map_code(0, 11, 30)) << "the undone step stays undone";
    s->run(script({'u', 'u', 'u'}));
    EXPECT_EQ(s->message(), "Nothing to undo");
    EXPECT_EQ(map_at(*s, 0, 10, 30), fixture_map_code(0, 10, 30));
    EXPECT_EQ(map_at(*s, 0, 11, 30), fixture_map_code(0, 11, 30));
}

// map_altered follows the saved point: 0 exactly when every level is as last saved or loaded.
TEST(EditorUndo, AlteredFlagFollowsTheSavedPoint) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::deque<std::int16_t> saves;
        bool altered;
    };
    const Case cases[] = {
        {"undo to the saved state", script({' ', 'S', kRight, ' ', 'u'}), {}, false},
        {"undo past it", script({' ', 'S', kRight, ' ', 'u', 'u'}), {}, true},
        {"redo back to it", script({' ', 'S', kRight, ' ', 'u', 'u', 'U'}), {}, false},
        {"redo past it", script({' ', 'S', 'u', 'S', 'U'}), {}, true},
        {"undo to the loaded state", script({' ', kRight, ' ', 'u', 'u'}), {}, false},
        {"a failed save marks nothing", script({' ', 'S', 'u'}), {1}, false},
        {"after a failed save", script({' ', 'S', kRight, ' ', 'S', 'u'}), {0, 1}, false},
        {"another level still altered", script({' ', fkey(2), ' ', 'u'}), {}, true},
        {"both levels undone", script({' ', fkey(2), ' ', 'u', kF1, 'u'}), {}, false},
        {"a place that changed nothing", script({' ', 'S', ' '}), {}, true},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        FakeSave::results = c.saves;
        s->run(join({kMapMode, c.keys}));
        EXPECT_EQ(s->state.map_altered, c.altered) << c.what;
    }
    // Changes from before the history began (recovered ones): the start is not what is saved.
    auto recovered = std::make_unique<Session>();
    recovered->history.mark_unsaved();
    recovered->run(join({kMapMode, script({' ', 'u'})}));
    EXPECT_TRUE(recovered->state.map_altered);
    recovered->run(script({'S', ' ', 'u'}));  // the session goes on in Map mode
    EXPECT_FALSE(recovered->state.map_altered) << "saved since";

    // Back at the saved state, Esc leaves without the question.
    auto s = std::make_unique<Session>();
    const std::vector<int> keys = join({kMapMode, script({' ', 'S', kRight, ' ', 'u', kEsc})});
    s->run(keys);
    EXPECT_EQ(s->keys_read, keys.size());
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    EXPECT_NE(s->text(24, 3, 15), "Map altered, ");
}

TEST(EditorUndo, TheViewFollowsTheCursor) {
    auto s = std::make_unique<Session>();
    s->start_level_one_at(10, 60);
    s->run(join({kMapMode, script({'f'}), times(7, kPgUp), script({'u'})}));
    EXPECT_EQ(s->view.cursor_x, 0);
    EXPECT_EQ(s->view.cursor_y, 60);
    EXPECT_LE(s->view.view_top, 60);
    EXPECT_GE(s->view.view_top + 23, 60);
    expect_view_shows(*s, 0, s->view.view_top);
    EXPECT_EQ(s->screen.page.cursor_row, 60 - s->view.view_top);
}

// A title change (the title editor's step) is taken back and replayed; the panel shows it.
TEST(EditorUndo, TitleChanges) {
    const auto renamed = [](const std::vector<int>& keys) {
        auto s = std::make_unique<Session>();
        Session& session = *s;
        s->hooks.emplace_back(0, [&session] {
            Title title{};
            std::memcpy(title.data(), "Renamed", 7);
            EditStep step(session.store, StepKind::Title, 0);
            write_title(session.store, 0, title);
            step.close();
        });
        s->run(keys);
        return s;
    };
    auto s = renamed(script({kRight, 'u'}));
    EXPECT_EQ(s->message(), "Undo: title");
    EXPECT_EQ(s->text(1, 65, 75), "First level");
    EXPECT_EQ(s->view.cursor_x, 11) << "no cell changed, the cursor stays";

    s = renamed(script({kRight, 'u', 'U'}));
    EXPECT_EQ(s->message(), "Redo: title");
    EXPECT_EQ(s->text(1, 65, 75), "Renamed    ");
}

// What every observer of the store sees: the history's own undo and redo as steps of their
// kinds, not recorded as new steps.
TEST(EditorUndo, UndoAndRedoAreStepsForOtherObservers) {
    struct Recorder final : StoreObserver {
        std::string kinds;
        int cells = 0;
        void begin_step(StepKind kind, std::int16_t) override { kinds += "PCDFOARTUrS"[static_cast<int>(kind)]; }
        void cell_changed(Plane, std::size_t, std::uint8_t, std::uint8_t) override { ++cells; }
        void title_changed(std::int16_t, const Title&, const Title&) override {}
        void end_step() override {}
    } recorder;
    auto s = std::make_unique<Session>();
    s->store.observers.add(&recorder);
    s->run(join({kMapMode, script({' ', 'u', 'U', 'u', 'u'})}));
    EXPECT_EQ(recorder.kinds, "PUrU");
    EXPECT_EQ(recorder.cells, 4);
    EXPECT_EQ(s->message(), "Nothing to undo");
}

// n places, each with the next code, so each changes the cell.
std::vector<int> places(int n) {
    std::vector<int> keys = join({kMapMode, script({' '})});
    for (int i = 1; i < n; ++i) keys = join({keys, script({'.', ' '})});
    return keys;
}

// The steps made by keys(kept) all stay in the history; one more pushes out the oldest and says so.
template <typename Keys>
void expect_drop_after(Keys keys, int kept) {
    auto s = std::make_unique<Session>();
    s->run(keys(kept));
    EXPECT_EQ(s->message(), "");
    s = std::make_unique<Session>();
    s->run(keys(kept + 1));
    EXPECT_EQ(s->message(), "Oldest undo dropped");
}

// 256 steps are kept; the 257th pushes out the oldest, whose change stays, and says so once.
TEST(EditorUndo, OldestStepsGoWhenStepsAreFull) {
    expect_drop_after(places, 256);

    auto s = std::make_unique<Session>();
    s->run(join({places(258), times(257, 'u')}));
    EXPECT_EQ(s->message(), "Nothing to undo");
    EXPECT_EQ(map_at(*s, 0, 10, 30), 0x6D) << "the first two places went out of the history";
    EXPECT_TRUE(s->state.map_altered) << "the loaded state is out of reach";

    s = std::make_unique<Session>();
    s->run(join({places(258), script({' ', ' '})}));
    EXPECT_EQ(s->message(), "") << "said once in the run";
}

// Clears alternating the object code: the first changes 8192 cells, each later one 4096, so 31
// fill the 131072 cells kept and the 32nd pushes out the first.
TEST(EditorUndo, OldestStepsGoWhenCellsAreFull) {
    const auto clears = [](int n) {
        std::vector<int> keys = script({'E'});
        for (int i = 0; i < n; ++i) keys = join({keys, script({i % 2 == 0 ? '.' : ',', 'c'})});
        return keys;
    };
    expect_drop_after(clears, 31);

    auto s = std::make_unique<Session>();
    s->run(join({clears(32), times(31, 'u')}));
    EXPECT_EQ(s->message(), "Undo: clear, 4096 cells");
    EXPECT_EQ(map_at(*s, 0, 1, 1), 0x6C) << "the first clear stays";
    EXPECT_EQ(s->store.obj_plane[cell_index(0, 1, 1)], 1);
    s->run(script({'u'}));
    EXPECT_EQ(s->message(), "Nothing to undo");
}

}  // namespace
}  // namespace vellori::test
