// Counting a level's codes and finding its start markers in one walk of its cells.
#include "mapset/text/survey.h"

#include <algorithm>
#include <numeric>

namespace vellori {

void survey_level(const LevelStore& store, int level, LevelSurvey& survey) {
    survey = LevelSurvey{};
    const int first = level * kLevelCells;
    for (int cell = 0; cell < kLevelCells; ++cell) {
        const std::uint8_t obj = store.obj_plane[first + cell];
        ++survey.map_counts[store.map_plane[first + cell]];
        ++survey.obj_counts[obj];
        if (is_start_marker(obj)) survey.markers[survey.marker_count++] = static_cast<std::uint16_t>(cell);
    }
}

int codes_by_use(const std::array<std::uint16_t, 256>& counts, std::array<std::uint8_t, 256>& order) {
    std::iota(order.begin(), order.end(), std::uint8_t{0});
    // Ties broken by the code make the order total, so a plain sort gives it: the editor's
    // information overlay sorts while editing, where nothing may take memory from the heap.
    std::sort(order.begin(), order.end(), [&counts](std::uint8_t a, std::uint8_t b) {
        return counts[a] != counts[b] ? counts[a] > counts[b] : a < b;
    });
    return static_cast<int>(std::count_if(counts.begin(), counts.end(), [](std::uint16_t n) { return n > 0; }));
}

}  // namespace vellori
