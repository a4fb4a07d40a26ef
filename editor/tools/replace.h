// Replace: every cell of the level that holds the cursor cell's code gets the current code.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// 'R', in the mode's plane.
CommandResult replace_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
