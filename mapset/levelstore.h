// The level store: all ten levels of the map set in memory, the one model every part works on.
#pragma once

#include <array>
#include <cstdint>

#include "mapset/disk_state.h"
#include "mapset/store_observer.h"

namespace vellori {

constexpr int kLevels = kDamageLevels;
constexpr int kLevelSide = 64;                        // columns and rows of a level
constexpr int kLevelCells = kLevelSide * kLevelSide;  // 4096
constexpr int kOffsetSlots = 20;                      // room in level_offsets
constexpr int kHeaderBytes = 38;

constexpr std::uint16_t kPlaneMark = 0x2000;
constexpr std::uint16_t kRunTag = 0xABCD;
constexpr std::uint16_t kHeadTag = 0xABCD;
constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr char kMapSignature[] = "VLriv2.0";  // written without its terminating zero

// The object codes that mark where a level starts; the last of them in row order counts.
inline constexpr std::array<std::uint8_t, 4> kStartMarkers = {0x13, 0x14, 0x15, 0x16};

// The 38-byte per-level record, field for field as stored in the MAP file (little-endian there).
struct LevelHeader {
    std::uint32_t map_start = 0;
    std::uint32_t obj_start = 0;
    std::uint32_t obj_end = 0;
    std::uint16_t map_len = 0;
    std::uint16_t obj_len = 0;
    std::array<std::uint16_t, 3> magic_code{};
    std::array<std::uint8_t, 16> title{};  // text up to its first zero byte, or all 16 bytes
};

struct LevelStore {
    std::array<std::uint8_t, kLevels * kLevelCells> map_plane{};
    std::array<std::uint8_t, kLevels * kLevelCells> obj_plane{};
    std::array<LevelHeader, kLevels> level_headers{};
    std::array<std::uint8_t, kLevels> start_x{};
    std::array<std::uint8_t, kLevels> start_y{};
    std::array<std::uint32_t, kOffsetSlots> level_offsets{};
    std::int16_t level_count = 0;
    StoreObservers observers;  // told of every change made while editing (see store_edit.h)
    LoadDamage damage;         // what went wrong while the set loaded
};

constexpr int cell_index(int level, int x, int y) { return level * kLevelCells + y * kLevelSide + x; }

// How much of a decoded plane store_plane stored.
enum class StoredPlane : std::uint8_t {
    Short,    // fewer than 4096 cells: those stored, the rest of the level's plane as it was
    Whole,    // exactly 4096 cells
    Refused,  // more than 4096 cells: nothing stored
};

// Copies one decoded plane into the store, and for the OBJ plane finds the level's start marker.
StoredPlane store_plane(LevelStore& store, std::int16_t level, Plane plane, const std::uint8_t* cells,
                        std::int16_t count);

}  // namespace vellori
