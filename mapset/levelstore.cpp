// Storing a decoded plane into the level store, and finding the level's start marker on the way.
#include "mapset/levelstore.h"

#include <string.h>

#include <algorithm>
#include <cstddef>

namespace vellori {

namespace {

// The start position is the last marker in row order: the greatest index that holds any of the
// four marker codes. The library's backward byte search is much faster than a walk of the cells.
void find_start(LevelStore& store, std::int16_t level, const std::uint8_t* cells, int stored) {
    std::ptrdiff_t last = -1;
    for (std::uint8_t marker : kStartMarkers) {
        const void* found = ::memrchr(cells, marker, static_cast<std::size_t>(stored));
        if (found != nullptr) last = std::max(last, static_cast<const std::uint8_t*>(found) - cells);
    }
    if (last < 0) return;
    store.start_x[level] = static_cast<std::uint8_t>(last % kLevelSide);
    store.start_y[level] = static_cast<std::uint8_t>(last / kLevelSide);
}

}  // namespace

std::int16_t store_plane(LevelStore& store, std::int16_t level, std::int16_t plane, const std::uint8_t* cells,
                         std::int16_t count) {
    if (count > kLevelCells) return 1;
    const int stored = std::max<int>(count, 0);
    auto& target = plane == 0 ? store.map_plane : store.obj_plane;
    std::copy(cells, cells + stored, target.begin() + level * kLevelCells);
    if (plane != 0) find_start(store, level, cells, stored);
    return count == kLevelCells ? 2 : 0;
}

}  // namespace vellori
