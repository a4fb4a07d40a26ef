// The demo map set's levels, drawn into a level store: the maker writes them as a map set, and
// tests look at them as the editor shows them.
#pragma once

#include "mapset/levelstore.h"

namespace vellori {

// Draws level number (0..9) of the demo set into the store: both planes and the title.
void make_demo_level(LevelStore& store, int number);

}  // namespace vellori
