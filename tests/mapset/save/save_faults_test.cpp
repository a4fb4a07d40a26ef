// Fault injection over a whole save: every system call it makes fails in turn, and the process
// is killed right after each one in turn; the directory then always holds a whole pair.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "mapset/save/save.h"
#include "tests/mapset/save/cut_save.h"
#include "tests/mapset/support.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PrintTo;

// A set of ten levels, each its own pattern of runs and literals, told apart by seed: the runs'
// lengths differ with it, so two sets differ in both files and a mixed pair shows.
std::unique_ptr<LevelStore> patterned_store(std::uint8_t seed) {
    auto store = std::make_unique<LevelStore>();
    for (int level = 0; level < kLevels; ++level) {
        for (int c = 0; c < kLevelCells; ++c) {
            const int i = level * kLevelCells + c;
            store->map_plane[i] = static_cast<std::uint8_t>((c / (level + seed)) * seed);
            store->obj_plane[i] = static_cast<std::uint8_t>(c % 97 == 0 ? seed + level : 0);
        }
        store->level_headers[level].title = {static_cast<std::uint8_t>('A' + level), seed};
    }
    return store;
}

struct Pair {
    Bytes map, head;
    bool operator==(const Pair&) const = default;
};

Pair read_pair(const char* map, const char* head) { return {test::read_file(map), test::read_file(head)}; }

// What the save starts from: the old pair, earlier backups, and what a whole save gives.
struct Fixture {
    bool linked = false;
    Pair old_pair, new_pair, earlier_backups;
    std::unique_ptr<LevelStore> old_store, new_store;
};

void reset_directory(const Fixture& f) {
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    if (f.linked) {
        // The MAP file lives in a folder of its own, linked to by its name: its new file and
        // the old one kept during the save are made there.
        fs::create_directory("real");
        fs::create_symlink("real/map", "maptemp.wl1");
    }
    test::write_file("maptemp.wl1", f.old_pair.map);
    test::write_file("maphead.wl1", f.old_pair.head);
    test::write_file("maptemp.old", f.earlier_backups.map);
    test::write_file("maphead.old", f.earlier_backups.head);
}

bool same_levels(const LevelStore& a, const LevelStore& b) {
    if (a.map_plane != b.map_plane || a.obj_plane != b.obj_plane) return false;
    for (int level = 0; level < kLevels; ++level) {
        if (a.level_headers[level].title != b.level_headers[level].title) return false;
    }
    return true;
}

// The start-up's recovery, then the project's loader: the old pair or the new pair, whole, and
// each backup its earlier content or the old file. Returns which pair stands (true: the new).
bool expect_whole_pair(const Fixture& f, const std::string& where) {
    bool recovered = false;
    recover_save(recovered);
    EXPECT_TRUE(recovered) << where;
    EXPECT_FALSE(fs::exists("maptemp.commit") || fs::exists("maptemp.undo")) << where;

    // Nothing a save makes on the way is left: only the set, its backups and kept originals.
    for (const char* directory : {".", "real"}) {
        if (!fs::exists(directory)) continue;
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            const bool known = name == "maptemp.wl1" || name == "maphead.wl1" || name == "maptemp.old" ||
                               name == "maphead.old" || name == "real" || name == "map" ||
                               name.find(".damaged") != std::string::npos;
            EXPECT_TRUE(known) << where << ": left behind " << directory << "/" << name;
        }
    }
    const Pair pair = read_pair("maptemp.wl1", "maphead.wl1");
    const bool is_new = pair == f.new_pair;
    EXPECT_TRUE(is_new || pair == f.old_pair) << where << ": a mixed or broken pair";

    auto loaded = std::make_unique<LevelStore>();
    auto loader = std::make_unique<MapLoader>();
    LoadMessages said;
    EXPECT_TRUE(read_head(*loaded, said, "maphead.wl1")) << where;
    for (std::int16_t level = 0; level < kLevels; ++level) load_level(*loaded, *loader, said, "maptemp.wl1", level);
    EXPECT_FALSE(loaded->damage.any()) << where << ": " << test::text_of(said);
    EXPECT_TRUE(same_levels(*loaded, is_new ? *f.new_store : *f.old_store)) << where;

    const Bytes map_backup = test::read_file("maptemp.old");
    const Bytes head_backup = test::read_file("maphead.old");
    EXPECT_TRUE(map_backup == f.earlier_backups.map || map_backup == f.old_pair.map) << where;
    EXPECT_TRUE(head_backup == f.earlier_backups.head || head_backup == f.old_pair.head) << where;
    // And they are one save's pair: both the earlier backups, or both copies of the old pair.
    const Pair backups = read_pair("maptemp.old", "maphead.old");
    EXPECT_TRUE(backups == f.earlier_backups || backups == f.old_pair) << where << ": backups of two saves";
    for (const char* kept : {"maptemp.wl1.damaged", "maphead.wl1.damaged"}) {
        if (fs::exists(kept)) {
            const Bytes bytes = test::read_file(kept);
            EXPECT_TRUE(bytes == f.old_pair.map || bytes == f.old_pair.head) << where << ": " << kept;
        }
    }
    return is_new;
}

