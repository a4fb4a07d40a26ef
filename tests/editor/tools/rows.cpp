// The key-script rows' runner: each row's keys, then its undos and redos, then a save to disk.
#include "tests/editor/tools/rows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vellori::test {

namespace {

// The working directory changed to a fresh one for as long as it lives.
class ScratchDir {
public:
    // The old directory is remembered before anything changes. mkdtemp writes the final name over
    // the X's in place, so it needs the string's own buffer, and path_ is taken only afterwards.
    // The failure is recorded with ADD_FAILURE because gtest's fatal assertions cannot be used in
    // a constructor.
    ScratchDir() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellori-rows-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch directory";
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    // The process steps out first, so that it is not left standing in a directory that no longer
    // exists.
    ~ScratchDir() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    // A copy would restore the directory and delete the tree a second time.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// The fixture after the row's setup, with its wants written over it.
std::unique_ptr<LevelStore> expected_store(const ScriptRow& row, bool with_wants) {
    // The setup runs before the store is copied, so both the "before" and the "after" picture
    // include it. The wants are written in order, which is why a later one for the same cell wins.
    auto s = std::make_unique<Session>();
    if (row.setup) row.setup(s->store);
    auto store = std::make_unique<LevelStore>(s->store);
    if (!with_wants) return store;
    for (const CellWant& want : row.after) {
        plane_cells(*store, want.plane)[static_cast<std::size_t>(cell_index(0, want.x, want.y))] = want.code;
    }
    return store;
}

// The first few cells that differ, so a failure says where.
void expect_planes(const LevelStore& got, const LevelStore& want, const std::string& what) {
    int wrong = 0;
    for (const Plane plane : {Plane::Map, Plane::Obj}) {
        const auto& g = plane_cells(got, plane);
        const auto& w = plane_cells(want, plane);
        for (std::size_t i = 0; i < g.size(); ++i) {
            if (g[i] == w[i]) continue;
            // Each difference is counted but only the first three are printed. The index is split
            // into level, column and row: with 64 cells a side, cell 1930 is column 10, row 30.
            // The codes are cast to int because a std::uint8_t would be printed as a character.
            if (wrong++ < 3) {
                const int cell = static_cast<int>(i % kLevelCells);
                ADD_FAILURE() << what << ": level index " << i / kLevelCells
                              << (plane == Plane::Map ? " map " : " obj ") << cell % kLevelSide << ","
                              << cell / kLevelSide << " holds " << int(g[i]) << ", not " << int(w[i]);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": cells that differ";
}

// Each call starts from a new Session, so no pass sees what another left. The setup writes to the
// store directly, before any key, and so is not an undo step. Unread keys would mean that the
// script left the editor early.
std::unique_ptr<Session> run_row(const ScriptRow& row, const std::vector<int>& keys) {
    auto s = std::make_unique<Session>();
    if (row.setup) row.setup(s->store);
    s->start_level_one_at(row.x, row.y);
    s->run(keys);
    EXPECT_EQ(s->keys_read, keys.size()) << row.what << ": every key was read";
    EXPECT_EQ(s->returned.back(), -1) << row.what << ": the editor still on level index 0";
    expect_view_shows(*s, 0, s->view.view_top);
    return s;
}

}  // namespace

// Corners given the wrong way round yield an empty list, not a swapped rectangle.
CellWants map_cells(int x0, int y0, int x1, int y1, std::uint8_t code) {
    CellWants cells;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) cells.push_back({Plane::Map, x, y, code});
    }
    return cells;
}

// go_to(12, 5) gives 'j', '1', '2', ',', '5' and Enter, the number typed digit by digit.
std::vector<int> go_to(int x, int y) {
    std::vector<int> keys = {'j'};
    for (const char c : std::to_string(x) + "," + std::to_string(y)) keys.push_back(c);
    keys.push_back(kEnter);
    return keys;
}

// Order and duplicates are kept, so where parts overlap the later part decides.
CellWants joined(std::initializer_list<CellWants> parts) {
    CellWants all;
    for (const CellWants& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each check replays the row's keys from the start in its own Session instead of continuing the
// last one, so a script has to give the same result every time. The scratch directory is shared by
// the rows and lasts until the final one is done.
void run_rows(const std::vector<ScriptRow>& rows) {
    const ScratchDir scratch;
    for (const ScriptRow& row : rows) {
        SCOPED_TRACE(row.what);
        const auto before = expected_store(row, false);
        const auto after = expected_store(row, true);

        const auto done = run_row(row, row.keys);
        expect_planes(done->store, *after, "after the keys");
        if (row.message != nullptr) {
            EXPECT_EQ(done->message(), row.message);
        }
        EXPECT_EQ(done->state.map_altered, row.steps > 0);
        if (row.check) row.check(*done);

        const std::vector<int> undone_keys = join({row.keys, times(row.steps, 'u')});
        const auto undone = run_row(row, undone_keys);
        expect_planes(undone->store, *before, "after undo");
        EXPECT_FALSE(undone->state.map_altered);
        if (row.steps > 0) {
            // Together with the pass below, this pins row.steps from both sides. If it were too
            // high, one undo fewer would already restore both planes; if too low, a further undo
            // would still find a step.
            const auto short_of_it = run_row(row, join({row.keys, times(row.steps - 1, 'u')}));
            EXPECT_FALSE(short_of_it->store.map_plane == before->map_plane &&
                         short_of_it->store.obj_plane == before->obj_plane)
                << "one undo fewer gave the level back";
        }
        const auto nothing_more = run_row(row, join({undone_keys, script({'u'})}));
        EXPECT_EQ(nothing_more->message(), "Nothing to undo");

        const auto redone = run_row(row, join({undone_keys, times(row.steps, 'U')}));
        expect_planes(redone->store, *after, "after redo");

        // run_row makes its own Session, so this pass repeats its setup and start in order to
        // attach the disk save before the keys are read.
        auto saved = std::make_unique<Session>();
        DiskSave disk(saved->store);
        saved->editor.files = &disk;
        if (row.setup) row.setup(saved->store);
        saved->start_level_one_at(row.x, row.y);
        saved->run(join({row.keys, script({'S'})}));
        EXPECT_FALSE(saved->state.map_altered) << "saved";
        expect_planes(*read_saved_set(), *after, "in the files");
    }
}

}  // namespace vellori::test
