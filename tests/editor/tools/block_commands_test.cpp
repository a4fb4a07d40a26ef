// The commands inside a marked block: replace in it, cut it, turn and flip what was copied,
// and paste both planes; in all four directions of marking and at the level's edges.
#include <gtest/gtest.h>

#include <functional>

#include "tests/editor/tools/rows.h"

namespace vellori::test {
namespace {

constexpr std::uint8_t kCur = 0x6C;  // the map mode's current code at the start
// 'E' steps the edit mode on from Off, where a session starts: one press gives Obj mode, the
// second Map mode. Rows that press it once, or not at all, test those other modes.
const std::vector<int> kMapMode = script({'E', 'E'});
// The fixture gives every cell of row y the code y + 1, so row 30 holds 31 and row 63 holds 64.
// All of these lie below kCur (0x6C, 108), so writing kCur to an untouched cell is a change that
// can be counted.
constexpr std::uint8_t row_code(int y) { return static_cast<std::uint8_t>(y + 1); }

std::vector<int> in_map_mode(std::initializer_list<Key> keys) { return join({kMapMode, script(keys)}); }

// Row 32's code at (11, 30) as well, inside the block (10, 30)-(12, 32).
void row_32_code_at_11_30(LevelStore& store) { store.map_plane[cell_index(0, 11, 30)] = row_code(32); }

// A row's last field runs on the session once its keys are used up; this one fails if the command
// left the block marked.
const std::function<void(const Session&)> kMarkingEnded = [](const Session& s) { EXPECT_FALSE(s.state.tools.marking); };

TEST(EditorReplace, OnlyInsideTheBlock) {
    // Replace looks for the code under the cursor, which is the corner reached last, so the
    // direction of marking decides what goes. Marked down and right the cursor ends on (12, 32),
    // code 33: three cells of row 32 and the planted (11, 30) make 4. Marked up and left it ends
    // on (10, 30), code 31, and the planted cell leaves only 2. In Obj mode the cursor ends on an
    // empty cell, so 8 of the 9 change and the object at (5, 5) stays. The number after the
    // message counts undo steps.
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
         CellWants{{Plane::Obj, 4, 4, 0x01},
                   {Plane::Obj, 5, 4, 0x01},
                   {Plane::Obj, 6, 4, 0x01},
                   {Plane::Obj, 4, 5, 0x01},
                   {Plane::Obj, 6, 5, 0x01},
                   {Plane::Obj, 4, 6, 0x01},
                   {Plane::Obj, 5, 6, 0x01},
                   {Plane::Obj, 6, 6, 0x01}},
         "Replace: 8 cells"},
    });
}

// Every cell of a block's map plane (offsets from its top left) and objects, as a paste leaves
// them at (x, y).
CellWants map_block(int x, int y, std::initializer_list<std::initializer_list<std::uint8_t>> rows) {
    CellWants cells;
    int dy = 0;
    for (const auto& row : rows) {
        int dx = 0;
        // The column steps on with each code and starts again for the next row, so map_block(62,
        // 62, {{kD, kA}, {kE, kB}}) wants kD at (62, 62), kA at (63, 62), kE at (62, 63) and kB at
        // (63, 63).
        for (const std::uint8_t code : row) cells.push_back({Plane::Map, x + dx++, y + dy, code});
        ++dy;
    }
    return cells;
}

