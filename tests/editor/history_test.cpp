// The undo history on its own, fed steps straight through the store: what the editor's keys
// cannot easily reach (a step larger than the whole buffer, strokes on two levels).
#include "editor/history.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "mapset/store_edit.h"

namespace vellori {
namespace {

struct Fixture {
    LevelStore store;
    UndoHistory history;
    Fixture() { history.attach(store); }
    void place(int level, int cell, std::uint8_t code) {
        EditStep step(store, StepKind::Place, static_cast<std::int16_t>(level));
        write_cell(store, Plane::Map, static_cast<std::size_t>(level * kLevelCells + cell), code);
        step.close();
    }
    void draw(int level, int cell, std::uint8_t code) {
        EditStep step(store, StepKind::Draw, static_cast<std::int16_t>(level));
        write_cell(store, Plane::Map, static_cast<std::size_t>(level * kLevelCells + cell), code);
        step.close();
    }
    // Levels a and b swapped whole, both planes and titles, as one step made on a.
    void swap(int a, int b) {
        EditStep step(store, StepKind::SwapLevels, static_cast<std::int16_t>(a));
        for (const Plane plane : {Plane::Map, Plane::Obj}) {
            auto& cells = plane_cells(store, plane);
            for (int i = 0; i < kLevelCells; ++i) {
                const auto at_a = static_cast<std::size_t>(a * kLevelCells + i);
                const auto at_b = static_cast<std::size_t>(b * kLevelCells + i);
                const std::uint8_t was_a = cells[at_a];
                write_cell(store, plane, at_a, cells[at_b]);
                write_cell(store, plane, at_b, was_a);
            }
        }
        const Title title_a = store.level_headers[static_cast<std::size_t>(a)].title;
        write_title(store, static_cast<std::int16_t>(a), store.level_headers[static_cast<std::size_t>(b)].title);
        write_title(store, static_cast<std::int16_t>(b), title_a);
        step.close();
    }
    std::uint8_t at(int level, int cell) const {
        return store.map_plane[static_cast<std::size_t>(level * kLevelCells + cell)];
    }
};

// A step that changes more cells than the buffer holds pushes out every older step, then cannot
// be taken back itself; its level starts afresh and stays altered.
TEST(UndoHistory, AStepLargerThanTheBufferForgetsItsLevel) {
    auto f = std::make_unique<Fixture>();
    f->place(0, 1, 7);
    f->place(1, 1, 7);
    EditStep step(f->store, StepKind::Restore, 0);
    for (std::size_t i = 0; i <= UndoHistory::kCells; ++i) {
        write_cell(f->store, Plane::Obj, i % kLevelCells, static_cast<std::uint8_t>(1 + i / kLevelCells));
    }
    step.close();
    EXPECT_FALSE(f->history.undo(0).done);
    EXPECT_TRUE(f->history.take_drop_notice());
    EXPECT_FALSE(f->history.at_saved());
    EXPECT_FALSE(f->history.undo(1).done) << "gone for room";
    EXPECT_EQ(f->store.map_plane[kLevelCells + 1], 7);

    f->place(0, 2, 9);  // the level records again
    EXPECT_TRUE(f->history.undo(0).done);
    EXPECT_EQ(f->store.map_plane[2], 0);
}

TEST(UndoHistory, DrawStepsJoinUntilTheStrokeCloses) {
    auto f = std::make_unique<Fixture>();
    f->draw(0, 1, 5);
    f->draw(0, 2, 5);
    f->draw(1, 3, 5);  // another level: a stroke of its own
    f->history.close_stroke();
    f->draw(1, 4, 5);
    f->draw(1, 5, 5);
    f->place(1, 6, 5);
    f->draw(1, 7, 5);
    const int sizes[] = {1, 1, 2, 1};  // level 1's steps, newest first
    for (const int size : sizes) {
        const UndoHistory::Replayed r = f->history.undo(1);
        ASSERT_TRUE(r.done);
        EXPECT_EQ(r.cells, size);
    }
    EXPECT_FALSE(f->history.undo(1).done);
    EXPECT_EQ(f->history.undo(0).cells, 2);
}

// Cells and the title changed in one step come and go together.
TEST(UndoHistory, CellsAndTitleOfOneStep) {
    auto f = std::make_unique<Fixture>();
    Title title{};
    title[0] = 'A';
    EditStep step(f->store, StepKind::Title, 3);
    write_title(f->store, 3, title);
    write_cell(f->store, Plane::Map, cell_index(3, 5, 9), 4);
    step.close();
    const UndoHistory::Replayed r = f->history.undo(3);
    EXPECT_TRUE(r.title);
    EXPECT_EQ(r.cells, 1);
    EXPECT_EQ(r.first_x, 5);
    EXPECT_EQ(r.first_y, 9);
    EXPECT_EQ(f->store.level_headers[3].title, Title{});
    EXPECT_EQ(f->store.map_plane[cell_index(3, 5, 9)], 0);
    EXPECT_TRUE(f->history.redo(3).done);
    EXPECT_EQ(f->store.level_headers[3].title, title);
}

// Levels 0 and 1 each with a place, then swapped: the swap is the newest step of both.
std::unique_ptr<Fixture> placed_and_swapped() {
    auto f = std::make_unique<Fixture>();
    f->place(0, 1, 5);
    f->place(1, 1, 6);
    f->swap(0, 1);
    return f;
}

// Undone or redone from either level, the swap takes back or replays both levels whole.
TEST(UndoHistory, ASwapGoesBackFromEitherLevel) {
    for (const int from : {0, 1}) {
        auto f = placed_and_swapped();
        EXPECT_EQ(f->at(0, 1), 6);
        const UndoHistory::Replayed r = f->history.undo(static_cast<std::int16_t>(from));
        ASSERT_TRUE(r.done) << from;
        EXPECT_EQ(r.kind, StepKind::SwapLevels);
        EXPECT_EQ(r.cells, 2) << "the cell of each level";
        EXPECT_EQ(r.level_cells, 1) << "of the level asked";
        EXPECT_EQ(f->at(0, 1), 5);
        EXPECT_EQ(f->at(1, 1), 6);
        const int other = 1 - from;
        ASSERT_TRUE(f->history.redo(static_cast<std::int16_t>(other)).done) << from;
        EXPECT_EQ(f->at(0, 1), 6);
        EXPECT_EQ(f->at(1, 1), 5);
        ASSERT_TRUE(f->history.undo(static_cast<std::int16_t>(other)).done);
        // Each level's own place is next.
        EXPECT_EQ(f->history.undo(0).kind, StepKind::Place);
        EXPECT_EQ(f->history.undo(1).kind, StepKind::Place);
        EXPECT_EQ(f->at(0, 1), 0);
        EXPECT_EQ(f->at(1, 1), 0);
        EXPECT_TRUE(f->history.at_saved());
    }
}

// A swap waits while the other level has steps to go first, and changes nothing meanwhile.
TEST(UndoHistory, ASwapWaitsForTheOtherLevelsSteps) {
    auto f = placed_and_swapped();
    f->place(1, 2, 7);
    UndoHistory::Replayed r = f->history.undo(0);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.waits_for, 1);
    EXPECT_EQ(f->at(1, 2), 7);
    EXPECT_EQ(f->at(0, 1), 6);
    EXPECT_EQ(f->history.undo(1).kind, StepKind::Place);
    EXPECT_EQ(f->history.undo(0).kind, StepKind::SwapLevels);
    // Level 1's place before the swap undone too: redoing the swap waits for it.
    EXPECT_EQ(f->history.undo(1).kind, StepKind::Place);
    r = f->history.redo(0);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.waits_for, 1);
    EXPECT_EQ(f->history.redo(1).kind, StepKind::Place);
    EXPECT_EQ(f->history.redo(0).kind, StepKind::SwapLevels);
    EXPECT_EQ(f->history.redo(1).kind, StepKind::Place);
    EXPECT_EQ(f->at(1, 2), 7);
    EXPECT_EQ(f->at(0, 1), 6);
    EXPECT_EQ(f->at(1, 1), 5);
    EXPECT_FALSE(f->history.redo(0).done);
    EXPECT_EQ(f->history.redo(0).waits_for, std::nullopt);
}

