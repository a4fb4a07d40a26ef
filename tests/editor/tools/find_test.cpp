// Finding forwards and backwards, the cursor cell's code, inside a marked block, and what the
// message says of where the find landed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

const std::vector<int> kMapMode = script({'E', 'E'});
// The fixture's map codes end at 64, so this one is on the map only where a setup puts it, and the
// totals in the messages are exactly the planted cells.
constexpr std::uint8_t kMark = 0x7C;  // '>' from the map mode's first code, 0x6c

// kMark at (13, 30), (11, 31) and (12, 32), inside the block (10, 30)-(13, 32), and at (20, 31)
// beside it.
void marks_in_a_block(LevelStore& store) {
    // The first element is spelled out as a std::pair because the list's type is deduced from it;
    // the bare braces after it have none of their own.
    for (const auto& [x, y] : {std::pair{13, 30}, {11, 31}, {12, 32}, {20, 31}}) {
        store.map_plane[cell_index(0, x, y)] = kMark;
    }
}
void unique_at_10_30(LevelStore& store) { store.map_plane[cell_index(0, 10, 30)] = kMark; }

// One find: the keys run from (x, y), then the cursor, the message and the marking are compared. A
// block left at its default of -1 means that no marking may remain.
struct FindCase {
    const char* what;
    int x, y;  // where the cursor enters level index 0
    std::vector<int> keys;
    int want_x, want_y;
    const char* message;
    std::function<void(LevelStore&)> setup = nullptr;
    CellRect block = {-1, -1, -1, -1};  // the block still marked after the keys, if any
};

void run_finds(const std::vector<FindCase>& cases) {
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<Session>();
        // The setup writes straight into the store, so it has to come before the level is entered
        // and the keys run.
        if (c.setup) c.setup(s->store);
        s->start_level_one_at(c.x, c.y);
        s->run(c.keys);
        EXPECT_EQ(s->view.cursor_x, c.want_x);
        EXPECT_EQ(s->view.cursor_y, c.want_y);
        EXPECT_EQ(s->message(), c.message);
        EXPECT_EQ(s->state.tools.marking, c.block.x0 >= 0);
        if (c.block.x0 >= 0) {
            // The block runs from the mark to the cursor until a find holds it; from then on the
            // stored corner counts, as the cursor has gone to the cell found. After '/' in the
            // first block row the cursor is at (13, 30) while the corner stays at (13, 32).
            const CellRect block = [&] {
                const ToolState& t = s->state.tools;
                return rect_between(t.mark_x, t.mark_y, t.corner_held ? t.corner_x : s->view.cursor_x,
                                    t.corner_held ? t.corner_y : s->view.cursor_y);
            }();
            EXPECT_EQ(block.x0, c.block.x0);
            EXPECT_EQ(block.y0, c.block.y0);
            EXPECT_EQ(block.x1, c.block.x1);
            EXPECT_EQ(block.y1, c.block.y1);
        }
        EXPECT_FALSE(s->state.map_altered);
        // The find must also have scrolled the cell it landed on into the 24 rows of the view.
        EXPECT_GE(c.want_y, s->view.view_top);
        EXPECT_LE(c.want_y, s->view.view_top + 23);
        if (c.block.x0 < 0) expect_view_shows(*s, 0, s->view.view_top);  // a block shows highlighted
    }
}

std::vector<int> in_map_mode(std::initializer_list<Key> keys) { return join({kMapMode, script(keys)}); }

TEST(EditorFind, BackwardsAndTheCellsCode) {
    // Matches are numbered in row order over the level, and a search that runs off one end goes on
    // from the other. After 'G' and a step left the cursor is at (9, 30), so '\' lands on (8, 30),
    // the 9th of 64. In Obj mode '*' looks for the empty code: (11, 30) is cell 30 * 64 + 12 =
    // 1932, less the one object before it gives 1931, of 4096 - 1. When nothing is found the
    // cursor stays.
    run_finds({
        {"back in the row", 10, 30, in_map_mode({'G', kLeft, '\\'}), 8, 30, "Found 9 of 64"},
        {"back round to the level's end", 10, 30, in_map_mode({'G', kUp, '\\'}), 63, 30, "Found 64 of 64"},
        {"back from the first cell", 0, 0, in_map_mode({'G', '\\'}), 63, 0, "Found 64 of 64"},
        {"back from the last cell", 63, 63, in_map_mode({'G', '\\'}), 62, 63, "Found 63 of 64"},
        {"the cell's code", 10, 30, in_map_mode({kDown, '*'}), 11, 31, "Found 12 of 64"},
        {"the cell's code from the last cell", 63, 63, in_map_mode({'*'}), 0, 63, "Found 1 of 64"},
        {"the cell's code, twice", 62, 5, in_map_mode({'*', '*'}), 0, 5, "Found 1 of 64"},
        {"the object plane's", 10, 30, script({'E', '*'}), 11, 30, "Found 1931 of 4095"},
        {"the only one, by /", 10, 30, in_map_mode({'>', '/'}), 10, 30, "Only one, at the cursor", unique_at_10_30},
        {"the only one, by \\", 10, 30, in_map_mode({'>', '\\'}), 10, 30, "Only one, at the cursor", unique_at_10_30},
        {"the only one, by *", 10, 30, in_map_mode({'*'}), 10, 30, "Only one, at the cursor", unique_at_10_30},
        {"the only object", 5, 5, script({'E', '*'}), 5, 5, "Only one, at the cursor"},
        {"one elsewhere", 40, 50, in_map_mode({'>', '\\'}), 10, 30, "Found 1 of 1", unique_at_10_30},
        {"not found backwards", 10, 30, in_map_mode({'>', '\\'}), 10, 30, "Not found"},
    });
}

