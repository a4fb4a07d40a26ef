// Find: the cursor to the next cell, in row order and wrapping, that holds the current code.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// '/': the cells after the cursor's to the level's end, then from its start; the cursor's own
// cell last. "Not found" when no cell of the mode's plane holds the code.
CommandResult find_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
