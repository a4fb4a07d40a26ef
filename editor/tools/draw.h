// Drawing: while it is on, the current code goes into every cell the cursor passes or lands on.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// 'd': drawing on (the cursor cell painted at once) or off.
CommandResult draw_command(Editor& editor, std::int16_t level, const EditCommand& command);
// Paints the cells from (from_x, from_y) to the cursor, both included, when drawing is on; the
// first is left out when it is the cell keep_cursor_cell kept.
void draw_path(Editor& editor, std::int16_t level, std::int16_t from_x, std::int16_t from_y);
// The current code changed while drawing: the cursor cell keeps the code it was painted with,
// and the next move paints from the cell after it. Nothing when drawing is off.
void keep_cursor_cell(Editor& editor);
// Drawing off, its stroke ended; nothing when it is off.
void end_draw(Editor& editor);

}  // namespace vellori
