// Replace: every cell of the level, or of the marked block, that holds the cursor cell's code
// gets the current code.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// 'R', in the mode's plane: inside the marked block (the marking then ends), or without one
// across the level.
CommandResult replace_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
