// What one level holds at a glance: how often each code is used in each plane, and its start markers.
#pragma once

#include <array>
#include <cstdint>

#include "mapset/levelstore.h"

namespace vellori {

struct LevelSurvey {
    std::array<std::uint16_t, 256> map_counts{};  // cells of the MAP plane per map code
    std::array<std::uint16_t, 256> obj_counts{};  // cells of the OBJ plane per object code
    // Cell indices (y * 64 + x) of the start markers in row order; the last one is where the
    // level starts when it is loaded.
    std::array<std::uint16_t, kLevelCells> markers{};
    int marker_count = 0;

    // The start as loading finds it: the last marker, or none (the level then starts at 0,0).
    bool has_start() const { return marker_count > 0; }
    int start_x() const { return has_start() ? markers[marker_count - 1] % kLevelSide : 0; }
    int start_y() const { return has_start() ? markers[marker_count - 1] / kLevelSide : 0; }
};

constexpr bool is_start_marker(std::uint8_t obj_code) {
    for (std::uint8_t marker : kStartMarkers) {
        if (marker == obj_code) return true;
    }
    return false;
}

void survey_level(const LevelStore& store, int level, LevelSurvey& survey);

// The codes of a plane's counts that are used, most used first (ties by code); returns how many.
int codes_by_use(const std::array<std::uint16_t, 256>& counts, std::array<std::uint8_t, 256>& order);

}  // namespace vellori
