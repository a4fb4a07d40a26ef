// Comparing two map sets level by level: every cell whose code differs, and the headers' texts.
#pragma once

#include <cstdint>

#include "mapset/levelstore.h"

namespace vellori {

struct CellChange {
    int level = 0;  // 0..9
    Plane plane = Plane::Map;
    int x = 0;
    int y = 0;
    std::uint8_t before = 0;  // the code in the first set
    std::uint8_t after = 0;   // the code in the second set
};

// Told of each difference in order: level by level, the MAP plane then the OBJ plane, cells in
// row order.
class DiffSink {
public:
    virtual ~DiffSink() = default;
    virtual void title_differs(int level, const Title& before, const Title& after) = 0;
    virtual void magic_differs(int level, const std::array<std::uint16_t, 3>& before,
                               const std::array<std::uint16_t, 3>& after) = 0;
    virtual void cell_differs(const CellChange& change) = 0;
};

// Compares what loading gives of two sets: the planes, the titles and the magic words (the
// position fields and offsets are the files' layout, not the levels). Returns the number of
// cells that differ in level.
int diff_level(const LevelStore& a, const LevelStore& b, int level, DiffSink& sink);

}  // namespace vellori
