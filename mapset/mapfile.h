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
// When the HEAD file did not list the level, "BAD level call" is printed, the file is closed and
// the result is 0: the level stays as it was (zeros) and the listed levels can still be edited.
std::int16_t LOAD_LEVEL(LevelStore& store, MapLoader& loader, Console& console, const char* path,
                        std::int16_t level);

// The steps of LOAD_LEVEL. OPEN_MAP: 0 open at offset 0, 1 cannot be opened (message printed).
std::int16_t OPEN_MAP(MapLoader& loader, Console& console, const char* path);
// 0 the level's header was read and map_file stands after it; 1 the level is not listed.
std::int16_t SEEK_LEVEL(LevelStore& store, MapLoader& loader, Console& console, std::int16_t level);
// 0 a PLANE_MARK was read and map_file stands after it; 1 the file ended first.
std::int16_t WIND_FWD_MARK(MapLoader& loader, Console& console);
void CLOSE_MAP(MapLoader& loader);

}  // namespace vellori
