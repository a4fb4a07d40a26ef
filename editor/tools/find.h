// Find: the cursor to the next or the previous cell, in row order and round, that holds a code;
// inside the marked block when there is one, else in the whole level.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// '/' (arg 1) and '\' (arg -1): the current code of the mode's plane, from the cell after (or
// before) the cursor's, the cursor's own cell last. The message says which of how many it
// found ("Found 3 of 17"), that the cursor's cell is the only one, or "Not found". A block
// marked is held as it is, so that further finds go through the same block.
CommandResult find_command(Editor& editor, std::int16_t level, const EditCommand& command);
// '*': the same forwards, for the code the cursor cell holds in the mode's plane.
CommandResult find_cell_code_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
