// Go to ('j'): a column and a row typed on the status row, and the cursor moved there.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// Asks on the status row for "column,row" (decimal, 0 to 63 each, as the information overlay
// and the text form give them; a blank may stand for the comma or beside it). Digits, ',' and
// blanks are typed, Backspace takes the last one off; Enter with a position moves the cursor
// there (the view follows), Enter with anything else says why in the prompt and waits for a
// better one; Esc drops it. The status row comes back exactly. With a block marked the block
// stays marked. It leaves the editor when no key will ever come.
CommandResult go_to_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
