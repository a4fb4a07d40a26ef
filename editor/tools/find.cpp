// Finding the next or the previous cell that holds a code, in the level or the marked block.
#include "editor/tools/find.h"

#include <cstdio>

#include "editor/tools/block.h"
#include "editor/view/message.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

bool inside(const CellRect& rect, int cell) {
    const int x = cell % kLevelSide;
    const int y = cell / kLevelSide;
    return x >= rect.x0 && x <= rect.x1 && y >= rect.y0 && y <= rect.y1;
}

// How many cells of rect hold code, counting in row order up to the cell last (included).
int matches_up_to(const std::uint8_t* cells, const CellRect& rect, std::uint8_t code, int last) {
    int count = 0;
    for (int y = rect.y0; y <= rect.y1; ++y) {
        for (int x = rect.x0; x <= rect.x1; ++x) {
            const int cell = y * kLevelSide + x;
            // Cells come in rising order, so the first one past last ends the count.
            if (cell > last) return count;
            count += cells[cell] == code ? 1 : 0;
        }
    }
    return count;
}

// Walks the level one cell at a time from the cursor, forwards with step 1 and backwards with -1,
// wrapping at the ends.
void find_code(Editor& editor, std::int16_t level, Plane plane, std::uint8_t code, int step) {
    // Has to come before the cursor moves; otherwise the block would stretch or shrink to each
    // match.
    hold_block(editor);
    const CellRect range = editor.state.tools.marking ? marked_block(editor) : kWholeLevel;
    const std::uint8_t* cells = plane_cells(editor.store, plane).data() + static_cast<std::size_t>(level) * kLevelCells;
    const int total = matches_up_to(cells, range, code, kLevelCells - 1);
    // Past this test at least one cell in range matches, so the scan below always ends in a
    // message.
    if (total == 0) {
        show_message(editor, "Not found");
        return;
    }
    const int from = editor.view.cursor_y * kLevelSide + editor.view.cursor_x;
    for (int n = 1; n <= kLevelCells; ++n) {
        // In C++ % keeps the sign, hence the second round: from cell 0 with step -1, -1 becomes
        // 4095. At n = kLevelCells the scan is back at the cursor.
        const int cell = ((from + step * n) % kLevelCells + kLevelCells) % kLevelCells;
        // The scan covers the whole level even with a block, since the cursor may stand outside a
        // held one.
        if (cells[cell] != code || !inside(range, cell)) continue;
        // The cursor's cell comes last, so getting here means no other cell in range matched.
        if (cell == from) {
            show_message(editor, "Only one, at the cursor");
            return;
        }
        editor.view.cursor_x = static_cast<std::int16_t>(cell % kLevelSide);
        editor.view.cursor_y = static_cast<std::int16_t>(cell / kLevelSide);
        char text[32];  // at most "Found 4096 of 4096"
        std::snprintf(text, sizeof text, "Found %d of %d", matches_up_to(cells, range, code, cell), total);
        show_message(editor, text);
        return;
    }
}

}  // namespace

CommandResult find_command(Editor& editor, std::int16_t level, const EditCommand& command) {
    const ModeTarget target = need_edit_mode(editor);
    if (target.code != nullptr) find_code(editor, level, target.plane, *target.code, command.arg);
    return CommandResult::stay();
}

CommandResult find_cell_code_command(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = need_edit_mode(editor);
    if (target.code != nullptr) {
        // With the cursor outside a held block, its code may not occur in the block, and the
        // answer is then "Not found".
        find_code(editor, level, target.plane, plane_cells(editor.store, target.plane)[cursor_cell(editor, level)], 1);
    }
    return CommandResult::stay();
}

}  // namespace vellori
