// Key-script rows for the editing tools: the keys, the cells they leave, and the same cells
// after undoing and redoing their steps and in the files a save then writes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/editor/session.h"

namespace vellori::test {

// A cell a row expects to hold code, on level index 0.
struct CellWant {
    Plane plane = Plane::Map;
    int x = 0, y = 0;
    std::uint8_t code = 0;
};
using CellWants = std::vector<CellWant>;

// Every map cell of the rectangle (corners included), all one code.
CellWants map_cells(int x0, int y0, int x1, int y1, std::uint8_t code);
CellWants joined(std::initializer_list<CellWants> parts);

// The keys of 'j' and "x,y" and Enter: the cursor to (x, y).
std::vector<int> go_to(int x, int y);

using StoreSetup = std::function<void(LevelStore&)>;

struct ScriptRow {
    const char* what;
    int x, y;  // where the cursor enters level index 0
    std::vector<int> keys;
    CellWants after;                // over the fixture (after setup); a later want of a cell counts
    const char* message = nullptr;  // the message place after the keys, when given
    int steps = 1;                  // the undo steps the keys made
    StoreSetup setup = nullptr;
    std::function<void(const Session&)> check = nullptr;  // more to check after the keys
};

// For each row: the cells after the keys, and the view showing them; after as many undos as
// the row made steps the level as it was (one undo fewer does not give it back, one more has
// nothing to undo); after as many redos the cells of the keys again; and the files a save then
// writes, read back, hold those cells. Saves go to a directory of their own, removed after.
void run_rows(const std::vector<ScriptRow>& rows);

}  // namespace vellori::test
