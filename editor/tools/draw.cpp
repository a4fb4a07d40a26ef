// Drawing: painting the cursor's path with the current code, one stroke an undo step.
#include "editor/tools/draw.h"

#include "editor/history.h"
#include "editor/view/message.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

void forget_kept_cell(ToolState& tools) { tools.cell_kept = false; }

}  // namespace

CommandResult draw_command(Editor& editor, std::int16_t level, const EditCommand&) {
    if (editor.state.tools.drawing) {
        end_draw(editor);
        show_message(editor, "Draw off");
        return CommandResult::stay();
    }
    if (need_edit_mode(editor).code == nullptr) return CommandResult::stay();
    // A new stroke: nothing drawn before (with the mouse, say) is part of it.
    if (editor.history != nullptr) editor.history->close_stroke();
    editor.state.tools.drawing = true;
    forget_kept_cell(editor.state.tools);
    draw_path(editor, level, editor.view.cursor_x, editor.view.cursor_y);
    return CommandResult::stay();
}

void draw_path(Editor& editor, std::int16_t level, std::int16_t from_x, std::int16_t from_y) {
    ToolState& tools = editor.state.tools;
    if (!tools.drawing) return;
    const ModeTarget target = mode_target(editor);
    if (target.code == nullptr) return;
    const std::int16_t to_x = editor.view.cursor_x;
    const std::int16_t to_y = editor.view.cursor_y;
    const bool keep_from = tools.cell_kept && from_x == tools.kept_x && from_y == tools.kept_y;
    if (keep_from && from_x == to_x && from_y == to_y) return;  // a move against the level's edge
    forget_kept_cell(tools);
    // Moves go along a row or a column; a step of each kind at a time covers any other path.
    const int dx = to_x > from_x ? 1 : to_x < from_x ? -1 : 0;
    const int dy = to_y > from_y ? 1 : to_y < from_y ? -1 : 0;
    bool changed = false;
    {
        const EditStep step(editor.store, StepKind::Draw, level);
        for (int x = from_x, y = from_y;; x += x != to_x ? dx : 0, y += y != to_y ? dy : 0) {
            if (!keep_from || x != from_x || y != from_y) {
                changed |=
                    put_cell(editor, target.plane, static_cast<std::size_t>(cell_index(level, x, y)), *target.code);
            }
            if (x == to_x && y == to_y) break;
        }
    }
    if (!changed) return;
    redraw_cells(editor, level, rect_between(from_x, from_y, to_x, to_y));
    editor.state.map_altered = true;
}

void keep_cursor_cell(Editor& editor) {
    ToolState& tools = editor.state.tools;
    if (!tools.drawing) return;
    tools.cell_kept = true;
    tools.kept_x = editor.view.cursor_x;
    tools.kept_y = editor.view.cursor_y;
}

void end_draw(Editor& editor) {
    if (!editor.state.tools.drawing) return;
    editor.state.tools.drawing = false;
    forget_kept_cell(editor.state.tools);
    if (editor.history != nullptr) editor.history->close_stroke();
}

}  // namespace vellori
