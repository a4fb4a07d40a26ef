// Storing a decoded plane into the level store, and finding the level's start marker on the way.
#include "mapset/levelstore.h"

#include <algorithm>

namespace vellori {

namespace {

constexpr bool is_start_marker(std::uint8_t code) { return code >= 0x13 && code <= 0x16; }

// The start position is the last marker in row order, so the search runs backwards from the end
// of what was stored and stops at the first marker it meets.
void find_start(LevelStore& store, std::int16_t level, const std::uint8_t* cells, int stored) {
    for (int c = stored - 1; c >= 0; --c) {
        if (is_start_marker(cells[c])) {
            store.start_x[level] = static_cast<std::uint8_t>(c % LEVEL_SIDE);
            store.start_y[level] = static_cast<std::uint8_t>(c / LEVEL_SIDE);
            return;
        }
    }
}

}  // namespace

std::int16_t STORE_PLANE(LevelStore& store, std::int16_t level, std::int16_t plane,
                         const std::uint8_t* cells, std::int16_t count) {
    if (count > LEVEL_CELLS) return 1;
    const int stored = std::max<int>(count, 0);
    auto& target = plane == 0 ? store.map_plane : store.obj_plane;
    std::copy(cells, cells + stored, target.begin() + level * LEVEL_CELLS);
    if (plane != 0) find_start(store, level, cells, stored);
    return count == LEVEL_CELLS ? 2 : 0;
}

}  // namespace vellori
