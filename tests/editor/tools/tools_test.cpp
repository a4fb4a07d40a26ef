// Drawing, blocks, fill, outline, copy and paste, replace and find: key scripts and the cells
// they leave, at the level's edges too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

// A rectangle a case expects to hold code; outline: only its edge cells.
struct Paint {
    // Both corners belong to the rectangle, so {10, 30, 12, 30} is three cells of one row. x0 must
    // not exceed x1, nor y0 exceed y1, or inside() accepts no cell at all.
    int x0, y0, x1, y1;
    std::uint8_t code;
    bool outline = false;
};

// Cells off the rectangle go first; of the rest an outline keeps those sharing a column or row
// with a corner. A rectangle one row high is therefore the same with or without outline.
bool inside(const Paint& p, int x, int y) {
    if (x < p.x0 || x > p.x1 || y < p.y0 || y > p.y1) return false;
    return !p.outline || x == p.x0 || x == p.x1 || y == p.y0 || y == p.y1;
}

using LevelSetup = std::function<void(LevelStore&)>;

// What the level's map plane should hold: the fixture (after setup), with paints over it.
void expect_map(const Session& s, int level, const LevelSetup& setup, const std::vector<Paint>& paints,
                const std::string& what) {
    // The expected cells come from a second, untouched session given the same setup, so a setup
    // has to write the same cells each time it is called.
    auto expected = std::make_unique<Session>();
    if (setup) setup(expected->store);
    int wrong = 0;
    for (int y = 0; y < kLevelSide; ++y) {
        for (int x = 0; x < kLevelSide; ++x) {
            std::uint8_t want = expected->store.map_plane[cell_index(level, x, y)];
            // No break here: the last paint that holds the cell wins. Lists rely on this order,
            // for example a whole level first and a ring laid over it afterwards.
            for (const Paint& p : paints) {
                if (inside(p, x, y)) want = p.code;
            }
            const std::uint8_t got = s.store.map_plane[cell_index(level, x, y)];
            // The count goes up only on a mismatch, because && stops before it otherwise. The
            // first wrong cell is described in full and the rest are only counted, so a bad fill
            // does not print thousands of lines.
            if (got != want && wrong++ == 0) {
                ADD_FAILURE() << what << ": cell " << x << "," << y << " holds " << int(got) << ", not " << int(want);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": cells that differ";
}

constexpr std::uint8_t kCur = 0x6C;  // the map mode's current code at the start
// E steps the mode from Off to Obj to Map and then to Off again, so two presses take a new session
// to Map and one press to Obj.
const std::vector<int> kMapMode = script({'E', 'E'});
// Level index 0's code on row y is y + 1 in the fixture.
constexpr std::uint8_t row_code(int y) { return static_cast<std::uint8_t>(y + 1); }

// One key script with its result. The keys leave out the mode presses, which run_cases puts in
// front.
struct Case {
    const char* what;
    int x, y;  // where the cursor enters level index 0
    std::vector<int> keys;
    // An empty list says that no cell changes, and run_cases then also wants map_altered to be
    // false.
    std::vector<Paint> want;
    // Null leaves the message unchecked.
    const char* message = nullptr;
    LevelSetup setup = nullptr;
};

// Each case gets its own session, so no block, copied cells or current code carries over from the
// case before.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        if (c.setup) c.setup(s->store);
        s->start_level_one_at(c.x, c.y);
        const std::vector<int> keys = join({kMapMode, c.keys});
        s->run(keys);
        // If a key such as Esc left the editor instead of only ending a stroke or block, the keys
        // after it would stay unread and this count would fall short.
        EXPECT_EQ(s->keys_read, keys.size()) << c.what << ": every key was read";
        expect_map(*s, 0, c.setup, c.want, c.what);
        if (c.message != nullptr) {
            EXPECT_EQ(s->message(), c.message) << c.what;
        }
        // Setups write straight into the planes and must not raise the flag; it may follow only
        // from what the keys changed.
        EXPECT_EQ(s->state.map_altered, !c.want.empty()) << c.what;
        expect_view_shows(*s, 0, s->view.view_top);
        // A level switch returns the new level's index, as F3 gives 2, so a single -1 shows that
        // the script stayed on this level throughout.
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1}) << c.what;
    }
}

