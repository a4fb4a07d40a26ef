// The MAP file and the loading of one level from it into the level store.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "mapset/levelstore.h"
#include "mapset/wordcode.h"
#include "screen/console.h"

namespace vellori {

constexpr int PLANE_BUFFER_BYTES = 6400;

// The loader's state: the decoder (kept across every plane of the run) and the plane buffer.
// map_file is open only within one call of LOAD_LEVEL.
struct MapLoader {
    DecoderState decoder;
    std::array<std::uint8_t, PLANE_BUFFER_BYTES> plane_buffer{};
    std::int16_t position = 0;
    std::FILE* map_file = nullptr;
};

// Loads level (0..9) from the MAP file at path: 0 read, 1 the file cannot be opened, 2 no plane
// mark followed the header. Messages go to console.
std::int16_t LOAD_LEVEL(LevelStore& store, MapLoader& loader, Console& console, const char* path,
                        std::int16_t level);

}  // namespace vellori
