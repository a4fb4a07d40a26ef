// The information overlay ('i'): the cursor's cell, every code each plane uses with its count,
// the start markers and the codes that no code file defines, all of them, in as many rows as
// they take. Any key closes it; when those rows make the page taller than the screen, Up, Down,
// PgUp, PgDn, Home and End scroll it and any other key closes it.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// The rows of the two lists of codes, one list a plane side by side, when the undefined codes
// take one row (each more row moves them one down); a longer list ends in a line that counts
// the rest.
constexpr int kInfoFirstListRow = 5;
constexpr int kInfoListRows = 19;

CommandResult info_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
