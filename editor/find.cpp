// Finding the next cell that holds the current code.
#include "editor/find.h"

#include "editor/message.h"
#include "mapset/store_edit.h"

namespace vellori {

// Moves the cursor to the next cell on the edited plane that holds the current code, in row order
// and wrapping at the level's end. With no target code it does nothing.
std::optional<std::int16_t> FIND_COMMAND(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = NEED_EDIT_MODE(editor);
    if (target.code == nullptr) return std::nullopt;
    const std::uint8_t* cells = plane_cells(editor.store, target.plane).data() + static_cast<std::size_t>(level) * LEVEL_CELLS;
    const int from = editor.store.cursor_y * LEVEL_SIDE + editor.store.cursor_x;
    // The search starts one past the cursor and tests the cursor's own cell last, so a sole match
    // there leaves the cursor still without a message.
    for (int step = 1; step <= LEVEL_CELLS; ++step) {
        const int cell = (from + step) % LEVEL_CELLS;
        if (cells[cell] != *target.code) continue;
        editor.store.cursor_x = static_cast<std::int16_t>(cell % LEVEL_SIDE);
        editor.store.cursor_y = static_cast<std::int16_t>(cell / LEVEL_SIDE);
        return std::nullopt;
    }
    SHOW_MESSAGE(editor, "Not found");
    return std::nullopt;
}

}  // namespace vellori
