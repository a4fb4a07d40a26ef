// Replacing one code by the current code across the level.
#include "editor/tools/replace.h"

#include "mapset/store_edit.h"

namespace vellori {

CommandResult replace_command(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = need_edit_mode(editor);
    if (target.code == nullptr) return CommandResult::stay();
    const auto& plane = plane_cells(editor.store, target.plane);
    const std::uint8_t from = plane[cursor_cell(editor, level)];
    const std::size_t first = static_cast<std::size_t>(level) * kLevelCells;
    int changed = 0;
    EditStep step(editor.store, StepKind::Replace, level);
    for (std::size_t i = first; i < first + kLevelCells; ++i) {
        if (plane[i] == from) changed += put_cell(editor, target.plane, i, *target.code);
    }
    step.close();
    edited(editor, level, kWholeLevel, "Replace", changed);
    return CommandResult::stay();
}

}  // namespace vellori
