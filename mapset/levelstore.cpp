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

StoredPlane store_plane(LevelStore& store, std::int16_t level, Plane plane, const std::uint8_t* cells,
                        std::int16_t count) {
    if (count > kLevelCells) return StoredPlane::Refused;
    const int stored = std::max<int>(count, 0);
    auto& target = plane == Plane::Map ? store.map_plane : store.obj_plane;
    std::copy(cells, cells + stored, target.begin() + level * kLevelCells);
    if (plane == Plane::Obj) find_start(store, level, cells, stored);
    return count == kLevelCells ? StoredPlane::Whole : StoredPlane::Short;
}

}  // namespace vellori
