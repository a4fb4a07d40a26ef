// Text windows (fixed rectangles of the screen, each with its colour) and string output, built
// on the text page's services alone.
#pragma once

#include <cstdint>
#include <type_traits>

#include "screen/page/text_screen.h"

namespace vellori {

// Both bounds of each pair are included; only the low 8 bits of attr count.
struct TextWindow {
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;
    std::int16_t attr;
};

inline constexpr TextWindow kScreenWindow{0, 0, 79, 24, 0x0F};
// Columns 0-63 show the map, column 64 stays blank between the map and the panel.
inline constexpr TextWindow kViewWindow{0, 0, 64, 23, 0x0F};
inline constexpr TextWindow kPanelWindow{65, 0, 79, 19, 0x0F};

// Which way scroll_window moves a window's content.
enum class WindowScroll : bool { Down = false, Up = true };
// What put_window_line does with its line once written: leaves it, or pushes it up one row.
enum class AfterLine : bool { Stay = false, PushUp = true };

// The window services take both as 16-bit flag words: the word's low 16 bits not all 0 mean Up
// (PushUp), all 0 Down (Stay). For a caller that holds such a word.
template <typename Flag>
requires std::is_same_v<Flag, WindowScroll> || std::is_same_v<Flag, AfterLine>
constexpr Flag from_flag_word(int word) { return static_cast<Flag>(static_cast<std::int16_t>(word) != 0); }

// Every cell of the window becomes a space in its attribute; the cursor stays.
void clear_window(Screen& screen, const TextWindow& window);

// Moves the window's content one row up or down; the row that opens is blank in the window's
// attribute and the cursor stays.
void scroll_window(Screen& screen, const TextWindow& window, WindowScroll direction);

// Writes the text, cut to the window's width (at most 80), on the window's bottom row from its
// left column, pushes it up one row when after is PushUp, and leaves the cursor at (left,
// bottom). text ends in a NUL byte and is not changed.
void put_window_line(Screen& screen, const TextWindow& window, const char* text, AfterLine after);

// Writes text (ending in a NUL byte) from (col, row) rightwards in attr, cut so that nothing goes
// beyond column 79, never wrapped. The cursor ends on the last character written, or stays when
// nothing is written. col, row and attr count as 8-bit unsigned values.
void put_string_at(Screen& screen, int col, int row, const char* text, int attr);

// A field of width cells from (col, row): text (ending in a NUL byte, or at width) and then
// blanks to the field's end, all in attr, cut so that nothing goes beyond column 79. The cursor
// ends on the field's last cell, or stays when the field has none. col, row and attr count as
// 8-bit unsigned values.
void put_field_at(Screen& screen, int col, int row, const char* text, int width, int attr);

// Count cells from (col, row) rightwards, each glyph in its attribute, cut so that nothing goes
// beyond column 79: the cells of a row drawn in one pass, as placing the cursor on each and
// writing it would leave them. The cursor ends on the last cell written, or stays when none is.
// col and row count as 8-bit unsigned values.
void put_glyphs_at(Screen& screen, int col, int row, const std::uint8_t* glyphs, const std::uint8_t* attrs, int count);
// The same from cells held as the page holds them: each glyph followed by its attribute.
void put_cell_pairs_at(Screen& screen, int col, int row, const std::uint8_t* cells, int count);

}  // namespace vellori
