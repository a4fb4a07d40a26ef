// The map view: the composed cells of one level and the 24 of its rows that the screen shows.
#pragma once

#include <cstdint>

#include "editor/commands.h"
#include "editor/editor.h"
#include "screen/page/window.h"

namespace vellori {

// The last screen row of the view, taken from kViewWindow; the view shows kViewBottom + 1 rows.
constexpr std::int16_t kViewBottom = kViewWindow.bottom;
// The largest view_top: the view's last row is then the level's last row.
constexpr std::int16_t kViewTopMax = kLevelSide - 1 - kViewBottom;

// What the message place says while the objects are hidden.
inline constexpr char kObjectsHidden[] = "Objects hidden";

// Composes every cell of the level into cell_glyph and cell_attr, row by row. Draws nothing.
void build_cells(Editor& editor, std::int16_t level);
// Composes the one cell (x, y) of the level. Draws nothing.
void update_cell(Editor& editor, std::int16_t level, std::int16_t x, std::int16_t y);
// Draws the 64 cells of map_row on screen_row, columns 0 to 63, from the display planes.
void draw_row(Editor& editor, std::int16_t map_row, std::int16_t screen_row);
// Draws every row of the view from view_top down.
void draw_view(Editor& editor);
// Sets view_top for a cursor just placed on cursor_y: ten rows above it, kept within the level.
void entry_view_top(Editor& editor);
// Moves view_top in steps of 5 rows until cursor_y is shown.
void follow_cursor(Editor& editor);
// Brings the screen from drawn_top to view_top by one-line scrolls (or a full redraw for a jump
// larger than the view) and sets drawn_top to view_top.
void move_view(Editor& editor);

// 'h': hides the objects in the view, so that the map plane under them shows, or shows them
// again. Only the view changes: the store, the panel (which names both codes of the cursor's
// cell) and what every key does stay as they are. It lasts across levels until 'h' again.
CommandResult objects_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