// Drawing paints the cell where d is pressed as well as those passed, so two steps right from x 10
// leave three cells, 10 to 12.
TEST(EditorDraw, PaintsEveryCellPassed) {
    // PgUp and PgDn move ten rows and paint each one: from row 30 to 20 is eleven cells, while
    // from row 58 the move ends at 63 and paints six. The p case has nothing copied, so it ends
    // the stroke without adding cells.
    run_cases({
        {"right twice", 10, 30, script({'d', kRight, kRight}), {{10, 30, 12, 30, kCur}}, "Draw"},
        {"keypad digits", 10, 30, script({'d', '6', '2'}), {{10, 30, 11, 30, kCur}, {11, 31, 11, 31, kCur}}},
        {"End, the whole way", 10, 30, script({'d', kEnd}), {{10, 30, 63, 30, kCur}}},
        {"Home, the whole way", 10, 30, script({'d', kHome}), {{0, 30, 10, 30, kCur}}},
        {"PgUp", 10, 30, script({'d', kPgUp}), {{10, 20, 10, 30, kCur}}},
        {"PgDn at the bottom edge", 10, 58, script({'d', kPgDn, kDown}), {{10, 58, 10, 63, kCur}}},
        {"d again stops", 10, 30, script({'d', kRight, 'd', kRight}), {{10, 30, 11, 30, kCur}}},
        {"d again says so", 10, 30, script({'d', kRight, 'd'}), {{10, 30, 11, 30, kCur}}, "Draw off"},
        {"another command stops", 10, 30, script({'d', kRight, 'p', kRight}), {{10, 30, 11, 30, kCur}}},
        {"Esc stops, stays", 10, 30, script({'d', kRight, kEsc, kRight}), {{10, 30, 11, 30, kCur}}},
    });
}

// A block spans the cell where b was pressed and the cursor, both included, whichever way the
// cursor went: two left and two up from (10, 30) give columns 8 to 10 and rows 28 to 30.
TEST(EditorBlock, FillsTheBlockInEveryDirection) {
    // Seven PgDn cover the level: six reach row 60 and the seventh stops at 63. The outline is 5
    // by 4, so 2 * 5 + 2 * 4 - 4 = 14 cells. Once a block has ended, f floods from the cursor
    // instead, which is why those cases expect the whole of row 30.
    run_cases({
        {"down right",
         10,
         30,
         script({'b', kRight, kRight, kDown, kDown, 'f'}),
         {{10, 30, 12, 32, kCur}},
         "Fill: 9 cells"},
        {"up left", 10, 30, script({'b', kLeft, kLeft, kUp, kUp, 'f'}), {{8, 28, 10, 30, kCur}}},
        {"up right", 10, 30, script({'b', kRight, kRight, kUp, kUp, 'f'}), {{10, 28, 12, 30, kCur}}},
        {"down left", 10, 30, script({'b', kLeft, kLeft, kDown, kDown, 'f'}), {{8, 30, 10, 32, kCur}}},
        {"top left corner", 0, 0, script({'b', kLeft, kUp, kRight, 'f'}), {{0, 0, 1, 0, kCur}}},
        {"bottom right corner", 63, 63, script({'b', kEnd, kPgDn, kLeft, 'f'}), {{62, 63, 63, 63, kCur}}},
        {"the whole level",
         0,
         0,
         join({script({'b', kEnd}), times(7, kPgDn), script({'f'})}),
         {{0, 0, 63, 63, kCur}},
         "Fill: 4096 cells"},
        {"outline",
         10,
         30,
         script({'b', kRight, kRight, kRight, kRight, kDown, kDown, kDown, 'o'}),
         {{10, 30, 14, 33, kCur, true}},
         "Outline: 14 cells"},
        {"outline of one row", 10, 30, script({'b', kRight, kRight, 'o'}), {{10, 30, 12, 30, kCur}}},
        {"b again ends it unchanged", 10, 30, script({'b', kRight, 'b', 'f'}), {{0, 30, 63, 30, kCur}}},
        {"Esc ends it, stays", 10, 30, script({'b', kRight, kEsc, 'f'}), {{0, 30, 63, 30, kCur}}},
        {"place ends it",
         10,
         30,
         script({'b', kRight, ' ', 'o'}),
         {{11, 30, 11, 30, kCur}},
         "Mark a block with b first"},
        {"code keys keep it", 10, 30, script({'b', kRight, '.', 'f'}), {{10, 30, 11, 30, kCur + 1}}},
    });
}