TEST(EditorCut, CopiesAndClearsTheBlock) {
    // The fixture's object 0x30 at (5, 5); rows 4 to 6 hold codes 5 to 7.
    const CellWants cleared = joined({map_cells(4, 4, 6, 6, kCur), {{Plane::Obj, 5, 5, 0x00}}});
    // The object sat one cell in and one down from the block's corner (4, 4), so it lands at (21,
    // 11). Nine map cells and this object make the 10 the message counts.
    const CellWants pasted =
        joined({map_block(20, 10, {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}), {{Plane::Obj, 21, 11, 0x30}}});
    const std::vector<int> to_20_10 = join({go_to(20, 10), script({'P'})});
    // Cut writes each plane's current code over the block, whatever the mode: kCur on the map, and
    // on the object plane 0x00 unless '.' in Obj mode has raised it to 0x01. Cut and paste are an
    // undo step each, hence 2. The message gives width by height, so one step down makes 1x2. The
    // last row cuts a cell that already holds both codes: the copy is still reported, but with
    // nothing changed there is no undo step.
    run_rows({
        {"marked down and right", 4, 4, in_map_mode({'b', kRight, kRight, kDown, kDown, 'x'}), cleared, "Cut 3x3"},
        {"marked up and left, pasted", 6, 6, join({in_map_mode({'b', kLeft, kLeft, kUp, kUp, 'x'}), to_20_10}),
         joined({cleared, pasted}), "Paste: 10 cells", 2},
        {"marked up and right, pasted", 4, 6, join({in_map_mode({'b', kRight, kRight, kUp, kUp, 'x'}), to_20_10}),
         joined({cleared, pasted}), "Paste: 10 cells", 2},
        {"marked down and left, pasted", 6, 4, join({in_map_mode({'b', kLeft, kLeft, kDown, kDown, 'x'}), to_20_10}),
         joined({cleared, pasted}), "Paste: 10 cells", 2},
        {"in the level's corner, pasted at the other", 63, 63,
         join({in_map_mode({'b', kLeft, kUp, 'x'}), go_to(0, 0), script({'P'})}),
         joined({map_cells(62, 62, 63, 63, kCur), map_block(0, 0, {{63, 63}, {64, 64}})}), "Paste: 4 cells", 2},
        {"the current codes of both planes, in Obj mode", 10, 30, script({'E', '.', 'b', kRight, 'x'}),
         joined({map_cells(10, 30, 11, 30, kCur), {{Plane::Obj, 10, 30, 0x01}, {Plane::Obj, 11, 30, 0x01}}}),
         "Cut 2x1"},
        {"in mode Off too", 10, 30, script({'b', kDown, 'x'}), map_cells(10, 30, 10, 31, kCur), "Cut 1x2"},
        {"without a block", 10, 30, in_map_mode({'x'}), {}, "Mark a block with b first", 0},
        {"of what holds the codes already",
         10,
         30,
         in_map_mode({'.', '.', '.', ',', ',', ',', 'G', 'b', 'x'}),
         {},
         "Cut 1x1",
         0,
         [](LevelStore& st) { st.map_plane[cell_index(0, 10, 30)] = kCur; }},
    });
}

// The block (10, 30)-(12, 31) holds a b c over d e f (0x80 to 0x85); it is copied, turned or
// flipped, and pasted at (12, 41).
void abc_def(LevelStore& store) {
    for (int y = 0; y < 2; ++y) {
        // Codes run on along the rows: the last cell, x = 2 and y = 1, gets 0x80 + 3 + 2 = 0x85 at
        // (12, 31).
        for (int x = 0; x < 3; ++x)
            store.map_plane[cell_index(0, 10 + x, 30 + y)] = static_cast<std::uint8_t>(0x80 + y * 3 + x);
    }
}
// The six differ from each other, so a wrong turn or flip can't pass by chance, and from the codes
// already at the target, so each pasted cell counts as changed.
constexpr std::uint8_t kA = 0x80, kB = 0x81, kC = 0x82, kD = 0x83, kE = 0x84, kF = 0x85;
std::vector<int> copied_then(std::initializer_list<Key> transforms) {
    // The cursor starts at (10, 30); 'y' copies three by two cells and ends the marking. The jump
    // puts the cursor where the paste's top left goes, well below the source, and 'p' in Map mode
    // pastes the map plane alone.
    return join({in_map_mode({'b', kRight, kRight, kDown, 'y'}), script(transforms), go_to(12, 41), script({'p'})});
}

