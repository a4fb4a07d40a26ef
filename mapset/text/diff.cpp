// Walking two level stores side by side and reporting every difference.
#include "mapset/text/diff.h"

#include "mapset/store_edit.h"

namespace vellori {

// Reports to the sink where one level's title, magic words and cells differ between two stores,
// and returns the differing cells of both planes together, leaving the headers out of the count.
int diff_level(const LevelStore& a, const LevelStore& b, int level, DiffSink& sink) {
    const LevelHeader& ha = a.level_headers[level];
    const LevelHeader& hb = b.level_headers[level];
    if (ha.title != hb.title) sink.title_differs(level, ha.title, hb.title);
    if (ha.magic_code != hb.magic_code) sink.magic_differs(level, ha.magic_code, hb.magic_code);
    int cells = 0;
    for (Plane plane : {Plane::Map, Plane::Obj}) {
        const auto& pa = plane_cells(a, plane);
        const auto& pb = plane_cells(b, plane);
        for (int cell = 0; cell < kLevelCells; ++cell) {
            // Cell 130 of level 1 is at 4096 + 130 = 4226 and is reported as x 2, y 2.
            const int i = level * kLevelCells + cell;
            if (pa[i] == pb[i]) continue;
            ++cells;
            sink.cell_differs({level, plane, cell % kLevelSide, cell / kLevelSide, pa[i], pb[i]});
        }
    }
    return cells;
}

}  // namespace vellori
