// The side panel and the status line: level line, title, cell information and edit mode.
#pragma once

#include <cstdint>

#include "editor/editor.h"

namespace vellori {

constexpr std::uint8_t VALUE_ATTR = 0x1F;  // white on blue: level line, title, codes and names
constexpr int PANEL_LEFT = 65;
constexpr int PANEL_COLUMNS = 15;
constexpr int STATUS_ROW = 24;

// The level line ("Level : n ", n from 1) on row 0 and the level's title on row 1.
void SHOW_LEVEL_TITLE(Editor& editor, std::int16_t level);
// The map and object code of cell (x, y) of the level, each with its glyph and its name.
void SHOW_CELL_INFO(Editor& editor, std::int16_t level, std::int16_t x, std::int16_t y);
// The status line: the edit mode and, in the edit modes, the current code, its name and glyph.
void SHOW_EDIT_MODE(Editor& editor);
// Says on the status line that the last save failed (in the save's own words when it has
// them, see store.last_save); it stays until the status line is redrawn.
void SHOW_SAVE_FAILED(Editor& editor);
// Says message on the status line the same way: a save's warning, or why it failed.
void SHOW_SAVE_STATUS(Editor& editor, const char* message);

}  // namespace vellori
