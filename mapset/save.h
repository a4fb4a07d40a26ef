// Saving: backups, then the MAP file and the HEAD file written anew from the level store.
#pragma once

#include <cstdint>

#include "mapset/levelstore.h"

namespace vellori {

// Writes "maptemp.wl1" and "maphead.wl1" in the current directory, after copying them to
// "maptemp.old" and "maphead.old". Prints nothing. 0 only when both files were written whole;
// otherwise nonzero, and the old files are as they were.
std::int16_t SAVE_MAPS(LevelStore& store);

}  // namespace vellori
