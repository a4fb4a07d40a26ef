// The side panel and the status line: level line, title, cell information and edit mode.
#pragma once

#include <cstdint>

#include "editor/editor.h"

namespace vellori {

constexpr std::uint8_t kValueAttr = 0x1F;  // white on blue: level line, title, codes and names
constexpr int kPanelLeft = 65;
constexpr int kPanelColumns = 15;
constexpr int kStatusRow = 24;

// The level line ("Level : n ", n from 1) on row 0 and the level's title on row 1.
void show_level_title(Editor& editor, std::int16_t level);
// The map and object code of cell (x, y) of the level, each with its glyph and its name.
void show_cell_info(Editor& editor, std::int16_t level, std::int16_t x, std::int16_t y);
// The status line: the edit mode and, in the edit modes, the current code, its name and glyph.
void show_edit_mode(Editor& editor);
// Says on the status line that the last save failed (in the save's own words when it has
// them, see SetFiles::save_message); it stays until the status line is redrawn.
void show_save_failed(Editor& editor);
// Says message on the status line the same way: a save's warning, or why it failed.
void show_save_status(Editor& editor, const char* message);

}  // namespace vellori
