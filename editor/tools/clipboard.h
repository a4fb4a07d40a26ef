// The clipboard: both planes of a block copied with 'y', pasted with 'p' (the mode's plane) or
// 'P' (both) in any level.
#pragma once

#include <array>
#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// Up to a whole level; width 0 is empty. Cells row after row, width a row.
struct Clipboard {
    std::array<std::uint8_t, kLevelCells> map{};
    std::array<std::uint8_t, kLevelCells> obj{};
    std::int16_t width = 0;
    std::int16_t height = 0;
};

// 'y' with a block: copies it and ends the marking.
CommandResult copy_command(Editor& editor, std::int16_t level, const EditCommand& command);
// 'p' (arg 0) and 'P' (arg 1): the clipboard's top-left cell at the cursor, cut at the edges.
CommandResult paste_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