// A change to either level after the swap was undone drops its redo from both, and with it the
// other level's undone steps that came after it.
TEST(UndoHistory, AChangeDropsAnUndoneSwapFromBothLevels) {
    for (const int changed : {0, 1}) {
        auto f = placed_and_swapped();
        f->place(1, 2, 7);
        EXPECT_TRUE(f->history.undo(1).done);  // the place after the swap
        EXPECT_TRUE(f->history.undo(1).done);  // the swap
        f->place(changed, 3, 9);
        EXPECT_FALSE(f->history.redo(0).done) << changed;
        EXPECT_FALSE(f->history.redo(1).done) << changed;
        EXPECT_EQ(f->at(1, 2), 0);
        // What stays is each level's own place before the swap.
        EXPECT_EQ(f->history.undo(static_cast<std::int16_t>(changed)).kind, StepKind::Place);
        EXPECT_EQ(f->history.undo(static_cast<std::int16_t>(changed)).kind, StepKind::Place);
        EXPECT_EQ(f->history.undo(static_cast<std::int16_t>(1 - changed)).kind, StepKind::Place);
        EXPECT_FALSE(f->history.undo(0).done);
        EXPECT_FALSE(f->history.undo(1).done);
    }
}

// The titles of both levels come and go with the swap; the result says whether the asked
// level's own changed.
TEST(UndoHistory, ASwapsTitlesOfBothLevels) {
    auto f = std::make_unique<Fixture>();
    f->store.level_headers[2].title = {'T', 'w', 'o'};
    f->store.level_headers[5].title = {'F', 'i', 'v', 'e'};
    f->swap(2, 5);
    EXPECT_EQ(f->store.level_headers[2].title, (Title{'F', 'i', 'v', 'e'}));
    const UndoHistory::Replayed r = f->history.undo(5);
    EXPECT_TRUE(r.title);
    EXPECT_EQ(r.cells, 0);
    EXPECT_EQ(f->store.level_headers[2].title, (Title{'T', 'w', 'o'}));
    EXPECT_EQ(f->store.level_headers[5].title, (Title{'F', 'i', 'v', 'e'}));
    EXPECT_TRUE(f->history.redo(2).done);
    EXPECT_EQ(f->store.level_headers[5].title, (Title{'T', 'w', 'o'}));
}