// A level of 0x01 with a closed ring of 0x02 in (20, 20)-(30, 25).
void ring(LevelStore& store) {
    for (int y = 0; y < kLevelSide; ++y) {
        for (int x = 0; x < kLevelSide; ++x) {
            // The ring is one cell thick and encloses columns 21 to 29 and rows 21 to 24, 9 * 4 =
            // 36 cells.
            const bool edge = x >= 20 && x <= 30 && y >= 20 && y <= 25 && (x == 20 || x == 30 || y == 20 || y == 25);
            store.map_plane[cell_index(0, x, y)] = edge ? 0x02 : 0x01;
        }
    }
}

// A level of 0x01 cut by a diagonal wall of 0x02 where x + y is 40: only 8-connected across it.
void diagonal(LevelStore& store) {
    for (int y = 0; y < kLevelSide; ++y) {
        // A step such as (20, 19) to (21, 20) passes between two wall cells, so a fill that also
        // went to diagonal neighbours would leak through.
        for (int x = 0; x < kLevelSide; ++x) store.map_plane[cell_index(0, x, y)] = x + y == 40 ? 0x02 : 0x01;
    }
}

// Without a block, f recolours the cells joined by their sides to the cursor's cell and holding
// its code. In the plain fixture each row has its own code, so that region is one row of 64.
TEST(EditorFill, FloodFillsTheConnectedRegion) {
    // Order matters: the whole level is painted, then the ring's rectangle is put back to 0x01,
    // then its edge to 0x02.
    std::vector<Paint> outside_ring = {{0, 0, 63, 63, kCur}, {20, 20, 30, 25, 0x01}, {20, 20, 30, 25, 0x02, true}};
    std::vector<Paint> below_diagonal;
    // Row y has 40 - y cells before the wall, and 40 + 39 + ... + 1 = 820.
    for (int y = 0; y < 40; ++y) below_diagonal.push_back({0, y, 39 - y, y, kCur});
    // In the last case G makes the code under the cursor current, so the fill would write 31 over
    // 31; it must count no cells and leave the map unaltered.
    run_cases({
        {"one row of the fixture", 10, 30, script({'f'}), {{0, 30, 63, 30, kCur}}, "Fill: 64 cells"},
        {"the whole level",
         10,
         30,
         script({'f'}),
         {{0, 0, 63, 63, kCur}},
         "Fill: 4096 cells",
         [](LevelStore& st) {
             for (int i = 0; i < kLevelCells; ++i) st.map_plane[i] = 0x01;
         }},
        {"around a hole", 10, 30, script({'f'}), outside_ring, nullptr, ring},
        {"inside the hole", 25, 22, script({'f'}), {{21, 21, 29, 24, kCur}}, "Fill: 36 cells", ring},
        {"not across a diagonal", 0, 0, script({'f'}), below_diagonal, "Fill: 820 cells", diagonal},
        {"the current code already", 10, 30, script({'.', '<', '<', 'G', 'f'}), {}, "Fill: 0 cells"},
    });
}

TEST(EditorClipboard, PastesCutAtTheEdges) {
    // (10, 30)-(12, 31) copied: rows of codes 31 and 32, three cells wide.
    const std::vector<int> copy = script({'b', kRight, kRight, kDown, 'y'});
    // The cursor is at (12, 31) after the copy, and a paste puts its top left corner at the cursor
    // without moving it. Cells past an edge are cut, not wrapped: at x 62 two of three columns
    // fit. In the "twice" case the first paste overwrites (12, 30), a copied cell, yet the second
    // still lays down the original codes.
    run_cases({
        {"beside it",
         10,
         30,
         join({copy, script({kRight, kRight, 'p'})}),
         {{14, 31, 16, 31, row_code(30)}, {14, 32, 16, 32, row_code(31)}},
         "Paste: 6 cells"},
        {"cut at the right edge",
         10,
         30,
         join({copy, script({kEnd, kLeft, 'p'})}),
         {{62, 31, 63, 31, row_code(30)}, {62, 32, 63, 32, row_code(31)}}},
        {"cut at the corner",
         10,
         30,
         join({copy, times(4, kPgDn), script({kEnd, 'p'})}),
         {{63, 63, 63, 63, row_code(30)}}},
        {"twice",
         10,
         30,
         join({copy, script({kUp, kUp, 'p', kHome, 'p'})}),
         {{0, 29, 2, 29, row_code(30)},
          {0, 30, 2, 30, row_code(31)},
          {12, 29, 14, 29, row_code(30)},
          {12, 30, 14, 30, row_code(31)}}},
        {"nothing copied", 10, 30, script({'p'}), {}, "Nothing to paste"},
        {"y without a block", 10, 30, script({'y', 'p'}), {}, "Nothing to paste"},
    });
}

