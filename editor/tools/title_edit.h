// Editing a level's title ('t') on the status line.
#pragma once

#include "editor/commands.h"

namespace vellori {

constexpr int kTitleChars = 16;  // the title field's bytes: a title of 16 has no zero after it

// Shows the title on the status line for editing, as a line editor does: printable characters
// go in at the cursor (up to 16), Left, Right, Home and End move the cursor (the terminal's
// cursor shows it), Backspace takes off the character before it and Delete the one under it;
// the cursor starts at the end. Enter keeps the title, Esc drops the edit. A kept title
// that differs is written as one step (of kind Title) and sets map_altered; the panel then
// shows it. The status line comes back exactly. Returns false when no key will ever come (the
// edit is then dropped).
bool edit_title(Editor& editor, std::int16_t level);
// 't': the title edit as a command; it leaves the editor when no key will ever come.
CommandResult title_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
