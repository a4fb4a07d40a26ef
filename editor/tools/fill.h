// Filling: a marked block with the current code, or without one the 4-connected region of the
// cursor cell's code.
#pragma once

#include <array>
#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// The cells a flood fill still has to look around. Each cell of a level goes in at most once
// (it takes the new code as it goes in), so one level's worth is always room enough.
struct FillStack {
    std::array<std::uint16_t, kLevelCells> cells{};
};

// 'f': fills the marked block and ends the marking, or flood fills from the cursor cell.
CommandResult fill_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
