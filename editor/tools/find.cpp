// Finding the next cell that holds the current code.
#include "editor/tools/find.h"

#include "editor/view/message.h"
#include "mapset/store_edit.h"

namespace vellori {

CommandResult find_command(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = need_edit_mode(editor);
    if (target.code == nullptr) return CommandResult::stay();
    const std::uint8_t* cells =
        plane_cells(editor.store, target.plane).data() + static_cast<std::size_t>(level) * kLevelCells;
    const int from = editor.view.cursor_y * kLevelSide + editor.view.cursor_x;
    for (int step = 1; step <= kLevelCells; ++step) {
        const int cell = (from + step) % kLevelCells;
        if (cells[cell] != *target.code) continue;
        editor.view.cursor_x = static_cast<std::int16_t>(cell % kLevelSide);
        editor.view.cursor_y = static_cast<std::int16_t>(cell / kLevelSide);
        return CommandResult::stay();
    }
    show_message(editor, "Not found");
    return CommandResult::stay();
}

}  // namespace vellori
