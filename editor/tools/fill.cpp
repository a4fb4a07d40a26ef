// Filling a block, and the flood fill with its fixed stack.
#include "editor/tools/fill.h"

#include <algorithm>

#include "editor/tools/block.h"
#include "editor/view/message.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

// Depth-first with an explicit stack instead of recursion; the caller has already checked that
// target.code and editor.fill_stack are not null.
void flood_fill(Editor& editor, std::int16_t level, const ModeTarget& target) {
    auto& plane = plane_cells(editor.store, target.plane);
    const std::size_t first = static_cast<std::size_t>(level) * kLevelCells;
    const std::uint8_t from = plane[cursor_cell(editor, level)];
    const std::uint8_t to = *target.code;
    // With equal codes a written cell would still match from and be pushed again and again, past
    // the end of the stack.
    if (from == to) {
        count_message(editor, "Fill", 0);
        return;
    }
    std::uint16_t* stack = editor.fill_stack->cells.data();
    std::size_t depth = 0;
    int changed = 0;
    // Grows with each cell taken, so what is redrawn at the end is the region's bounding
    // rectangle.
    CellRect box{editor.view.cursor_x, editor.view.cursor_y, editor.view.cursor_x, editor.view.cursor_y};
    const auto visit = [&](int x, int y) {
        const std::size_t index = first + static_cast<std::size_t>(y * kLevelSide + x);
        if (plane[index] != from) return;
        // Written before its position is pushed, so a neighbour that reaches the cell again finds
        // it no longer holds from.
        write_cell(editor.store, target.plane, index, to);
        stack[depth++] = static_cast<std::uint16_t>(y * kLevelSide + x);
        ++changed;
        box = {std::min<std::int16_t>(box.x0, static_cast<std::int16_t>(x)),
               std::min<std::int16_t>(box.y0, static_cast<std::int16_t>(y)),
               std::max<std::int16_t>(box.x1, static_cast<std::int16_t>(x)),
               std::max<std::int16_t>(box.y1, static_cast<std::int16_t>(y))};
    };
    EditStep step(editor.store, StepKind::Fill, level);
    visit(editor.view.cursor_x, editor.view.cursor_y);
    while (depth > 0) {
        const int cell = stack[--depth];
        const int x = cell % kLevelSide;
        const int y = cell / kLevelSide;
        // The edge tests stop the fill from wrapping: without this one, column 0 of row 2 would
        // step to index 127, the end of row 1.
        if (x > 0) visit(x - 1, y);
        if (x < kLevelSide - 1) visit(x + 1, y);
        if (y > 0) visit(x, y - 1);
        if (y < kLevelSide - 1) visit(x, y + 1);
    }
    step.close();
    edited(editor, level, box, "Fill", changed);
}

}  // namespace

CommandResult fill_command(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = need_edit_mode(editor);
    if (target.code == nullptr) return CommandResult::stay();
    // A marked block goes first and is filled whatever its cells hold; only without one does the
    // cursor cell's code matter.
    if (editor.state.tools.marking) {
        const CellRect block = marked_block(editor);
        end_block(editor);
        paint_rect(editor, level, block, StepKind::Fill, nullptr, "Fill");
    } else if (editor.fill_stack != nullptr) {
        flood_fill(editor, level, target);
    }
    return CommandResult::stay();
}

}  // namespace vellori
