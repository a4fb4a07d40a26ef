// Block marking: the rectangle between where 'b' was pressed and the cursor (or the corner a
// find inside it held), highlighted in the view while it is marked, and the commands that work
// on it.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// 'b': starts marking at the cursor, or ends the marking without a change.
CommandResult block_command(Editor& editor, std::int16_t level, const EditCommand& command);
// 'o' with a block: its outline gets the current code, and the marking ends.
CommandResult outline_command(Editor& editor, std::int16_t level, const EditCommand& command);

// The marked block (only meaningful while marking).
CellRect marked_block(const Editor& editor);
// Holds the marked block as it is: from now on the cursor moves without changing it. Nothing
// when no block is marked.
void hold_block(Editor& editor);
// Brings the highlight on the page to the marked block (before each key is read); the cells it
// leaves get their own look back.
void show_block(Editor& editor);
// Ends the marking and gives the highlighted cells their own look back; nothing when not marking.
void end_block(Editor& editor);
// Writes the current code of the mode into the cells of rect for which keep is true, as one
// step of kind; redraws them and says how many changed.
using CellFilter = bool (*)(const CellRect& rect, int x, int y);
void paint_rect(Editor& editor, std::int16_t level, const CellRect& rect, StepKind kind, CellFilter keep,
                const char* verb);

}  // namespace vellori