// The fixture's object 0x30 at (5, 5), copied in the block (4, 4)-(6, 6) and pasted at (10, 6).
TEST(EditorClipboard, PasteTakesTheModesPlaneOrBoth) {
    struct PlaneCase {
        const char* what;
        std::vector<int> mode;
        char key;
        // Whether the paste should reach the map plane and the object plane.
        bool map, obj;
    };
    const PlaneCase cases[] = {
        {"p in Map mode", kMapMode, 'p', true, false},
        {"p in Obj mode", script({'E'}), 'p', false, true},
        {"P in Obj mode", script({'E'}), 'P', true, true},
    };
    for (const PlaneCase& c : cases) {
        auto s = std::make_unique<Session>();
        s->start_level_one_at(4, 4);
        // The block ends at (6, 6), so four steps right bring the cursor to (10, 6).
        s->run(join({c.mode, script({'b', kRight, kRight, kDown, kDown, 'y', kRight, kRight, kRight, kRight, c.key})}));
        for (int y = 6; y <= 8; ++y) {
            for (int x = 10; x <= 12; ++x) {
                const std::uint8_t map = s->store.map_plane[cell_index(0, x, y)];
                // Source rows 4 to 6 land on rows 6 to 8, so a pasted row y has the code of row y
                // - 2: row 6 holds 5 instead of 7.
                EXPECT_EQ(map, c.map ? row_code(y - 2) : row_code(y)) << c.what << " " << x << "," << y;
            }
        }
        // The object lies one cell right and one down from the block's corner, so it lands at (11,
        // 7).
        EXPECT_EQ(s->store.obj_plane[cell_index(0, 11, 7)], c.obj ? kFixtureObj : 0) << c.what;
        EXPECT_EQ(s->store.obj_plane[cell_index(0, 5, 5)], kFixtureObj) << c.what;
        expect_view_shows(*s, 0, s->view.view_top);
    }
}

// The copied cells and the Map mode both have to outlast the switch. The block starts at (10, 30)
// on level index 0, and the paste lands at (0, 0), where level index 1 is entered.
TEST(EditorClipboard, PastesIntoAnotherLevel) {
    auto s = std::make_unique<Session>();
    s->run(join({kMapMode, script({'b', kRight, kDown, 'y', fkey(2), 'p'})}));
    EXPECT_EQ(s->store.map_plane[cell_index(1, 0, 0)], row_code(30));
    EXPECT_EQ(s->store.map_plane[cell_index(1, 1, 1)], row_code(31));
    // The block is two cells wide, so the third column keeps its own code.
    EXPECT_EQ(s->store.map_plane[cell_index(1, 2, 0)], fixture_map_code(1, 2, 0));
    expect_view_shows(*s, 1, s->view.view_top);
}

// R takes the code under the cursor and changes each cell of the level that holds it: 64 in row 30
// and the two scattered ones make 66.
TEST(EditorReplace, ReplacesTheCodeAcrossTheLevel) {
    const LevelSetup scattered = [](LevelStore& st) {
        st.map_plane[cell_index(0, 3, 3)] = row_code(30);
        st.map_plane[cell_index(0, 63, 63)] = row_code(30);
        st.map_plane[cell_index(1, 4, 4)] = row_code(30);  // another level keeps it
    };
    run_cases({
        {"every cell of the code",
         10,
         30,
         script({'R'}),
         {{0, 30, 63, 30, kCur}, {3, 3, 3, 3, kCur}, {63, 63, 63, 63, kCur}},
         "Replace: 66 cells",
         scattered},
        {"by the same code", 10, 30, script({'G', 'R'}), {}, "Replace: 0 cells", scattered},
    });
    // run_cases compares level index 0 only, so the cell on the other level needs its own run.
    auto s = std::make_unique<Session>();
    scattered(s->store);
    s->run(join({kMapMode, script({'R'})}));
    EXPECT_EQ(s->store.map_plane[cell_index(1, 4, 4)], row_code(30));
}