TEST(EditorTransform, TurnsAndFlipsTheCopy) {
    // The transforms work on the copy, not on the level, so rows that stop before a paste want no
    // cells and no undo step. A quarter turn swaps width and height: clockwise, the left column a,
    // d becomes the top row d, a, and 3x2 is reported as 2x3. At (62, 62) the third row of the
    // turned copy would fall on row 64, past the level, so only 4 of its 6 cells are pasted. The
    // last two rows check that a turn ends neither drawing nor a marking in progress.
    run_rows({
        {"clockwise", 10, 30, copied_then({']'}), map_block(12, 41, {{kD, kA}, {kE, kB}, {kF, kC}}), "Paste: 6 cells",
         1, abc_def},
        {"anticlockwise", 10, 30, copied_then({'['}), map_block(12, 41, {{kC, kF}, {kB, kE}, {kA, kD}}),
         "Paste: 6 cells", 1, abc_def},
        {"left to right", 10, 30, copied_then({'|'}), map_block(12, 41, {{kC, kB, kA}, {kF, kE, kD}}), "Paste: 6 cells",
         1, abc_def},
        {"top to bottom", 10, 30, copied_then({'-'}), map_block(12, 41, {{kD, kE, kF}, {kA, kB, kC}}), "Paste: 6 cells",
         1, abc_def},
        {"half a turn", 10, 30, copied_then({']', ']'}), map_block(12, 41, {{kF, kE, kD}, {kC, kB, kA}}),
         "Paste: 6 cells", 1, abc_def},
        {"both flips are half a turn", 10, 30, copied_then({'|', '-'}), map_block(12, 41, {{kF, kE, kD}, {kC, kB, kA}}),
         "Paste: 6 cells", 1, abc_def},
        {"a turn and back", 10, 30, copied_then({']', '['}), map_block(12, 41, {{kA, kB, kC}, {kD, kE, kF}}),
         "Paste: 6 cells", 1, abc_def},
        {"four turns", 10, 30, copied_then({'[', '[', '[', '['}), map_block(12, 41, {{kA, kB, kC}, {kD, kE, kF}}),
         "Paste: 6 cells", 1, abc_def},
        {"turned, pasted at the level's corner", 10, 30,
         join({in_map_mode({'b', kRight, kRight, kDown, 'y', ']'}), go_to(62, 62), script({'p'})}),
         map_block(62, 62, {{kD, kA}, {kE, kB}}), "Paste: 4 cells", 1, abc_def},
        {"the size said", 10, 30, in_map_mode({'b', kRight, kRight, kDown, 'y', ']'}), {}, "Turned right 2x3", 0},
        {"anticlockwise said", 10, 30, in_map_mode({'b', kRight, kRight, kDown, 'y', '['}), {}, "Turned left 2x3", 0},
        {"a flip said", 10, 30, in_map_mode({'b', kRight, kRight, kDown, 'y', '|'}), {}, "Flipped left-right 3x2", 0},
        {"the other flip said",
         10,
         30,
         in_map_mode({'b', kRight, kRight, kDown, 'y', '-'}),
         {},
         "Flipped top-bottom 3x2",
         0},
        {"nothing copied", 10, 30, in_map_mode({']'}), {}, "Copy a block with y first", 0},
        {"drawing stays on", 10, 30, in_map_mode({'b', kRight, 'y', 'd', ']', kRight}), map_cells(11, 30, 12, 30, kCur),
         "Draw", 2},
        {"a block stays marked", 10, 30, in_map_mode({'b', kRight, 'y', 'b', kRight, ']', 'f'}),
         map_cells(11, 30, 12, 30, kCur), "Fill: 2 cells", 1},
    });
}

// The block (4, 4)-(6, 6) with the fixture's object 0x30 at its middle, pasted at (20, 10) where
// the level has an object 0x31 at (20, 10) and (21, 11).
void objects_under_the_paste(LevelStore& store) {
    // The copy is empty where (20, 10) goes and holds 0x30 where (21, 11) goes, so one object
    // meets an empty cell and the other a real one; that is what tells 'P' from 'p'.
    store.obj_plane[cell_index(0, 20, 10)] = 0x31;
    store.obj_plane[cell_index(0, 21, 11)] = 0x31;
}
std::vector<int> pasted_at_20_10(const std::vector<int>& mode, char key) {
    // The cursor must start at (4, 4) for the block to reach (6, 6) with the object in its middle.
    // The mode's keys come first because 'p' pastes the plane of the mode it is pressed in.
    return join({mode, script({'b', kRight, kRight, kDown, kDown, 'y'}), go_to(20, 10), script({key})});
}