// A swap that changes the titles alone, of a level whose undone step it drops: both titles are
// in the step, and it goes back from either level.
TEST(UndoHistory, ASwapOfTitlesAloneDropsTheOtherLevelsRedo) {
    for (const int from : {0, 1}) {
        auto f = std::make_unique<Fixture>();
        f->store.level_headers[1].title = {'O', 'n', 'e'};
        f->place(0, 1, 5);
        ASSERT_TRUE(f->history.undo(0).done);  // the planes alike again, level 0 with a redo
        f->swap(1, 0);                         // made on level 1: level 0 joins the step at its title
        EXPECT_EQ(f->store.level_headers[0].title, (Title{'O', 'n', 'e'}));
        EXPECT_FALSE(f->history.redo(0).done) << from << ": dropped by the swap";
        const UndoHistory::Replayed r = f->history.undo(static_cast<std::int16_t>(from));
        ASSERT_TRUE(r.done) << from;
        EXPECT_EQ(r.kind, StepKind::SwapLevels) << from;
        EXPECT_TRUE(r.title) << from;
        EXPECT_EQ(f->store.level_headers[0].title, Title{}) << from;
        EXPECT_EQ(f->store.level_headers[1].title, (Title{'O', 'n', 'e'})) << from;
        EXPECT_TRUE(f->history.at_saved()) << from;
        EXPECT_FALSE(f->history.undo(static_cast<std::int16_t>(1 - from)).done) << from;
    }
}

// The cells a result tells of are the asked level's: its first changed cell and rectangle.
TEST(UndoHistory, TheResultTellsOfTheAskedLevelsCells) {
    auto f = std::make_unique<Fixture>();
    EditStep step(f->store, StepKind::SwapLevels, 0);
    write_cell(f->store, Plane::Map, cell_index(0, 9, 9), 1);
    write_cell(f->store, Plane::Obj, cell_index(3, 2, 40), 1);
    write_cell(f->store, Plane::Map, cell_index(3, 60, 7), 1);
    step.close();
    UndoHistory::Replayed r = f->history.undo(3);
    EXPECT_EQ(r.cells, 3);
    EXPECT_EQ(r.level_cells, 2);
    EXPECT_EQ(r.first_x, 60);
    EXPECT_EQ(r.first_y, 7);
    EXPECT_EQ(r.x0, 2);
    EXPECT_EQ(r.y0, 7);
    EXPECT_EQ(r.x1, 60);
    EXPECT_EQ(r.y1, 40);
    r = f->history.redo(0);
    EXPECT_EQ(r.level_cells, 1);
    EXPECT_EQ(r.first_x, 9);
    EXPECT_EQ(r.x1, 9);
}

// A swap that goes for room leaves both levels counting from it: neither can undo past it, and
// neither is taken for saved.
TEST(UndoHistory, ASwapDroppedForRoomCountsForBothLevels) {
    auto f = placed_and_swapped();
    f->history.mark_saved();
    EXPECT_TRUE(f->history.at_saved());
    f->history.undo(0);
    EXPECT_FALSE(f->history.at_saved());
    f->history.redo(1);
    EXPECT_TRUE(f->history.at_saved());
    for (std::size_t i = 0; i < UndoHistory::kSteps; ++i)
        f->place(4, static_cast<int>(i % 2), static_cast<std::uint8_t>(1 + i % 3));
    EXPECT_FALSE(f->history.undo(0).done);
    EXPECT_FALSE(f->history.undo(1).done);
    EXPECT_EQ(f->at(0, 1), 6);
    for (std::size_t i = 0; i < UndoHistory::kSteps; ++i) f->history.undo(4);
    EXPECT_TRUE(f->history.at_saved()) << "levels 0 and 1 as saved, level 4 back to it";
}

