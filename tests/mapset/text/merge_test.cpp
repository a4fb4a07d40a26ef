// The merge of three texts of a level, on random edits of both sides: what merges cleanly is
// both sides' edits, and either side of every conflict gives a whole level whose start line is
// the one its obj plane gives.
#include "mapset/text/merge.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mapset/store_edit.h"
#include "tests/mapset/support.h"
#include "tests/mapset/text/level_fixture.h"

namespace vellori {
namespace {

using test::kFixtureLevel;

// Edits of random cells, obj cells among them start markers, in the part of the level given.
std::vector<std::string> random_edits(std::mt19937& random, int first_row, int rows) {
    std::vector<std::string> edits;
    const int count = std::uniform_int_distribution<int>(0, 30)(random);
    for (int i = 0; i < count; ++i) {
        const int x = std::uniform_int_distribution<int>(0, kLevelSide - 1)(random);
        const int y = first_row + std::uniform_int_distribution<int>(0, rows - 1)(random);
        const bool map = random() % 2 == 0;
        const unsigned code = map ? random() % 4 : (random() % 3 == 0 ? 0x13 + random() % 4 : random() % 3);
        char edit[32];
        std::snprintf(edit, sizeof edit, "%s %d,%d %02x", map ? "map" : "obj", x, y, code);
        edits.push_back(edit);
    }
    if (random() % 4 == 0) edits.push_back(random() % 2 == 0 ? "title One" : "title Two");
    if (random() % 4 == 0) edits.push_back(random() % 2 == 0 ? "magic 0001 0000 0000" : "magic 0000 0002 0000");
    return edits;
}

// The text with every conflict resolved to one side: that side's lines kept, the other's and the
// marks dropped.
std::string take_side(const std::string& text, MergeSide side) {
    enum { Shared, InOurs, InTheirs } where = Shared;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line == kOursMark || line == kSidesMark || line == kTheirsMark) {
            where = line == kOursMark ? InOurs : line == kSidesMark ? InTheirs : Shared;
            continue;
        }
        if (where == Shared || (where == InOurs) == (side == MergeSide::Ours)) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

TEST(MergeLevelTexts, DisjointEditsMergeToBoth) {
    std::mt19937 random(7);
    const std::string base = test::fixture_text();
    for (int round = 0; round < 200; ++round) {
        // Ours edits the upper half and theirs the lower: no cell, and no header, in common.
        std::vector<std::string> ours = random_edits(random, 0, 32);
        std::vector<std::string> theirs = random_edits(random, 32, 32);
        std::erase_if(theirs,
                      [](const std::string& edit) { return edit.rfind("map ", 0) != 0 && edit.rfind("obj ", 0) != 0; });
        LevelMerge merge;
        MergeRefusal refusal;
        ASSERT_TRUE(merge_level_texts({base, test::fixture_text(ours), test::fixture_text(theirs)}, merge, refusal))
            << refusal.error.message;
        // Start conflicts aside (both sides moved it), nothing conflicts and the text is both edits.
        if (merge.start_conflict) continue;
        EXPECT_EQ(merge.conflicts(), 0) << round;
        EXPECT_EQ(merge.text, test::fixture_text(test::concat(ours, theirs))) << round;
    }
}

TEST(MergeLevelTexts, EitherSideOfTheConflictsIsAWholeLevel) {
    std::mt19937 random(11);
    const std::string base = test::fixture_text();
    int conflicted = 0;
    int start_conflicts = 0;
    for (int round = 0; round < 200; ++round) {
        // Both sides edit the start marker's row and the next, so that many cells conflict and
        // the start moves.
        const std::string ours = test::fixture_text(random_edits(random, 5, 2));
        const std::string theirs = test::fixture_text(random_edits(random, 5, 2));
        LevelMerge merge;
        MergeRefusal refusal;
        ASSERT_TRUE(merge_level_texts({base, ours, theirs}, merge, refusal)) << refusal.error.message;
        conflicted += merge.conflicts() > 0 ? 1 : 0;
        start_conflicts += merge.start_conflict ? 1 : 0;
        for (const MergeSide side : {MergeSide::Ours, MergeSide::Theirs}) {
            const std::string resolved = take_side(merge.text, side);
            auto store = std::make_unique<LevelStore>();
            TextError error;
            ASSERT_TRUE(read_level_text(resolved, kFixtureLevel, *store, error))
                << round << ": " << error.line << ":" << error.column << ": " << error.message;
            // Written again, the level gives the same text: its start line is its obj plane's.
            EXPECT_EQ(level_text(*store, kFixtureLevel), resolved) << round;
            // Each conflict holds that side's code; the side's own start, where the start was in conflict.
            const int s = static_cast<int>(side);
            for (const CellConflict& cell : merge.cells) {
                EXPECT_EQ(plane_cells(*store, cell.plane)[cell_index(kFixtureLevel, cell.x, cell.y)], cell.codes[s]);
            }
            if (merge.start_conflict) {
                EXPECT_EQ(test::line_of(resolved, test::kStartLine),
                          "start " + std::to_string(merge.starts[s].x) + " " + std::to_string(merge.starts[s].y));
            }
            if (merge.title_conflict) {
                EXPECT_EQ(store->level_headers[kFixtureLevel].title, merge.titles[s]);
            }
            if (merge.magic_conflict) {
                EXPECT_EQ(store->level_headers[kFixtureLevel].magic_code, merge.magic[s]);
            }
        }
    }
    // The rounds met what they are for.
    EXPECT_GT(conflicted, 100);
    EXPECT_GT(start_conflicts, 20);
}

}  // namespace
}  // namespace vellori
