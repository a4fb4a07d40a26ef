// Mouse reports turned into cursor moves, placed codes and gets on the level being edited.
#include "editor/tools/mouse.h"

#include <algorithm>
#include <cstdlib>

#include "editor/history.h"
#include "editor/view/mapview.h"
#include "editor/view/panel.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

struct Cell {
    std::int16_t x;
    std::int16_t y;
};

bool in_view(const MouseEvent& event) { return event.col < kLevelSide && event.row <= kViewBottom; }

Cell cell_of(const Editor& editor, const MouseEvent& event) {
    return {static_cast<std::int16_t>(event.col), static_cast<std::int16_t>(editor.view.view_top + event.row)};
}

void move_cursor_to(Editor& editor, Cell cell) {
    editor.view.cursor_x = cell.x;
    editor.view.cursor_y = cell.y;
}

// True when the cell held another code.
bool place(Editor& editor, std::int16_t level, Plane plane, std::uint8_t code, Cell cell) {
    if (!put_cell(editor, plane, static_cast<std::size_t>(cell_index(level, cell.x, cell.y)), code)) return false;
    redraw_cells(editor, level, {cell.x, cell.y, cell.x, cell.y});
    return true;
}

// The drag's step, opened at its first placed code and joined to no drawing stroke before it.
void open_stroke(Editor& editor, std::int16_t level) {
    MouseState& mouse = editor.state.mouse;
    if (mouse.stroke.is_open()) return;
    if (editor.history != nullptr) editor.history->close_stroke();
    mouse.stroke = EditStep(editor.store, StepKind::Draw, level);
}

// Every cell of the straight line from a to b, both ends included, so that a quick drag whose
// reports skip cells still leaves an unbroken trail.
template <typename Visit>
void each_cell_between(Cell a, Cell b, Visit visit) {
    const int dx = std::abs(b.x - a.x);
    const int dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1;
    const int sy = a.y < b.y ? 1 : -1;
    int error = dx + dy;
    for (Cell c = a;;) {
        visit(c);
        if (c.x == b.x && c.y == b.y) return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            c.x = static_cast<std::int16_t>(c.x + sx);
        }
        if (twice <= dx) {
            error += dx;
            c.y = static_cast<std::int16_t>(c.y + sy);
        }
    }
}

void press(Editor& editor, std::int16_t level, const MouseEvent& event) {
    if (!in_view(event)) return;
    const Cell cell = cell_of(editor, event);
    if (event.button == MouseButton::Left) {
        move_cursor_to(editor, cell);
        MouseState& mouse = editor.state.mouse;
        mouse = {.held = true, .stroke = {}, .last_x = cell.x, .last_y = cell.y};
        // With drawing on, the click itself places, and a drag from it goes on in the same step.
        const ModeTarget target = mode_target(editor);
        if (editor.state.tools.drawing && target.code != nullptr) {
            open_stroke(editor, level);
            if (place(editor, level, target.plane, *target.code, cell)) editor.state.map_altered = true;
        }
    } else if (event.button == MouseButton::Right) {
        const ModeTarget target = mode_target(editor);
        if (target.code != nullptr) {
            *target.code =
                plane_cells(editor.store, target.plane)[static_cast<std::size_t>(cell_index(level, cell.x, cell.y))];
            show_edit_mode(editor);
        }
    }
}

// Where a drag report points, on the level's rows and in screen columns (beyond 63: right of
// the view). A report past the view's bottom edge (the status row and below), or on its top row
// while rows above it are hidden, scrolls the view one row that way and points at the row it
// uncovers, so that a drag held there goes on down or up the level.
Cell dragged_to(Editor& editor, const MouseEvent& event) {
    std::int16_t& top = editor.view.view_top;
    std::int16_t y = 0;
    if (event.row > kViewBottom) {
        top = std::min<std::int16_t>(static_cast<std::int16_t>(top + 1), kViewTopMax);
        y = static_cast<std::int16_t>(top + kViewBottom);
    } else if (event.row == 0 && top > 0) {
        --top;
        y = top;
    } else {
        y = static_cast<std::int16_t>(top + event.row);
    }
    return {static_cast<std::int16_t>(event.col), y};
}

void drag(Editor& editor, std::int16_t level, const MouseEvent& event) {
    MouseState& mouse = editor.state.mouse;
    if (!mouse.held || event.button != MouseButton::Left) return;
    const Cell to = dragged_to(editor, event);
    const ModeTarget target = mode_target(editor);
    if (target.code != nullptr) {
        open_stroke(editor, level);
        // Like drawing with d, a drag over cells that hold the code already alters nothing. Of
        // the line from the last report, only the cells in the view are the pointer's: out
        // beside it and back, the trail is not joined across the panel.
        bool changed = false;
        each_cell_between({mouse.last_x, mouse.last_y}, to, [&](Cell c) {
            if (c.x < kLevelSide) changed |= place(editor, level, target.plane, *target.code, c);
        });
        if (changed) editor.state.map_altered = true;
    }
    move_cursor_to(editor, {std::min<std::int16_t>(to.x, kLevelSide - 1), to.y});
    mouse.last_x = to.x;
    mouse.last_y = to.y;
}

void wheel(Editor& editor, int rows) {
    editor.view.cursor_y = static_cast<std::int16_t>(std::clamp(editor.view.cursor_y + rows, 0, kLevelSide - 1));
}

}  // namespace

void mouse_event(Editor& editor, std::int16_t level, const MouseEvent& event) {
    switch (event.action) {
    case MouseAction::Press:
        end_mouse_stroke(editor);
        press(editor, level, event);
        break;
    case MouseAction::Drag:
        drag(editor, level, event);
        break;
    case MouseAction::Release:
        end_mouse_stroke(editor);
        break;
    case MouseAction::WheelUp:
        wheel(editor, -kWheelRows);
        break;
    case MouseAction::WheelDown:
        wheel(editor, kWheelRows);
        break;
    case MouseAction::None:
        break;
    }
}

void end_mouse_stroke(Editor& editor) {
    MouseState& mouse = editor.state.mouse;
    if (mouse.stroke.is_open()) {
        mouse.stroke.close();
        // The drag is an undo step of its own, not joined to a drawing stroke after it.
        if (editor.history != nullptr) editor.history->close_stroke();
    }
    mouse = {};
}

CommandResult mouse_command(Editor& editor, std::int16_t level, const EditCommand&) {
    mouse_event(editor, level, editor.screen.mouse);
    return CommandResult::stay();
}

}  // namespace vellori