// A step larger than the buffer that changed two levels forgets both.
TEST(UndoHistory, AnOversizedStepOfTwoLevelsForgetsBoth) {
    auto f = std::make_unique<Fixture>();
    f->place(0, 1, 7);
    f->place(1, 1, 7);
    f->swap(1, 2);  // level 1 and 2 linked
    EditStep step(f->store, StepKind::Restore, 0);
    write_cell(f->store, Plane::Map, cell_index(3, 0, 0), 9);  // level 3 joins the step
    for (std::size_t i = 0; i <= UndoHistory::kCells; ++i) {
        write_cell(f->store, Plane::Obj, i % kLevelCells, static_cast<std::uint8_t>(1 + i / kLevelCells));
    }
    step.close();
    for (const int level : {0, 1, 2, 3}) EXPECT_FALSE(f->history.undo(static_cast<std::int16_t>(level)).done) << level;
    EXPECT_FALSE(f->history.at_saved());
}

// Steps on several levels, interleaved, undone and redone, as a script of words: pL places on
// level L (the nth place of the script writes code n + 1 into row 0, column n, and pL*K places
// K times), sAB swaps levels A and B, uL and rL undo and redo on level L, m marks the store as
// saved and a asks whether it is. What each u, r and a gave, in turn: Pn for the nth place
// (with a ! when its cell does not then hold what it should), S for a swap, - for nothing, wL
// when it waits for level L; saved or altered.
std::string run_script(const std::string& script) {
    auto f = std::make_unique<Fixture>();
    std::istringstream words(script);
    std::string said;
    int placed = 0;
    const auto tell = [&said](const std::string& what) { said += (said.empty() ? "" : " ") + what; };
    for (std::string word; words >> word;) {
        const int level = word.size() > 1 ? word[1] - '0' : 0;
        if (word[0] == 'p') {
            const std::size_t star = word.find('*');
            for (int k = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1)); k > 0; --k, ++placed)
                f->place(level, placed % kLevelSide, static_cast<std::uint8_t>(placed % 250 + 1));
        } else if (word[0] == 's') {
            f->swap(level, word[2] - '0');
        } else if (word[0] == 'u' || word[0] == 'r') {
            const bool redo = word[0] == 'r';
            const auto at = static_cast<std::int16_t>(level);
            const UndoHistory::Replayed r = redo ? f->history.redo(at) : f->history.undo(at);
            if (r.waits_for) {
                tell("w" + std::to_string(*r.waits_for));
            } else if (!r.done) {
                tell("-");
            } else if (r.kind == StepKind::SwapLevels) {
                tell("S");
            } else {
                const int n = r.first_x;
                const int code = redo ? n % 250 + 1 : 0;
                tell("P" + std::to_string(n) + (f->at(level, n) == code ? "" : "!"));
            }
        } else if (word == "m") {
            f->history.mark_saved();
        } else if (word == "a") {
            tell(f->history.at_saved() ? "saved" : "altered");
        }
    }
    return said;
}

TEST(UndoHistory, ScriptsOfStepsOnSeveralLevels) {
    const struct {
        const char* name;
        const char* script;
        const char* said;
    } cases[] = {
        {"each level its own steps, newest first", "p0 p1 p0 p1 u0 u0 u0 u1 r0 r0 r0", "P2 P0 - P3 P0 P2 -"},
        {"redo takes the oldest undone", "p0 p0 p0 u0 u0 u0 r0 u0 r0 r0 r0 r0", "P2 P1 P0 P0 P0 P0 P1 P2 -"},
        {"a change drops only its own level's redo", "p0 p1 u1 u0 p0 r1 r0 u0", "P1 P0 P1 - P2"},
        {"a level's redo survives the other's steps after it", "p0 p0 u0 p1 p1 u0 r0 r0 r0 u1", "P1 P0 P0 P1 - P3"},
        {"undone steps between kept ones close up", "p0 p1 p0 p1 u0 u0 p2 p2 p0 u1 u1 u0 u2 u0", "P2 P0 P3 P1 P6 P5 -"},
        {"a swap then both levels' own steps", "p0 p1 s01 p0 u1 u0 u0 u1 u0 u1", "w0 P2 S P1 P0 -"},
        {"an undone swap goes with a change, and the later undone steps with it",
         "p0 p1 s01 p1 u1 u1 p0 r0 r1 u1 u0 u0", "P2 S - - P1 P3 P0"},
        {"a change to the other level drops the swap from both", "p2 s23 u3 p2 r3 r2 u3 u2", "S - - - P1"},
        {"back at the saved state", "p0 p1 m a u0 a r0 a u1 u1 p1 a", "saved P0 altered P0 saved P1 - altered"},
        {"steps that went for room", "p0 u0 p1*256 r0 u0 a", "P0 - - altered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_script(c.script), c.said);
    }
}

}  // namespace
}  // namespace vellori
