// Replacing one code by the current code across the level.
#include "editor/replace.h"

#include "mapset/store_edit.h"

namespace vellori {

// Replaces, throughout the level, each cell of the mode's plane that equals the one under the
// cursor by the current code, all as one step between BEGIN_STEP and END_STEP; without an edit
// mode it changes nothing.
std::optional<std::int16_t> REPLACE_COMMAND(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = NEED_EDIT_MODE(editor);
    if (target.code == nullptr) return std::nullopt;
    const auto& plane = plane_cells(editor.store, target.plane);
    // A copy, because the loop overwrites the cursor's own cell too.
    const std::uint8_t from = plane[CURSOR_CELL(editor, level)];
    const std::size_t first = static_cast<std::size_t>(level) * LEVEL_CELLS;
    int changed = 0;
    BEGIN_STEP(editor.store, StepKind::Replace, level);
    for (std::size_t i = first; i < first + LEVEL_CELLS; ++i) {
        if (plane[i] == from) changed += PUT_CELL(editor, target.plane, i, *target.code);
    }
    END_STEP(editor.store);
    EDITED(editor, level, WHOLE_LEVEL, "Replace", changed);
    return std::nullopt;
}

}  // namespace vellori