// Every cell-changing command, in mode Off: no cell changes, and the message says why.
TEST(EditorModeOff, CellCommandsAskForAMode) {
    for (const char key : {'d', 'f', 'p', 'P', 'R', '/', '\\', '*'}) {
        auto s = std::make_unique<Session>();
        // The step right would paint a cell if d had begun drawing in spite of the mode.
        s->run(script({key, kRight}));
        expect_map(*s, 0, nullptr, {}, std::string("key ") + key);
        EXPECT_EQ(s->store.obj_plane[cell_index(0, 5, 5)], kFixtureObj);
        EXPECT_FALSE(s->state.map_altered);
        // The message is read from a session where the key is the last one, so no later key can
        // have changed it.
        auto shown = std::make_unique<Session>();
        shown->run(script({key}));
        EXPECT_EQ(shown->message(), "Choose Obj/Map mode with E") << key;
    }
    auto s = std::make_unique<Session>();
    s->run(script({'b', kRight, 'f'}));
    EXPECT_EQ(s->message(), "Choose Obj/Map mode with E");
    EXPECT_TRUE(s->state.tools.marking) << "the block stays for a mode to be chosen";
}

// The keys on the level and its cursor (save, switch, clear, get, mode, code, place) do their
// own command while a block is marked or drawing is on.
TEST(EditorStates, LevelKeysWorkWhileMarkingOrDrawing) {
    struct Check {
        const char* what;
        std::vector<int> keys;
        std::function<bool(const Session&)> done;
    };
    // The clear check looks at (40, 50), far from the cursor, where neither a stroke nor a block
    // reaches. The get check compares with the plane as it is after the run, so it holds even if
    // drawing repainted that cell. The save check wants exactly one call, so the shared count has
    // to start from zero in each session.
    const Check checks[] = {
        {"save", script({'S'}), [](const Session&) { return FakeSave::calls == 1; }},
        {"level switch", script({fkey(3)}), [](const Session& s) { return s.returned.front() == 2; }},
        {"clear", script({'c'}), [](const Session& s) { return s.store.map_plane[cell_index(0, 40, 50)] == kCur; }},
        {"get", script({'.', kDown, 'g'}),
         [](const Session& s) { return s.state.cur_map_code == s.store.map_plane[cell_index(0, 10, 31)]; }},
        {"mode", script({'e'}), [](const Session& s) { return s.state.edit_mode == EditMode::Off; }},
        {"code", script({'>'}), [](const Session& s) { return s.state.cur_map_code == kCur + 16; }},
        {"place", script({kUp, ' '}),
         [](const Session& s) { return s.store.map_plane[cell_index(0, 10, 29)] == kCur; }},
    };
    for (const char* state : {"b", "d"}) {
        for (const Check& c : checks) {
            auto s = std::make_unique<Session>();
            s->run(join({kMapMode, script({state[0]}), c.keys}));
            EXPECT_TRUE(c.done(*s)) << c.what << " after " << state;
        }
    }
}

// The search begins after the cursor's cell, runs in row order and wraps at the level's end. The
// message gives the match's place among all matches: in row 30, x 12 is the 13th of 64.
TEST(EditorFind, MovesToTheNextCellWithTheCode) {
    struct FindCase {
        const char* what;
        int x, y;
        std::vector<int> keys;
        int want_x, want_y;
        const char* message;
    };
    // G makes the code under the cursor the one to look for. The last case leaves it out, and the
    // starting code 0x6C is on no fixture row, so the cursor must stay where it was.
    const FindCase cases[] = {
        {"next in the row", 10, 30, script({'G', kRight, '/'}), 12, 30, "Found 13 of 64"},
        {"wraps to the level's start", 10, 30, script({'G', kDown, '/'}), 0, 30, "Found 1 of 64"},
        {"from the last cell", 63, 63, script({'G', '/'}), 0, 63, "Found 1 of 64"},
        {"the view follows", 10, 30, script({'G', kPgUp, kPgUp, kPgUp, '/'}), 0, 30, "Found 1 of 64"},
        {"not found", 10, 30, script({'/'}), 10, 30, "Not found"},
    };
    for (const FindCase& c : cases) {
        auto s = std::make_unique<Session>();
        s->start_level_one_at(c.x, c.y);
        s->run(join({kMapMode, c.keys}));
        EXPECT_EQ(s->view.cursor_x, c.want_x) << c.what;
        EXPECT_EQ(s->view.cursor_y, c.want_y) << c.what;
        EXPECT_EQ(s->message(), c.message) << c.what;
        // The window shows 24 rows. After three PgUp the cursor is on row 0, and a window starting
        // there ends at row 23, so a match on row 30 forces it to scroll.
        EXPECT_GE(c.want_y, s->view.view_top) << c.what;
        EXPECT_LE(c.want_y, s->view.view_top + 23) << c.what;
        expect_view_shows(*s, 0, s->view.view_top);
    }
}

}  // namespace
}  // namespace vellori::test
