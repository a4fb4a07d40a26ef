// Filling a block, and the flood fill with its fixed stack.
#include "editor/fill.h"

#include <algorithm>

#include "editor/block.h"
#include "editor/message.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

// Fills either the marked block or, with none marked, the area of equal codes joined to the cursor
// cell by its four sides. The flood keeps its pending cells on the editor's fixed stack instead of
// recursing. All its writes fall within one store step, and the rectangle it grows along the way
// tells the redraw what to cover.
void flood_fill(Editor& editor, std::int16_t level, const ModeTarget& target) {
    auto& plane = plane_cells(editor.store, target.plane);
    const std::size_t first = static_cast<std::size_t>(level) * LEVEL_CELLS;
    const std::uint8_t from = plane[CURSOR_CELL(editor, level)];
    const std::uint8_t to = *target.code;
    // Filled cells are recognised by no longer holding from; were both codes equal, the loop would
    // push the same cells forever. Returning here also opens no step.
    if (from == to) {
        COUNT_MESSAGE(editor, "Fill", 0);
        return;
    }
    std::uint16_t* stack = editor.fill_stack->cells.data();
    std::size_t depth = 0;
    int changed = 0;
    CellRect box{editor.store.cursor_x, editor.store.cursor_y, editor.store.cursor_x, editor.store.cursor_y};
    const auto visit = [&](int x, int y) {
        const std::size_t index = first + static_cast<std::size_t>(y * LEVEL_SIDE + x);
        if (plane[index] != from) return;
        // Writing before pushing lets each cell onto the stack at most once, so depth never
        // exceeds one level's cells.
        WRITE_CELL(editor.store, target.plane, index, to);
        // Kept relative to the level so that x and y can be recovered: on a side of 64, x 3 and y
        // 2 give 131, and 131 % 64 is 3, 131 / 64 is 2.
        stack[depth++] = static_cast<std::uint16_t>(y * LEVEL_SIDE + x);
        ++changed;
        box = {std::min<std::int16_t>(box.x0, static_cast<std::int16_t>(x)),
               std::min<std::int16_t>(box.y0, static_cast<std::int16_t>(y)),
               std::max<std::int16_t>(box.x1, static_cast<std::int16_t>(x)),
               std::max<std::int16_t>(box.y1, static_cast<std::int16_t>(y))};
    };
    BEGIN_STEP(editor.store, StepKind::Fill, level);
    visit(editor.store.cursor_x, editor.store.cursor_y);
    while (depth > 0) {
        const int cell = stack[--depth];
        const int x = cell % LEVEL_SIDE;
        const int y = cell / LEVEL_SIDE;
        // Without these edge tests x - 1 would wrap to the row above, and y could run into a
        // neighbouring level.
        if (x > 0) visit(x - 1, y);
        if (x < LEVEL_SIDE - 1) visit(x + 1, y);
        if (y > 0) visit(x, y - 1);
        if (y < LEVEL_SIDE - 1) visit(x, y + 1);
    }
    END_STEP(editor.store);
    EDITED(editor, level, box, "Fill", changed);
}

}  // namespace

std::optional<std::int16_t> FILL_COMMAND(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = NEED_EDIT_MODE(editor);
    if (target.code == nullptr) return std::nullopt;
    if (editor.state.tools.marking) {
        // Taken before the marking ends, as the block means nothing afterwards.
        const CellRect block = MARKED_BLOCK(editor);
        END_BLOCK(editor);
        PAINT_RECT(editor, level, block, StepKind::Fill, nullptr, "Fill");
    } else if (editor.fill_stack != nullptr) {
        flood_fill(editor, level, target);
    }
    return std::nullopt;
}

}  // namespace vellori
