// Undo and redo: the level's last step taken back or replayed, the cursor on what changed.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// 'u' and Ctrl-Z (arg 0), 'U', Ctrl-Y and Ctrl-R (arg 1). A step of two levels (a swap) is
// undone or redone from either level, both levels together; when the other level has steps to
// undo (or redo) before it, nothing changes and the message says on which level.
CommandResult undo_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
