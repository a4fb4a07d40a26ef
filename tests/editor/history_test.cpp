// The undo history on its own, fed steps straight through the store: what the editor's keys
// cannot easily reach (a step larger than the whole buffer, strokes on two levels).
#include "editor/history.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
}  // namespace vellori
