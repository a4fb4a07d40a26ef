// The overview ('v'): the whole level at a glance, two map cells a screen cell, with the rows
// the map view shows framed and the cursor moving over it.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

constexpr int kOverviewRows = 2 * kScreenRows;               // 50 of the level's 64 rows
constexpr int kOverviewTopMax = kLevelSide - kOverviewRows;  // 14
constexpr int kOverviewFrameCol = kLevelSide;                // column 64, beside the map
constexpr std::uint8_t kUpperHalf = 0xDF;
constexpr std::uint8_t kLowerHalf = 0xDC;

// The colour (0..15) that stands for a cell shown as glyph in attr: the colour that covers most
// of the cell. That is the glyph's own colour for a solid glyph (a full, shaded or half block)
// and the background for every other (a dot, a line, a letter, a blank), so that a wall of
// blocks and a floor of dots in one colour read apart.
std::uint8_t cell_colour(std::uint8_t glyph, std::uint8_t attr);

// The screen cell that shows an upper and a lower cell of the colours given: the brighter of
// the two colours in the foreground, so that a bright background is needed only when both are
// bright.
void half_blocks(std::uint8_t upper, std::uint8_t lower, std::uint8_t& glyph, std::uint8_t& attr);

// The first level row the overview shows for a cursor on row y, when it showed from top before:
// top stays while the cursor is among the rows shown.
int overview_top(int top, int y);

// Shows the overview until Enter or 'v' (the cursor stays where it was moved, the view follows)
// or Esc (the cursor goes back). The page is given back as it was.
CommandResult overview_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