// Runs body in a child process; true when the test seam killed it, false when it ended first.
template <class Body>
bool killed_by_seam(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    return ended_by_signal(wait_status) && ending_signal(wait_status) == SIGKILL;
}

struct FaultCase {
    const char* name;
    bool damaged;  // the set loaded damaged, so the save first keeps the originals
    bool linked;   // maptemp.wl1 is a symbolic link into a folder
};

class SaveFaults : public test::InTempDir, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        f.linked = GetParam().linked;
        f.old_store = patterned_store(3);
        f.new_store = patterned_store(5);
        ASSERT_EQ(save_maps(*f.old_store), SaveStatus::Saved);
        f.old_pair = read_pair("maptemp.wl1", "maphead.wl1");
        f.earlier_backups = {Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}, Bytes{0xCD, 0xAB, 1, 2}};
        mark_damage(*f.new_store);
        reset_directory(f);
        ASSERT_EQ(saver->save(*f.new_store), SaveStatus::Saved);
        f.new_pair = read_pair("maptemp.wl1", "maphead.wl1");
        ASSERT_NE(f.new_pair.map, f.old_pair.map);
        ASSERT_NE(f.new_pair.head, f.old_pair.head);
        calls = saver->report().calls;
        ASSERT_GT(calls, 20);
    }

    void mark_damage(LevelStore& store) const {
        store.damage = LoadDamage{};
        if (GetParam().damaged) store.damage.levels[2].kinds = DamageKind::Decoder;
    }

    // The calls of a save as the kill tests make it, without flushes (see killed_after_call).
    int unflushed_calls() {
        reset_directory(f);
        mark_damage(*f.new_store);
        EXPECT_EQ(saver->save(*f.new_store, test::killed_after_call(0)), SaveStatus::Saved);
        return saver->report().calls;
    }

    Fixture f;
    std::unique_ptr<MapSaver> saver = std::make_unique<MapSaver>();
    int calls = 0;
};

TEST_P(SaveFaults, EveryFailingCallLeavesAWholePair) {
    for (int n = 1; n <= calls; ++n) {
        reset_directory(f);
        mark_damage(*f.new_store);
        SaveOptions options;
        options.fail_call = n;
        const SaveStatus status = saver->save(*f.new_store, options);
        const std::string where =
            "call " + std::to_string(n) + " failed, status " + std::to_string(static_cast<int>(status));
        const bool is_new = expect_whole_pair(f, where);
        EXPECT_EQ(is_new, status == SaveStatus::Saved) << where << ": a save is reported as it ended";
        if (status == SaveStatus::Saved && !saver->report().backup_failed) {
            EXPECT_EQ(read_pair("maptemp.old", "maphead.old"), f.old_pair) << where;
        }
    }
    std::printf("%s: %d failing calls\n", GetParam().name, calls);
}

TEST_P(SaveFaults, AKillAfterEveryCallLeavesAWholePair) {
    const int kill_calls = unflushed_calls();
    int killed = 0;
    for (int n = 1; n <= kill_calls + 1; ++n) {
        reset_directory(f);
        mark_damage(*f.new_store);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(save_maps(*f.new_store, test::killed_after_call(n)) == SaveStatus::Saved ? 0 : 1);
        int wait_status = 0;
        ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
        const bool was_killed = ended_by_signal(wait_status) && ending_signal(wait_status) == SIGKILL;
        EXPECT_EQ(was_killed, n <= kill_calls) << "kill after call " << n;
        if (was_killed) ++killed;
        expect_whole_pair(f, "killed after call " + std::to_string(n));
    }
    std::printf("%s: %d kill points\n", GetParam().name, killed);
}

// Recovery cut short in turn after each of its own calls, for every save cut short with a
// record left: whoever finds the record next still ends with a whole pair.
TEST_P(SaveFaults, AKillDuringRecoveryIsRecoveredFrom) {
    const int kill_calls = unflushed_calls();
    int points = 0;
    for (int n = 1; n <= kill_calls; ++n) {
        for (int m = 1;; ++m) {
            reset_directory(f);
            mark_damage(*f.new_store);
            ASSERT_TRUE(killed_by_seam([&] { save_maps(*f.new_store, test::killed_after_call(n)); }));
            if (!fs::exists("maptemp.commit") && !fs::exists("maptemp.undo")) break;
            const bool cut = killed_by_seam([&] {
                bool ok = false;
                recover_save(ok, test::killed_after_call(m));
            });
            expect_whole_pair(f, "save killed after " + std::to_string(n) + ", recovery after " + std::to_string(m));
            if (!cut) break;
            ++points;
        }
    }
    std::printf("%s: %d kill points in recovery\n", GetParam().name, points);
    EXPECT_GT(points, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFaults,
                         ::testing::Values(FaultCase{"whole set", false, false}, FaultCase{"damaged set", true, false},
                                           FaultCase{"linked MAP file", false, true}),
                         test::CaseName{});

}  // namespace
}  // namespace vellori
