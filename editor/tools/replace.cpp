// Replacing one code by the current code across the level, or inside the marked block.
#include "editor/tools/replace.h"

#include "editor/tools/block.h"
#include "mapset/store_edit.h"

namespace vellori {

// Reads the code under the cursor, then scans a rectangle of the level in one edit step and counts
// the cells that changed.
CommandResult replace_command(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = need_edit_mode(editor);
    if (target.code == nullptr) return CommandResult::stay();
    const auto& plane = plane_cells(editor.store, target.plane);
    // Copied by value: the scan may overwrite the cursor's own cell, and later cells must still be
    // compared with the old code.
    const std::uint8_t from = plane[cursor_cell(editor, level)];
    // The block is read before end_block ends the marking.
    const CellRect rect = editor.state.tools.marking ? marked_block(editor) : kWholeLevel;
    end_block(editor);
    int changed = 0;
    EditStep step(editor.store, StepKind::Replace, level);
    for (int y = rect.y0; y <= rect.y1; ++y) {
        for (int x = rect.x0; x <= rect.x1; ++x) {
            const auto i = static_cast<std::size_t>(cell_index(level, x, y));
            if (plane[i] == from) changed += put_cell(editor, target.plane, i, *target.code);
        }
    }
    step.close();
    edited(editor, level, rect, "Replace", changed);
    return CommandResult::stay();
}

}  // namespace vellori
