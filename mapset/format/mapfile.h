// The MAP file and the loading of one level from it into the level store.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "mapset/format/load_messages.h"
#include "mapset/format/wordcode.h"
#include "mapset/levelstore.h"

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
    const char* map_path = nullptr;  // the path map_file was opened at, for the messages
    // The words after a level's header are read a block of the file at a time.
    std::array<std::uint8_t, kReadBlockBytes> read_block{};
    int block_taken = 0;           // bytes of read_block already read as words
    int block_filled = 0;          // bytes of read_block that hold the file's bytes
    std::int64_t file_offset = 0;  // where map_file stands
    bool read_failed = false;      // the last short read was an error, not the end of the file
    // Test seam, standing in for a failing disk: reading at or past this offset of the MAP file
    // fails.
    std::optional<std::int64_t> fail_read_at;
};

// How loading a level ended.
enum class LevelLoad : std::uint8_t {
    Loaded,        // read, whole or damaged, or refused as not listed
    MapNotOpened,  // the MAP file cannot be opened, or is not a regular file
    NoPlaneMark,   // the file ended before a plane mark followed the level's header
};

// Loads level (0..9) from the MAP file at path, adding what it has to say to said. What went
// wrong on the way is recorded in store.damage.levels[level]; the level shows what the loading
// rules make of the file's bytes. A level the HEAD file does not list is refused with a message
// (LevelNotListed), and the result is Loaded: the level stays as it was (zeros) and the listed
// levels can still be edited.
LevelLoad load_level(LevelStore& store, MapLoader& loader, LoadMessages& said, const char* path, std::int16_t level);

// The steps of load_level, each adding its messages to said for the level. open_map: false when
// the file cannot be opened, else it is open at offset 0.
bool open_map(MapLoader& loader, LoadMessages& said, const char* path, std::int16_t level);
// True when the level's header was read and map_file stands after it; false: it is not listed.
bool seek_level(LevelStore& store, MapLoader& loader, LoadMessages& said, std::int16_t level);
// True when a kPlaneMark was read and map_file stands after it; false: the file ended first.
bool wind_forward_to_mark(MapLoader& loader, LoadMessages& said, std::int16_t level);
void close_map(MapLoader& loader);

}  // namespace vellori
