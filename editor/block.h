// Block marking: the rectangle between where 'b' was pressed and the cursor, highlighted in the
// view while it is marked, and the commands that work on it.
#pragma once

#include <cstdint>
#include <optional>

#include "editor/commands.h"

namespace vellori {

// 'b': starts marking at the cursor, or ends the marking without a change.
std::optional<std::int16_t> BLOCK_COMMAND(Editor& editor, std::int16_t level, const EditCommand& command);
// 'o' with a block: its outline gets the current code, and the marking ends.
std::optional<std::int16_t> OUTLINE_COMMAND(Editor& editor, std::int16_t level, const EditCommand& command);

// The marked block (only meaningful while marking).
CellRect MARKED_BLOCK(const Editor& editor);
// Brings the highlight on the page to the marked block (before each key is read); the cells it
// leaves get their own look back.
void SHOW_BLOCK(Editor& editor);
// Ends the marking and gives the highlighted cells their own look back; nothing when not marking.
void END_BLOCK(Editor& editor);
// Writes the current code of the mode into the cells of rect for which keep is true, as one
// step of kind; redraws them and says how many changed.
using CellFilter = bool (*)(const CellRect& rect, int x, int y);
void PAINT_RECT(Editor& editor, std::int16_t level, const CellRect& rect, StepKind kind, CellFilter keep,
                const char* verb);

}  // namespace vellori