TEST(EditorPaste, BothPlanesLeaveTheLevelsObjects) {
    const CellWants map = map_block(20, 10, {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}});
    // 'P' skips the empty object cells of the copy, so 0x31 at (20, 10) survives. 'p' in Obj mode
    // writes them too and clears it. The message counts changed cells only: of the nine object
    // cells 'p' writes, seven were empty and stay so, which leaves 2.
    run_rows({
        {"P keeps an object where the copy has none", 4, 4, pasted_at_20_10(kMapMode, 'P'),
         joined({map, {{Plane::Obj, 20, 10, 0x31}, {Plane::Obj, 21, 11, 0x30}}}), "Paste: 10 cells", 1,
         objects_under_the_paste},
        {"p in Obj mode pastes the empty cells too", 4, 4, pasted_at_20_10(script({'E'}), 'p'),
         CellWants{{Plane::Obj, 20, 10, 0x00}, {Plane::Obj, 21, 11, 0x30}}, "Paste: 2 cells", 1,
         objects_under_the_paste},
        {"p in Map mode leaves the objects", 4, 4, pasted_at_20_10(kMapMode, 'p'), map, "Paste: 9 cells", 1,
         objects_under_the_paste},
    });
}

// A start marker 0x14 at (5, 5) in the copied block, and 0x13 at (30, 40).
void start_markers(LevelStore& store) {
    // This takes the place of the fixture's object 0x30, so the copied block carries a start
    // marker.
    store.obj_plane[cell_index(0, 5, 5)] = 0x14;
    store.obj_plane[cell_index(0, 30, 40)] = 0x13;
}

TEST(EditorPaste, SaysWhenTheLevelHasSeveralStarts) {
    const CellWants map = map_block(20, 10, {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}});
    // Both 0x13 and 0x14 count as starts: the two in the level and the pasted one make 3. The
    // count covers the whole level but is reported only by a paste that brings objects, so 'p' in
    // Map mode stays silent though two are there. A single start gives no warning. In the last row
    // the level begins with one marker and each paste adds another, so the second paste reports 3.
    run_rows({
        {"P", 4, 4, pasted_at_20_10(kMapMode, 'P'), joined({map, {{Plane::Obj, 21, 11, 0x14}}}),
         "Paste: 10 cells; 3 start markers: the last in row order counts", 1, start_markers},
        {"p in Obj mode", 4, 4, pasted_at_20_10(script({'E'}), 'p'), CellWants{{Plane::Obj, 21, 11, 0x14}},
         "Paste: 1 cell; 3 start markers: the last in row order counts", 1, start_markers},
        {"p in Map mode leaves the objects and says nothing of them", 4, 4, pasted_at_20_10(kMapMode, 'p'), map,
         "Paste: 9 cells", 1, start_markers},
        {"one start", 4, 4, pasted_at_20_10(kMapMode, 'P'), joined({map, {{Plane::Obj, 21, 11, 0x30}}}),
         "Paste: 10 cells", 1, [](LevelStore& st) { st.obj_plane[cell_index(0, 30, 40)] = 0x13; }},
        {"pasted twice", 4, 4, join({pasted_at_20_10(kMapMode, 'P'), go_to(40, 10), script({'P'})}),
         joined({map,
                 map_block(40, 10, {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}),
                 {{Plane::Obj, 21, 11, 0x14}, {Plane::Obj, 41, 11, 0x14}}}),
         "Paste: 10 cells; 3 start markers: the last in row order counts", 2,
         [](LevelStore& st) { st.obj_plane[cell_index(0, 5, 5)] = 0x14; }},
    });
}

}  // namespace
}  // namespace vellori::test
