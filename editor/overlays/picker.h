// The code picker (Tab): an overlay over the map view listing the codes of the edit mode's table
// that a code file defines, plus the current code, each with its number, glyph and name.
#pragma once

#include "editor/commands.h"

namespace vellori {

// Where the picker stands on the page: over the map view, two columns of codes.
constexpr int kPickerLeft = 8;
constexpr int kPickerRight = 55;
constexpr int kPickerRows = 22;               // rows 1 to 22, inside the frame
constexpr int kPickerColumnWidth = 23;        // " 6c G Name____________ "
constexpr int kPickerPage = 2 * kPickerRows;  // codes shown at once

// Opens the picker and reads keys until it closes: Up and Down move the choice by one, Left and
// Right by a column, PgUp and PgDn by a page, Home and End to the first and last code; two hex
// digits typed move it to that code, which joins the list in its place when no code file
// defines it; Enter or Space make the
// choice the mode's current code, Esc closes it unchanged; a left click on a code chooses that
// code, the wheel moves the choice three codes. Other keys do nothing. The page comes back exactly as it was (the
// status line then shows a new current code). In mode Off it only says that a mode is needed. Returns false when no key
// will ever come, at once.
bool run_code_picker(Editor& editor);
// Tab: the picker as a command; in mode Off it first switches to Map mode and says so in the
// message place. It leaves the editor when no key will ever come.
CommandResult picker_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
