// The commands on the level and its cursor: switching levels, moving, the edit mode and the
// current code, get, place, clear, save and leave.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// F1 to F10: goes to level arg (0..9) at once, asking nothing, even with unsaved changes.
CommandResult switch_level_command(Editor& editor, std::int16_t level, const EditCommand& command);
// The moving keys: arg and arg2 are the column and row steps, the result kept within the level
// (so Home and End are steps of 63). While drawing, every cell on the way is painted.
CommandResult move_command(Editor& editor, std::int16_t level, const EditCommand& command);
// 'E': the next edit mode, Off, Obj, Map and round again.
CommandResult mode_command(Editor& editor, std::int16_t level, const EditCommand& command);
// ',' '.' '<' '>': arg is added to the mode's current code, modulo 256. Nothing in mode Off, not
// even the status line.
CommandResult change_code_command(Editor& editor, std::int16_t level, const EditCommand& command);
// 'G': the cursor cell's code of the mode's plane becomes the current code.
CommandResult get_code_command(Editor& editor, std::int16_t level, const EditCommand& command);
// Space: the current code into the cursor cell of the mode's plane; marks the set altered even
// when the cell held the code already.
CommandResult place_command(Editor& editor, std::int16_t level, const EditCommand& command);
// 'c': every cell of the level in both planes gets the current codes, in every mode; the level
// is entered again.
CommandResult clear_command(Editor& editor, std::int16_t level, const EditCommand& command);
// 'S': saves the whole map set (asking first when another program changed the files). Only a
// save that wrote both files clears map_altered, and shows "Saved" in the message place; a failed
// one says so on the status line.
CommandResult save_command(Editor& editor, std::int16_t level, const EditCommand& command);
// Esc: ends block marking or drawing first; only from plain editing does it leave, once the key
// source confirms that the Esc was no start of another key. With unsaved changes it asks whether
// to save; a yes whose save failed stays on the level with its changes.
CommandResult leave_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
