// The mouse in the editor: clicks move the cursor, a left drag places the current code along
// its path, a right click gets a cell's code, the wheel moves the cursor.
#pragma once

#include "editor/commands.h"

namespace vellori {

constexpr int kWheelRows = 3;  // also the codes the wheel moves in the picker

// Carries out one mouse report on the level being edited. Only the map view (columns 0-63,
// rows 0-23) takes clicks; the wheel works anywhere. A left press moves the cursor to its cell
// (and, while drawing is on, places the current code there); a drag from there in an edit mode
// places the current code in every cell of its path, the press cell included, all as one step
// (of kind Draw) that the release ends; in mode Off the cursor just follows. Of a drag out
// beside the view and back only the cells in the view on its way are placed; held past the
// view's bottom edge (on the status row, say), or on its top row while rows above are hidden,
// each report scrolls the view a row and the drag goes on there. A right press gets the cell's code into
// the current code, as 'G' does for the cursor cell. The wheel moves the cursor kWheelRows rows up or down.
void mouse_event(Editor& editor, std::int16_t level, const MouseEvent& event);

// Ends the drag's step if one is open, and forgets the held button: any key but a mouse report
// comes between a press and its release only when the release was lost.
void end_mouse_stroke(Editor& editor);

// A mouse report (Key::mouse()): the report in Screen::mouse as a command.
CommandResult mouse_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