// '*' finds the cell's code and leaves the current code as it was.
TEST(EditorFind, TheCellsCodeLeavesTheCurrentCode) {
    auto s = std::make_unique<Session>();
    // Each '*' steps one cell along row 31, whose cells are all alike, so two of them take the
    // cursor from column 10 to 12.
    s->run(in_map_mode({kDown, '*', '*'}));
    EXPECT_EQ(s->view.cursor_x, 12);
    EXPECT_EQ(s->state.cur_map_code, 0x6C);
}

TEST(EditorFind, OnlyInsideTheBlock) {
    const CellRect block{10, 30, 13, 32};
    // The search starts at the cursor, the corner reached last, and goes round inside the block.
    // From (13, 32) nothing follows, so it comes back to (13, 30), 1 of 3; from (10, 32) the next
    // is (12, 32), 3 of 3. The mark at (20, 31) is counted only once 'b' has ended the block,
    // which makes (11, 31) 2 of 4. Moves after a find may leave the block, as to (11, 29), and it
    // keeps its size.
    run_finds({
        {"marked down and right", 10, 30, in_map_mode({'>', 'b', kRight, kRight, kRight, kDown, kDown, '/'}), 13, 30,
         "Found 1 of 3", marks_in_a_block, block},
        {"marked up and left", 13, 32, in_map_mode({'>', 'b', kLeft, kLeft, kLeft, kUp, kUp, '/'}), 13, 30,
         "Found 1 of 3", marks_in_a_block, block},
        {"marked up and right", 10, 32, in_map_mode({'>', 'b', kRight, kRight, kRight, kUp, kUp, '/'}), 11, 31,
         "Found 2 of 3", marks_in_a_block, block},
        {"marked down and left", 13, 30, in_map_mode({'>', 'b', kLeft, kLeft, kLeft, kDown, kDown, '/'}), 12, 32,
         "Found 3 of 3", marks_in_a_block, block},
        {"round the block, the block held", 10, 30,
         in_map_mode({'>', 'b', kRight, kRight, kRight, kDown, kDown, '/', '/', '/', '/'}), 13, 30, "Found 1 of 3",
         marks_in_a_block, block},
        {"backwards in the block", 10, 30, in_map_mode({'>', 'b', kRight, kRight, kRight, kDown, kDown, '\\', '\\'}),
         11, 31, "Found 2 of 3", marks_in_a_block, block},
        {"the cell's code in the block",
         13,
         30,
         in_map_mode({'b', kLeft, kLeft, kLeft, kDown, kDown, kUp, '*'}),
         11,
         31,
         "Found 2 of 4",
         nullptr,
         {10, 30, 13, 31}},
        {"a move after it keeps the block", 10, 30,
         in_map_mode({'>', 'b', kRight, kRight, kRight, kDown, kDown, '/', kLeft, kLeft, kUp}), 11, 29, "Block 4x3",
         marks_in_a_block, block},
        {"none in the block, one beside it",
         19,
         30,
         in_map_mode({'>', 'b', kDown, kDown, '/'}),
         19,
         32,
         "Not found",
         marks_in_a_block,
         {19, 30, 19, 32}},
        {"in the level's corner",
         63,
         63,
         in_map_mode({'>', 'b', kLeft, kUp, '/', '/'}),
         62,
         62,
         "Only one, at the cursor",
         [](LevelStore& st) {
             // One mark is inside the block; the other sits on the level's first cell, where a
             // search that wrapped round the level instead of the block would land.
             st.map_plane[cell_index(0, 62, 62)] = kMark;
             st.map_plane[cell_index(0, 0, 0)] = kMark;
         },
         {62, 62, 63, 63}},
        {"the block ends as it did", 10, 30,
         in_map_mode({'>', 'b', kRight, kRight, kRight, kDown, kDown, '/', 'b', '/'}), 11, 31, "Found 2 of 4",
         marks_in_a_block},
    });
}

// A block a find held fills as it was marked, wherever the cursor went since.
TEST(EditorFind, AHeldBlockFillsAsMarked) {
    auto s = std::make_unique<Session>();
    marks_in_a_block(s->store);
    // '.' raises the code to kMark + 1 before the fill, so the three marks inside the block change
    // too and all 4 * 3 = 12 cells are counted.
    s->run(in_map_mode({'>', 'b', kRight, kRight, kRight, kDown, kDown, '/', kPgDn, kRight, '.', 'f'}));
    EXPECT_EQ(s->message(), "Fill: 12 cells");
    // A second session with the same marks and no keys run gives what each cell outside the block
    // must still hold.
    auto fresh = std::make_unique<Session>();
    marks_in_a_block(fresh->store);
    for (int y = 0; y < kLevelSide; ++y) {
        for (int x = 0; x < kLevelSide; ++x) {
            const bool in = x >= 10 && x <= 13 && y >= 30 && y <= 32;
            const auto cell = cell_index(0, x, y);
            EXPECT_EQ(s->store.map_plane[cell], in ? kMark + 1 : fresh->store.map_plane[cell]) << x << "," << y;
        }
    }
    // With the block filled its highlight must be gone, so the screen has to match the plain view
    // again.
    expect_view_shows(*s, 0, s->view.view_top);
}

}  // namespace
}  // namespace vellori::test
