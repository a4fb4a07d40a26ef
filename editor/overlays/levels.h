// The level overlay ('l'): the ten levels with their numbers and titles, from which the level
// being edited is copied over another or swapped with it, or another is gone to.
#pragma once

#include <cstdint>

#include "editor/commands.h"

namespace vellori {

// Where the overlay stands on the page: a frame over the middle of the map view.
constexpr int kLevelsLeft = 11;
constexpr int kLevelsRight = 52;
constexpr int kLevelsTop = 3;
constexpr int kLevelsFirstRow = kLevelsTop + 2;  // the first level's line

// Both planes and the title of level from written over level to, as one step (of kind
// CopyLevel) of level to; the magic words stay each level's own. Returns the cells and titles
// it changed.
int copy_level(LevelStore& store, std::int16_t from, std::int16_t to);
// Levels a and b exchange both planes and their titles, as one step (of kind SwapLevels) made
// on a that changes both. Returns the cells and titles it changed.
int swap_levels(LevelStore& store, std::int16_t a, std::int16_t b);

// Opens the overlay on the level being edited and reads keys until it closes: Up, Down, Home,
// End, PgUp and PgDn choose a level, and so do the digits (1 to 9, 0 for level 10); c copies
// the level being edited over the chosen one, s swaps the two, Enter goes to the chosen level
// as its F key does, Esc or l closes the overlay with the page exactly as it was. After a copy
// or a swap the editor goes to the chosen level with the cursor and the view where they were,
// and says what was done; each is one step that undo takes back (see UndoHistory). Leaves the
// editor when no key will ever come.
CommandResult levels_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
