// The MAP file and the loading of one level from it into the level store.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "mapset/format/wordcode.h"
#include "mapset/levelstore.h"
#include "screen/page/console.h"

namespace vellori {

constexpr int kPlaneBufferBytes = 6400;
// The most bytes a level needs after its header (its first mark and two planes of 4097 words),
// so that one read takes in a whole level.
constexpr int kReadBlockBytes = 2 + 4 * kMaxPlaneWords;

// The loader's state: the decoder (kept across every plane of the run) and the plane buffer.
// map_file is open only within one call of load_level.
struct MapLoader {
    DecoderState decoder;
    std::array<std::uint8_t, kPlaneBufferBytes> plane_buffer{};
    std::int16_t position = 0;
    std::FILE* map_file = nullptr;
    // The words after a level's header are read a block of the file at a time.
    std::array<std::uint8_t, kReadBlockBytes> read_block{};
    int block_taken = 0;           // bytes of read_block already read as words
    int block_filled = 0;          // bytes of read_block that hold the file's bytes
    std::int64_t file_offset = 0;  // where map_file stands
    bool read_failed = false;      // the last short read was an error, not the end of the file
    // Test seam, standing in for a failing disk: reading at or past this offset of the MAP file
    // fails (-1: never).
    std::int64_t fail_read_at = -1;
};

// Loads level (0..9) from the MAP file at path: 0 read, 1 the file cannot be opened (or is not
// a regular file), 2 no plane mark followed the header. Messages go to console. What went
// wrong on the way is recorded in store.damage.levels[level]; the level loads as it always did.
// When the HEAD file did not list the level, "BAD level call" is printed, the file is closed and
// the result is 0: the level stays as it was (zeros) and the listed levels can still be edited.
std::int16_t load_level(LevelStore& store, MapLoader& loader, Console& console, const char* path, std::int16_t level);

// The steps of load_level. open_map: 0 open at offset 0, 1 cannot be opened (message printed).
std::int16_t open_map(MapLoader& loader, Console& console, const char* path);
// 0 the level's header was read and map_file stands after it; 1 the level is not listed.
std::int16_t seek_level(LevelStore& store, MapLoader& loader, Console& console, std::int16_t level);
// 0 a kPlaneMark was read and map_file stands after it; 1 the file ended first.
std::int16_t wind_forward_to_mark(MapLoader& loader, Console& console);
void close_map(MapLoader& loader);

}  // namespace vellori
