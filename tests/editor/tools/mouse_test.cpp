// The mouse in the editor: clicks, drags as one step, right clicks, the wheel.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

#include "tests/editor/recorder.h"
#include "tests/editor/session.h"

namespace vellori::test {
namespace {

// Level 1 of the fixture starts at (10, 30), so the view shows map rows 20 to 43.
constexpr int kTop = 20;

// want_x and want_y are level cells, so a click's expected row is kTop plus the view row. Input
// that must be ignored expects (10, 30), the cell where the cursor starts.
struct CursorCase {
    const char* name;
    std::vector<int> keys;
    int want_x, want_y;
};

// One wheel notch counts as three rows: down goes from 30 to 33, and two up go from 30 to 24. At
// row 0 a further notch up leaves the cursor where it is. In the corners case the second press
// decides, so the last click wins even with no release between the two.
TEST(EditorMouse, ClicksAndTheWheelMoveTheCursor) {
    const CursorCase cases[] = {
        {"click", script({press(5, 3), release(5, 3)}), 5, kTop + 3},
        {"click in the corners of the view", script({press(63, 23), press(0, 0)}), 0, kTop},
        {"right of the view", script({press(64, 3), press(70, 10)}), 10, 30},
        {"on the status line", script({press(5, 24)}), 10, 30},
        {"middle button", script({Key::mouse(MouseAction::Press, MouseButton::Middle, 5, 3)}), 10, 30},
        {"a release alone", script({release(5, 3)}), 10, 30},
        {"wheel down", script({wheel_down()}), 10, 33},
        {"wheel up twice", script({wheel_up(), wheel_up()}), 10, 24},
        {"wheel stops at the top", script({kPgUp, kPgUp, kPgUp, wheel_up()}), 10, 0},
        {"wheel stops at the bottom", script({kPgDn, kPgDn, kPgDn, wheel_down()}), 10, 63},
        {"a drag in mode Off moves the cursor only", script({press(1, 1), drag(4, 2)}), 4, kTop + 2},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<Session>();
        s->run(c.keys);
        EXPECT_EQ(s->view.cursor_x, c.want_x);
        EXPECT_EQ(s->view.cursor_y, c.want_y);
        EXPECT_EQ(s->screen.page.cursor_col, c.want_x);
        // The page counts rows from the top of the view, and the wheel and PgUp/PgDn cases may
        // scroll, so the view's own top is subtracted rather than kTop. For the plain click this
        // gives 23 - 20 = 3.
        EXPECT_EQ(s->screen.page.cursor_row, c.want_y - s->view.view_top);
        EXPECT_FALSE(s->state.map_altered);
        // A new Session holds the untouched fixture, which makes it the reference for "nothing was
        // placed".
        EXPECT_EQ(s->store.map_plane, Session().store.map_plane);
    }
}

// The view follows a cursor moved by the wheel as it follows the keys.
TEST(EditorMouse, TheViewFollowsTheWheel) {
    // Three Downs stand for one notch of the wheel, so both scripts end on the same row. The whole
    // page is compared as well as view_top, so a view that scrolled without being redrawn would
    // fail here.
    auto by_keys = std::make_unique<Session>();
    by_keys->run(script({kPgDn, kDown, kDown, kDown}));
    auto by_wheel = std::make_unique<Session>();
    by_wheel->run(script({kPgDn, wheel_down()}));
    EXPECT_EQ(by_wheel->screen.page.cells, by_keys->screen.page.cells);
    EXPECT_EQ(by_wheel->view.view_top, by_keys->view.view_top);
}

using Cells = std::set<std::pair<int, int>>;  // (x, level row)

// placed must match exactly: a cell missing from it fails as much as one too many. Being a set, it
// ignores the order of drawing and cells crossed twice. steps is the number of undo steps the
// whole script leaves behind.
struct DragCase {
    const char* name;
    std::vector<int> keys;  // in Map mode with the current code 0x6c
    Cells placed;
    std::size_t steps;
};

// Drag events give only end points, and the cells between them are expected too: from (0, 0) to
// (3, 3) that is four cells on the diagonal. The pressed cell belongs to the stroke, but only once
// a drag follows, so a click places nothing. In the case that leaves the view, columns 64 to 70
// place nothing, the way down at column 70 adds nothing, and the way back places 63 to 61 on row
// 5, all still in one step.
TEST(EditorMouse, DragsPlaceAlongTheirPathAsOneStep) {
    const DragCase cases[] = {
        {"across and down",
         script({press(2, 2), drag(3, 2), drag(5, 2), drag(5, 4), release(5, 4)}),
         {{2, kTop + 2}, {3, kTop + 2}, {4, kTop + 2}, {5, kTop + 2}, {5, kTop + 3}, {5, kTop + 4}},
         1},
        {"a diagonal jump leaves no gap",
         script({press(0, 0), drag(3, 3), release(3, 3)}),
         {{0, kTop}, {1, kTop + 1}, {2, kTop + 2}, {3, kTop + 3}},
         1},
        {"leftwards and up",
         script({press(9, 9), drag(7, 7), drag(5, 7), release(5, 7)}),
         {{9, kTop + 9}, {8, kTop + 8}, {7, kTop + 7}, {6, kTop + 7}, {5, kTop + 7}},
         1},
        {"a click places nothing", script({press(2, 2), release(2, 2)}), {}, 0},
        {"out beside the view and back: only the cells crossed",
         script({press(61, 2), drag(70, 2), drag(70, 5), drag(61, 5), release(61, 5)}),
         {{61, kTop + 2}, {62, kTop + 2}, {63, kTop + 2}, {61, kTop + 5}, {62, kTop + 5}, {63, kTop + 5}},
         1},
        {"two strokes, two steps",
         script({press(1, 1), drag(2, 1), release(2, 1), press(1, 5), drag(1, 6)}),
         {{1, kTop + 1}, {2, kTop + 1}, {1, kTop + 5}, {1, kTop + 6}},
         2},
        {"a key ends the stroke",
         script({press(1, 1), drag(2, 1), 'C', drag(3, 1), release(3, 1)}),
         {{1, kTop + 1}, {2, kTop + 1}},
         1},
        {"a press begun outside draws nothing", script({press(70, 1), drag(2, 1), release(2, 1)}), {}, 0},
        {"the right button does not draw",
         script({Key::mouse(MouseAction::Press, MouseButton::Right, 1, 1),
                 Key::mouse(MouseAction::Drag, MouseButton::Right, 3, 1)}),
         {},
         0},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<Session>();
        StepRecorder recorder;
        // The recorder has to be registered before run, which plays the whole script, and has to
        // live until the run is over.
        s->store.observers.add(&recorder);
        std::vector<int> keys = script({'E', 'E'});
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        s->run(keys);
        Cells placed;
        for (int y = 0; y < kLevelSide; ++y) {
            for (int x = 0; x < kLevelSide; ++x) {
                // The whole level is compared with the fixture, not just the path, so a stray cell
                // turns up as an extra entry. This works only where the fixture's code differs
                // from the one placed; a cell already holding 0x6C would not be noticed.
                if (s->store.map_plane[cell_index(0, x, y)] != fixture_map_code(0, x, y)) placed.insert({x, y});
            }
        }
        EXPECT_EQ(placed, c.placed);
        for (const auto& [x, y] : placed) {
            EXPECT_EQ(s->store.map_plane[cell_index(0, x, y)], 0x6C);
            // These drags leave the view at kTop, so level row y is page row y - kTop.
            EXPECT_EQ(s->screen.page.glyph_at(x, y - kTop), 0x2E) << "drawn at once";
        }
        // A wrong count ends the test here, so the cases after it do not run.
        ASSERT_EQ(recorder.steps.size(), c.steps);
        for (const RecordedStep& step : recorder.steps) {
            EXPECT_EQ(step.kind, StepKind::Draw);
            // This also covers the second of the two strokes, whose script stops without a
            // release.
            EXPECT_TRUE(step.ended);
        }
        EXPECT_EQ(s->state.map_altered, c.steps > 0);
    }
}

// Each drag is one undo step, apart from a drawing stroke before it.
TEST(EditorMouse, UndoTakesBackOneDragWhole) {
    // The script makes three steps: the d stroke on row 30, a drag along row 21, and a drag down
    // column 1 from row 23 to 26. Two undos must therefore remove exactly the two drags, even
    // though drawing was on when the first one began.
    auto s = std::make_unique<Session>();
    s->run(script({'E', 'E', 'd', kRight, press(1, 1), drag(5, 1), release(5, 1), press(1, 3), drag(1, 6),
                   release(1, 6), 'u', 'u'}));
    // Columns 0 to 7 of rows 20 to 27 hold both drags and leave out the stroke on row 30.
    for (int y = kTop; y < kTop + 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s->store.map_plane[cell_index(0, x, y)], fixture_map_code(0, x, y));
    }
    EXPECT_EQ(s->store.map_plane[cell_index(0, 10, 30)], 0x6C) << "the drawing stroke stays";
    EXPECT_EQ(s->store.map_plane[cell_index(0, 11, 30)], 0x6C);
    // The cells taken back must also be gone from the page, not only from the store.
    expect_view_shows(*s, 0, kTop);
}

// As with d, only a drag that changed a cell marks the set altered: each fixture row holds one
// code, which a right click takes as the current code.
TEST(EditorMouse, OnlyAChangeAlters) {
    const struct {
        const char* name;
        std::vector<int> drag;
        bool altered;
    } cases[] = {
        {"along the row's own code", script({press(2, 2), drag(6, 2), release(6, 2)}), false},
        {"into the next row", script({press(2, 2), drag(2, 3), release(2, 3)}), true},
    };
    for (const auto& c : cases) {
        auto s = std::make_unique<Session>();
        // The right click at (0, 2) takes the code of level row 22 without moving the cursor.
        // Dragging along that row then writes the code already there, while going on to row 23
        // meets another code and so makes a change.
        s->run(join({script({'E', 'E', right_click(0, 2)}), c.drag}));
        EXPECT_EQ(s->state.map_altered, c.altered) << c.name;
    }
}

// A drag in Obj mode places on the object plane only.
TEST(EditorMouse, DragsWorkOnTheModesPlane) {
    // One E selects Obj mode, two select Map mode. The current object code starts at 0x00 and '.'
    // steps it to 0x01, which is the value both cells must hold.
    auto s = std::make_unique<Session>();
    s->run(script({'E', '.', press(1, 1), drag(2, 1), release(2, 1)}));
    EXPECT_EQ(s->store.obj_plane[cell_index(0, 1, kTop + 1)], 0x01);
    EXPECT_EQ(s->store.obj_plane[cell_index(0, 2, kTop + 1)], 0x01);
    EXPECT_EQ(s->store.map_plane, Session().store.map_plane);
}

// When the input ends during a drag, the step is closed all the same.
TEST(EditorMouse, EndOfInputClosesTheStroke) {
    auto s = std::make_unique<Session>();
    StepRecorder recorder;
    s->store.observers.add(&recorder);
    s->run(script({'E', 'E', press(1, 1), drag(4, 1)}));
    ASSERT_EQ(recorder.steps.size(), 1u);
    // Columns 1 to 4 were crossed, the pressed one included, and none is lost because the release
    // never came.
    EXPECT_EQ(recorder.steps[0].cells, 4);
    EXPECT_TRUE(recorder.steps[0].ended);
    EXPECT_FALSE(s->store.observers.step_open);
}

// Only the current code of the mode's own plane changes; the other keeps its starting value, 0x6C
// for the map and 0x00 for objects. With no mode on, both keep theirs.
TEST(EditorMouse, RightClickGetsTheCellsCode) {
    const struct {
        std::vector<int> mode;
        int want_map, want_obj;
    } cases[] = {
        {script({'E', 'E'}), fixture_map_code(0, 0, kTop + 7), 0x00},
        {script({'E'}), 0x6C, kFixtureObj},
        {script({}), 0x6C, 0x00},
    };
    for (const auto& c : cases) {
        auto s = std::make_unique<Session>();
        // The object is put on the clicked cell in each case, so the Map and Off cases show that
        // it is left alone rather than absent. The expected map code is read at x 0 because a
        // fixture row holds one code throughout.
        s->store.obj_plane[cell_index(0, 6, kTop + 7)] = kFixtureObj;
        std::vector<int> keys = c.mode;
        const std::vector<int> click = script({right_click(6, 7)});
        keys.insert(keys.end(), click.begin(), click.end());
        s->run(keys);
        EXPECT_EQ(s->state.cur_map_code, c.want_map);
        EXPECT_EQ(s->state.cur_obj_code, c.want_obj);
        EXPECT_EQ(s->view.cursor_x, 10) << "the cursor stays";
    }
}

}  // namespace
}  // namespace vellori::test
