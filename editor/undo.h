// Undo and redo: the level's last step taken back or replayed, the cursor on what changed.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// 'u' and Ctrl-Z (arg 0), 'U', Ctrl-Y and Ctrl-R (arg 1).
CommandResult undo_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
