// The HEAD file: the table of offsets at which each level's header starts in the MAP file.
#pragma once

#include <cstdint>

#include "mapset/levelstore.h"
#include "screen/console.h"

namespace vellori {

constexpr int HEAD_ENTRIES = 100;  // entries in a HEAD file written by saving

// Reads the HEAD file at path into level_offsets and level_count. 0 on success; 1 when the file
// cannot be opened or its tag is wrong, after printing the message on console.
std::int16_t READ_HEAD(LevelStore& store, Console& console, const char* path);

}  // namespace vellori
