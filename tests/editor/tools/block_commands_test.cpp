// The commands inside a marked block: replace in it, cut it, turn and flip what was copied,
// and paste both planes; in all four directions of marking and at the level's edges.
#include <gtest/gtest.h>

#include <functional>

#include "tests/editor/tools/rows.h"

namespace vellori::test {
namespace {

constexpr std::uint8_t kCur = 0x6C;  // the map mode's current code at the start
const std::vector<int> kMapMode = script({'E', 'E'});
constexpr std::uint8_t row_code(int y) { return static_cast<std::uint8_t>(y + 1); }

std::vector<int> in_map_mode(std::initializer_list<Key> keys) { return join({kMapMode, script(keys)}); }

// Row 32's code at (11, 30) as well, inside the block (10, 30)-(12, 32).
void row_32_code_at_11_30(LevelStore& store) { store.map_plane[cell_index(0, 11, 30)] = row_code(32); }

const std::function<void(const Session&)> kMarkingEnded = [](const Session& s) {
    EXPECT_FALSE(s.state.tools.marking);
};

TEST(EditorReplace, OnlyInsideTheBlock) {
    run_rows({
        {"marked down and right", 10, 30, in_map_mode({'b', kRight, kRight, kDown, kDown, 'R'}),
         joined({map_cells(10, 32, 12, 32, kCur), map_cells(11, 30, 11, 30, kCur)}), "Replace: 4 cells", 1,
         row_32_code_at_11_30, kMarkingEnded},
        {"marked up and left", 12, 32, in_map_mode({'b', kLeft, kLeft, kUp, kUp, 'R'}),
         joined({map_cells(10, 30, 10, 30, kCur), map_cells(12, 30, 12, 30, kCur)}), "Replace: 2 cells", 1,
         row_32_code_at_11_30, kMarkingEnded},
        {"marked up and right", 10, 32, in_map_mode({'b', kRight, kRight, kUp, kUp, 'R'}),
         joined({map_cells(10, 30, 10, 30, kCur), map_cells(12, 30, 12, 30, kCur)}), "Replace: 2 cells", 1,
         row_32_code_at_11_30, kMarkingEnded},
        {"marked down and left", 12, 30, in_map_mode({'b', kLeft, kLeft, kDown, kDown, 'R'}),
         joined({map_cells(10, 32, 12, 32, kCur), map_cells(11, 30, 11, 30, kCur)}), "Replace: 4 cells", 1,
         row_32_code_at_11_30, kMarkingEnded},
        {"in the level's corner", 63, 63, in_map_mode({'b', kLeft, kUp, 'R'}), map_cells(62, 62, 63, 62, kCur),
         "Replace: 2 cells", 1, nullptr, kMarkingEnded},
        {"a block of one cell", 0, 0, in_map_mode({'b', 'R'}), map_cells(0, 0, 0, 0, kCur), "Replace: 1 cell"},
        {"a block a find held", 10, 30, in_map_mode({'b', kRight, kRight, kDown, kDown, '*', 'R'}),
         joined({map_cells(10, 32, 12, 32, kCur), map_cells(11, 30, 11, 30, kCur)}), "Replace: 4 cells", 1,
         row_32_code_at_11_30, kMarkingEnded},
        {"without a block, across the level", 10, 30, in_map_mode({'R'}), map_cells(0, 30, 63, 30, kCur),
         "Replace: 64 cells"},
        {"in Obj mode, in the block", 4, 4, script({'E', '.', 'b', kRight, kRight, kDown, kDown, 'R'}),
         CellWants{{Plane::Obj, 4, 4, 0x01}, {Plane::Obj, 5, 4, 0x01}, {Plane::Obj, 6, 4, 0x01},
                   {Plane::Obj, 4, 5, 0x01}, {Plane::Obj, 6, 5, 0x01}, {Plane::Obj, 4, 6, 0x01},
                   {Plane::Obj, 5, 6, 0x01}, {Plane::Obj, 6, 6, 0x01}},
         "Replace: 8 cells"},
    });
}

}  // namespace
}  // namespace vellori::test
