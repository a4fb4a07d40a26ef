// The brush: drawing stays on across changes of its code, each stretch its own undo step, a
// click places while drawing is on, and drags go on past the view's edges.
#include <gtest/gtest.h>

#include <functional>

#include "tests/editor/tools/rows.h"

namespace vellori::test {
namespace {

constexpr std::uint8_t kCur = 0x6C;  // the map mode's current code at the start
// Mode Off, then Obj, then Map: one 'E' for each step.
const std::vector<int> kMapMode = script({'E', 'E'});
// What the fixture holds in row y. The right click at the view's top left picks up row 20's code,
// 21, by this rule.
constexpr std::uint8_t row_code(int y) { return static_cast<std::uint8_t>(y + 1); }
// A mouse report at view row r therefore means level row 20 + r: a press at (3, 3) lands on (3,
// 23).
constexpr int kTop = 20;  // the view's top row when level index 0 is entered at row 30

std::vector<int> in_map_mode(std::initializer_list<Key> keys) { return join({kMapMode, script(keys)}); }

TEST(EditorBrush, StaysOnAcrossCodeChanges) {
    // A new code waits for the next move: the cell under the cursor keeps what it was drawn with,
    // and the cells after it form a second undo step. Several changes at one cell still make one
    // new step. '.' and ',' move the code by 1, '>' by 16. The wheel carries the cursor down three
    // rows without touching those between, and the next move draws both (11, 33) and (12, 33). At
    // an edge a key that can't move draws nothing. In Obj mode the first code is 0 on an empty
    // cell, so that stretch changes nothing and makes no step.
    run_rows({
        {"a code key: the cells after it take the new code", 10, 30, in_map_mode({'d', kRight, '.', kRight, kRight}),
         joined({map_cells(10, 30, 11, 30, kCur), map_cells(12, 30, 13, 30, kCur + 1)}), "Draw", 2},
        {"back over the cell it changed on", 10, 30, in_map_mode({'d', kRight, '>', kLeft, kLeft}),
         joined({map_cells(9, 30, 10, 30, kCur + 16), map_cells(11, 30, 11, 30, kCur)}), "Draw", 2},
        {"two changes at one cell", 10, 30, in_map_mode({'d', '.', '.', kDown}),
         joined({map_cells(10, 30, 10, 30, kCur), map_cells(10, 31, 10, 31, kCur + 2)}), "Draw", 2},
        {"the picker", 10, 30, in_map_mode({'d', kRight, kTab, kHome, kEnter, kRight}),
         joined({map_cells(10, 30, 11, 30, kCur), map_cells(12, 30, 12, 30, 0x01)}), "Draw", 2},
        {"get", 10, 30, in_map_mode({'d', '.', 'G', kRight}), map_cells(10, 30, 11, 30, kCur), "Draw", 2},
        {"a right click", 10, 30, in_map_mode({'d', kRight, right_click(0, 0), kRight}),
         joined({map_cells(10, 30, 11, 30, kCur), map_cells(12, 30, 12, 30, row_code(kTop))}), "Draw", 2},
        {"the wheel lifts the brush over its rows", 10, 30, in_map_mode({'d', kRight, wheel_down(), kRight}),
         joined({map_cells(10, 30, 11, 30, kCur), map_cells(11, 33, 12, 33, kCur)}), "Draw", 2},
        {"at the right edge the cell keeps its code", 63, 30, in_map_mode({'d', '.', kRight, kLeft}),
         joined({map_cells(63, 30, 63, 30, kCur), map_cells(62, 30, 62, 30, kCur + 1)}), "Draw", 2},
        {"at the top edge", 10, 0, in_map_mode({'d', ',', kUp, kDown}),
         joined({map_cells(10, 0, 10, 0, kCur), map_cells(10, 1, 10, 1, kCur - 1)}), "Draw", 2},
        {"in Obj mode", 10, 30, script({'E', 'd', '.', kRight, '.', kRight}),
         CellWants{{Plane::Obj, 11, 30, 0x01}, {Plane::Obj, 12, 30, 0x02}}, "Draw", 2},
    });
}

TEST(EditorBrush, StillEndsWhereItDid) {
    // Each row ends with a move that must draw nothing, which is how a brush left on would show.
    // Three presses of 'E' come back round to Map mode, yet drawing stays off. 'c' fills the level
    // with the current code and clears the object at (5, 5), a step of its own after the drawn
    // one.
    run_rows({
        {"d", 10, 30, in_map_mode({'d', '.', 'd', kRight}), map_cells(10, 30, 10, 30, kCur), "", 1},
        {"Esc", 10, 30, in_map_mode({'d', '.', kEsc, kRight}), map_cells(10, 30, 10, 30, kCur), "", 1},
        {"E", 10, 30, in_map_mode({'d', 'E', 'E', 'E', kRight}), map_cells(10, 30, 10, 30, kCur), "", 1},
        {"a level switch", 10, 30, in_map_mode({'d', kRight, kF1, kRight}), map_cells(10, 30, 11, 30, kCur), "", 1},
        {"c", 10, 30, in_map_mode({'d', 'c', kRight}),
         joined({map_cells(0, 0, 63, 63, kCur), {{Plane::Obj, 5, 5, 0x00}}}), "", 2},
        {"a block's fill", 10, 30, in_map_mode({'d', kRight, 'b', kRight, 'f', kRight}),
         map_cells(10, 30, 12, 30, kCur), "", 2},
    });
}

TEST(EditorBrush, AClickPlacesWhileDrawing) {
    // The click does not join up with the cell drawn before it: (10, 30) and (3, 23) change and
    // nothing between them. The click and its drag are one undo step, and the release closes it,
    // so a key that draws on afterwards starts a third. With drawing off a bare click places
    // nothing; only a drag does.
    run_rows({
        {"a click", 10, 30, in_map_mode({'d', press(3, 3), release(3, 3)}),
         joined({map_cells(10, 30, 10, 30, kCur), map_cells(3, kTop + 3, 3, kTop + 3, kCur)}), "Draw", 2},
        {"a click and its drag, one step", 10, 30, in_map_mode({'d', press(3, 3), drag(5, 3), release(5, 3)}),
         joined({map_cells(10, 30, 10, 30, kCur), map_cells(3, kTop + 3, 5, kTop + 3, kCur)}), "Draw", 2},
        {"then the keys draw on from it", 10, 30, in_map_mode({'d', press(3, 3), release(3, 3), kDown}),
         joined({map_cells(10, 30, 10, 30, kCur), map_cells(3, kTop + 3, 3, kTop + 4, kCur)}), "Draw", 3},
        {"a click in the corner of the view", 10, 30, in_map_mode({'d', press(63, 23), release(63, 23)}),
         joined({map_cells(10, 30, 10, 30, kCur), map_cells(63, kTop + 23, 63, kTop + 23, kCur)}), "Draw", 2},
        {"without drawing a click places nothing", 10, 30, in_map_mode({press(3, 3), release(3, 3)}), {}, "", 0},
    });
}

// Where the view and the cursor are after a row's keys.
std::function<void(const Session&)> view_at(int top, int x, int y) {
    // The values are captured by copy because the check runs after this function has returned,
    // when references to its parameters would dangle.
    return [=](const Session& s) {
        EXPECT_EQ(s.view.view_top, top);
        EXPECT_EQ(s.view.cursor_x, x);
        EXPECT_EQ(s.view.cursor_y, y);
    };
}

// Drags held past the view's bottom edge (the status row) or on its top row scroll the view a
// row a report and draw on; out beside the view, only the cells in it are placed.
TEST(EditorMouse, DragsPastTheViewsEdges) {
    // The view shows rows 0 to 23, so a report at row 24 scrolls it. From top 20, three such
    // reports bring it to 23 and the cursor to row 46. A drag fills the line from the last report,
    // as row 20 shows when the top goes from 20 to 19. That line keeps the real column, 70, though
    // the cursor stops at 63: going out to (70, 44) and back to (62, 45) leaves row 44 untouched,
    // since its part of the line lies beside the view. Press to release is one undo step.
    run_rows({
        {"held past the bottom edge", 10, 30,
         in_map_mode({press(5, 22), drag(5, 23), drag(5, 24), drag(5, 24), drag(5, 24), release(5, 24)}),
         map_cells(5, 42, 5, 46, kCur), "", 1, nullptr, view_at(23, 5, 46)},
        {"down and across past the bottom edge", 10, 30,
         in_map_mode({press(5, 23), drag(6, 24), drag(7, 24), release(7, 24)}),
         CellWants{{Plane::Map, 5, 43, kCur}, {Plane::Map, 6, 44, kCur}, {Plane::Map, 7, 45, kCur}}, "", 1, nullptr,
         view_at(22, 7, 45)},
        {"on the top row with rows above it hidden", 10, 30,
         in_map_mode({press(5, 1), drag(5, 0), drag(5, 0), release(5, 0)}), map_cells(5, 18, 5, 21, kCur), "", 1,
         nullptr, view_at(18, 5, 18)},
        {"on the top row of the level's top", 10, 5, in_map_mode({press(5, 1), drag(5, 0), drag(6, 0), release(6, 0)}),
         joined({map_cells(5, 0, 6, 0, kCur), map_cells(5, 1, 5, 1, kCur)}), "", 1, nullptr, view_at(0, 6, 0)},
        {"past the bottom of the level", 10, 60, in_map_mode({press(5, 22), drag(5, 24), drag(5, 24), release(5, 24)}),
         map_cells(5, 62, 5, 63, kCur), "", 1, nullptr, view_at(40, 5, 63)},
        {"past the bottom corner, beside the view", 10, 30, in_map_mode({press(62, 23), drag(70, 24), release(70, 24)}),
         map_cells(62, 43, 63, 43, kCur), "", 1, nullptr, view_at(21, 63, 44)},
        {"out beside the view at the bottom edge, and back", 10, 30,
         in_map_mode({press(62, 23), drag(70, 23), drag(70, 24), drag(62, 24), release(62, 24)}),
         joined({map_cells(62, 43, 63, 43, kCur), map_cells(62, 45, 63, 45, kCur)}), "", 1, nullptr,
         view_at(22, 62, 45)},
        {"in mode Off the view scrolls and the cursor follows",
         10,
         30,
         script({press(5, 23), drag(5, 24), drag(5, 24), release(5, 24)}),
         {},
         "",
         0,
         nullptr,
         view_at(22, 5, 45)},
    });
}

}  // namespace
}  // namespace vellori::test
