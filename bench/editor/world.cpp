// The benchmarks' level store and code tables: rooms, walls, floors and objects from a fixed seed.
#include "bench/editor/world.h"

#include <cstdio>

namespace vellori::bench {

void fill(World& world) {
    for (int c = 0; c < kCodes; ++c) {
        world.codes.map_codes[c].glyph = static_cast<std::uint8_t>(c);
        world.codes.map_codes[c].attr = static_cast<std::uint8_t>(c * 7);
        world.codes.obj_codes[c].glyph = static_cast<std::uint8_t>(255 - c);
        world.codes.obj_codes[c].attr = static_cast<std::uint8_t>(c * 13);
        std::snprintf(world.codes.map_codes[c].name.data(), kNameChars + 1, "Map_code_%02x", c);
        std::snprintf(world.codes.obj_codes[c].name.data(), kNameChars + 1, "Obj_%02x", c);
    }
    std::uint32_t seed = 99;
    for (int level = 0; level < kLevels; ++level) {
        for (int y = 0; y < kLevelSide; ++y) {
            for (int x = 0; x < kLevelSide; ++x) {
                seed = seed * 1103515245u + 12345u;
                const bool wall = x % 16 == 0 || y % 12 == 0;
                const auto cell = static_cast<std::size_t>(cell_index(level, x, y));
                world.store.map_plane[cell] = static_cast<std::uint8_t>(wall ? 0x01 : 0x60 + level);
                world.store.obj_plane[cell] = (seed >> 24) % 16 == 0 ? static_cast<std::uint8_t>((seed >> 8) % 64) : 0;
            }
        }
    }
    for (int level = 0; level < kLevels; ++level) {
        world.store.start_x[level] = static_cast<std::uint8_t>(level * 6);
        world.store.start_y[level] = static_cast<std::uint8_t>(level * 7);
    }
}

}  // namespace vellori::bench
