// The clipboard: both planes of a block copied with 'y' or cut with 'x', turned or flipped,
// and pasted with 'p' (the mode's plane) or 'P' (both) in any level.
#pragma once

#include <array>
#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// Up to a whole level; width 0 is empty. Cells row after row, width a row. The spare planes
// are room for a turn or a flip to write into.
struct Clipboard {
    std::array<std::uint8_t, kLevelCells> map{};
    std::array<std::uint8_t, kLevelCells> obj{};
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::array<std::uint8_t, kLevelCells> spare_map{};
    std::array<std::uint8_t, kLevelCells> spare_obj{};
};

// 'y' with a block: copies it and ends the marking.
CommandResult copy_command(Editor& editor, std::int16_t level, const EditCommand& command);
// 'x' with a block: copies it, and fills it with the current codes of both planes (in every
// mode, as one step of kind Cut); the marking ends.
CommandResult cut_command(Editor& editor, std::int16_t level, const EditCommand& command);
// ']' (arg 0) and '[' (arg 1): the copied block a quarter turn clockwise or anticlockwise;
// '|' (arg 2): flipped left to right; '-' (arg 3): flipped top to bottom. The message gives the
// new size; the next paste takes the result.
CommandResult transform_command(Editor& editor, std::int16_t level, const EditCommand& command);
// 'p' (arg 0) and 'P' (arg 1): the clipboard's top-left cell at the cursor, cut at the edges.
// 'P' leaves a cell's object where the copied cell has none (object code 0), and says so when
// the level then holds more than one start marker.
CommandResult paste_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
