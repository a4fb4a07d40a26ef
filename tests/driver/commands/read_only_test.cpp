// Commands that only read (--check, --export, --render, --diff) on a directory a save was cut
// off in: they change no byte and no name in it, say what the next run that may save will do,
// and show the set as that run will find it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "mapset/save/commit.h"
#include "mapset/save/save.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/save/cut_save.h"
#include "tests/mapset/support.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Every name under a directory with its bytes (a link's target for a link).
using Snapshot = std::map<std::string, Bytes>;

Snapshot snapshot_of(const fs::path& directory) {
    Snapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(entry.path(), directory).string();
        if (entry.is_symlink()) {
            const std::string target = fs::read_symlink(entry.path()).string();
            snapshot[name + " ->"] = Bytes(target.begin(), target.end());
        } else if (entry.is_regular_file()) {
            snapshot[name] = test::read_file(entry.path().string());
        } else {
            snapshot[name + "/"] = {};
        }
    }
    return snapshot;
}

std::string names_of(const Snapshot& snapshot) {
    std::string names;
    for (const auto& [name, bytes] : snapshot) names += name + " ";
    return names;
}

// A set whose every level and title differ with seed, so that the old and the new pair of a
// save tell apart in every level line of a check.
std::unique_ptr<LevelStore> seeded_store(std::uint8_t seed) {
    auto store = std::make_unique<LevelStore>();
    for (int level = 0; level < kLevels; ++level) {
        for (int c = 0; c < kLevelCells; ++c) {
            store->map_plane[level * kLevelCells + c] = static_cast<std::uint8_t>((c / (level + seed)) * seed);
        }
        store->obj_plane[cell_index(level, seed, level)] = 0x13;
        store->level_headers[level].title = {static_cast<std::uint8_t>('a' + level),
                                             static_cast<std::uint8_t>('0' + seed)};
    }
    return store;
}

// The level lines of a check: what the set is, without what the start had to say about how it
// was found.
std::string level_lines(const std::string& out) {
    std::string lines;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        if (line.starts_with("level ") && line.find("  start ") != std::string::npos) lines += line + "\n";
        at = end + 1;
    }
    return lines;
}

constexpr const char* kReadingCommands[] = {
    "--check set",
    "--export set --to out",
    "--render set --level 1 --out picture.png",
    "--diff set other",
};

class ReadOnly : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        fs::create_directory("set");
        fs::create_directory("other");
        fs::current_path("set");
        old_store = seeded_store(3);
        new_store = seeded_store(5);
        ASSERT_EQ(save_maps(*old_store), SaveStatus::Saved);
        old_map = test::read_file(kSetMapPath);
        old_head = test::read_file(kSetHeadPath);
        fs::current_path("../other");
        ASSERT_EQ(save_maps(*old_store), SaveStatus::Saved);
        fs::current_path("..");
    }

    // The set's directory as the old pair with backups of an earlier save, then changed by
    // prepare (run in the set's directory).
    void reset_set(const std::function<void()>& prepare) {
        fs::remove_all("set");
        fs::create_directory("set");
        fs::current_path("set");
        test::write_file(kSetMapPath, old_map);
        test::write_file(kSetHeadPath, old_head);
        test::write_file(kMapBackupPath, {'e', 'a', 'r', 'l', 'y'});
        test::write_file(kHeadBackupPath, {0xCD, 0xAB, 1, 2});
        prepare();
        fs::current_path("..");
    }

    // Runs every command that only reads on the set: each leaves it exactly as it found it.
    // Returns what the check printed.
    std::string expect_untouched(const std::string& where) {
        const Snapshot before = snapshot_of("set");
        std::string check;
        for (const char* command : kReadingCommands) {
            const test::ProgramRun run = test::run_program(command, 30);
            if (command == kReadingCommands[0]) check = run.out;
            const Snapshot after = snapshot_of("set");
            EXPECT_TRUE(after == before) << where << ": " << command
                                         << " changed the set's directory\nbefore: " << names_of(before)
                                         << "\nafter:  " << names_of(after) << "\n"
                                         << run.out << run.err;
        }
        return check;
    }

    // The check of a copy of the set after a run that may save has carried out its recovery.
    static std::string check_after_recovery() {
        fs::remove_all("recovered");
        fs::copy("set", "recovered", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::current_path("recovered");
        bool ok = false;
        recover_save(ok);
        fs::current_path("..");
        return test::run_program("--check recovered").out;
    }

    std::unique_ptr<LevelStore> old_store, new_store;
    Bytes old_map, old_head;
};

// Every state a save killed after any of its calls leaves: the commands that only read change
// nothing, and the check shows the set as the next run that may save will find it.
TEST_F(ReadOnly, ASaveKilledAnywhereIsLeftAsItWas) {
    auto saver = std::make_unique<MapSaver>();
    fs::current_path("set");
    // The calls of the save as the killed ones make it: without flushes (see killed_after_call).
    ASSERT_EQ(saver->save(*new_store, test::killed_after_call(0)), SaveStatus::Saved);
    const int calls = saver->report().calls;
    fs::current_path("..");
    int with_record = 0;
    for (int n = 1; n <= calls; ++n) {
        reset_set([&] {
            const pid_t child = ::fork();
            if (child == 0) ::_exit(static_cast<int>(save_maps(*new_store, test::killed_after_call(n))));
            ::waitpid(child, nullptr, 0);
            if (fs::exists(kCommitRecord) || fs::exists(kUndoRecord)) ++with_record;
        });
        const std::string where = "killed after call " + std::to_string(n);
        const std::string check = expect_untouched(where);
        EXPECT_EQ(check.find("Error"), std::string::npos) << where << ": " << check;
        EXPECT_EQ(level_lines(check), level_lines(check_after_recovery())) << where;
    }
    EXPECT_GT(with_record, 0) << "some kills leave a save to finish or undo";
}

// Records that are not what a save leaves: still nothing is changed, and the check says what the
// next run that may save will do about them.
struct PlantedCase {
    const char* name;
    std::function<void()> plant;  // in the set's directory
    const char* said;             // by the check
};

// An undo record naming the set's own files as new ones, with their device and inode numbers:
// the next run that may save removes both.
void plant_undo_of_the_set() {
    static CommitFiles files{};
    const char* targets[] = {kSetMapPath, kSetHeadPath};
    for (int i = 0; i < 2; ++i) {
        struct stat info {};
        ASSERT_EQ(::stat(targets[i], &info), 0);
        std::snprintf(files[i].target, PATH_MAX, "%s", targets[i]);
        std::snprintf(files[i].temp, PATH_MAX, "%s.vlsave-AAAAAA", targets[i]);
        std::snprintf(files[i].keep, PATH_MAX, "%s.vlsave-AAAAAA.keep", targets[i]);
        files[i].had_old = false;
        files[i].device = info.st_dev;
        files[i].inode = info.st_ino;
    }
    static char bytes[kCommitRecordRoom];
    const std::size_t length = commit_record_bytes(files, bytes);
    ASSERT_GT(length, 0u);
    test::write_file(kUndoRecord, Bytes(bytes, bytes + length));
}

class PlantedRecords : public ReadOnly, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedRecords, AreReportedNotActedOn) {
    reset_set(GetParam().plant);
    const std::string check = expect_untouched(GetParam().name);
    EXPECT_NE(check.find(GetParam().said), std::string::npos) << check;
    EXPECT_EQ(check.find("was undone"), std::string::npos) << check;
    EXPECT_EQ(check.find("was finished"), std::string::npos) << check;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedRecords,
    ::testing::Values(
        PlantedCase{"empty commit record", [] { test::write_file(kCommitRecord, {}); },
                    "maptemp.commit is empty: it is no save record, and the next run that may save removes it"},
        PlantedCase{"commit record of other bytes",
                    [] {
                        test::write_file(kCommitRecord, {'V', 'L', 'x'});
                    },
                    "maptemp.commit (3 bytes) is no save record: the next run that may save removes it"},
        PlantedCase{"undo record of the set's own files", plant_undo_of_the_set,
                    "the next run that may save undoes it: it removes maptemp.wl1 and maphead.wl1"}),
    test::CaseName{});

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// A save of new_store in the set's directory, stopped by the test seam once its pair's record
// is in place, as another program's save at work is found: its process holds the record. The
// child is stopped; ends it with resume() or the destructor.
class StoppedSave {
public:
    explicit StoppedSave(const LevelStore& store) {
        for (int n = 1; n < 200 && pid_ <= 0; ++n) {
            const pid_t child = ::fork();
            if (child == 0) {
                auto copy = std::make_unique<LevelStore>(store);
                SaveOptions options;
                options.stop_after_call = n;
                ::_exit(static_cast<int>(save_maps(*copy, options)));
            }
            int status = 0;
            ::waitpid(child, &status, WUNTRACED);
            if (!stopped_by_signal(status)) continue;
            const Bytes record = test::read_file(kCommitRecord);
            auto files = std::make_unique<CommitFiles>();
            if (fs::exists(kCommitRecord) &&
                parse_commit_record(reinterpret_cast<const char*>(record.data()), record.size(), *files) &&
                files->holds_pair()) {
                pid_ = child;
                break;
            }
            resume_child(child);
        }
    }
    ~StoppedSave() { resume(); }
    pid_t pid() const { return pid_; }
    void resume() {
        if (pid_ > 0) resume_child(pid_);
        pid_ = 0;
    }

private:
    static void resume_child(pid_t child) {
        ::kill(child, SIGCONT);
        ::waitpid(child, nullptr, 0);
    }
    pid_t pid_ = 0;
};

// Reads the lines of a command's output as they come.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& args)
        : pipe_(::popen(("'" VELLORI_BINARY "' " + args + " 2>&1 </dev/null").c_str(), "r")) {}
    // Reads until a line holds text (true) or the output ends (false).
    bool read_until(const std::string& text) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe_) != nullptr) {
            out += line;
            if (std::string(line).find(text) != std::string::npos) return true;
        }
        return false;
    }
    int finish() {
        read_until("\x01");
        const int status = ::pclose(pipe_);
        return ended_by_exit(status) ? exit_code(status) : -1;
    }
    std::string out;

private:
    FILE* pipe_;
};

// --check while another program saves the set (the record's lock held): it says so, with the
// saver's pid, waits for the save to end, and shows the set it saved.
TEST_F(ReadOnly, ASaveAtWorkIsWaitedFor) {
    reset_set([] {});
    fs::current_path("set");
    StoppedSave saving(*new_store);
    fs::current_path("..");
    ASSERT_GT(saving.pid(), 0);
    RunningProgram check("--check set");
    const std::string saying = "Another program (pid " + std::to_string(saving.pid()) + ") is saving this map set";
    ASSERT_TRUE(check.read_until(saying)) << check.out;
    saving.resume();
    EXPECT_EQ(check.finish(), 0) << check.out;
    EXPECT_EQ(check.out.find("Error"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("title \"a5\""), std::string::npos) << "the set as that save left it\n" << check.out;
}

// A save that stays at work: after a while the check shows the set as that save will leave it,
// and is no error either.
TEST_F(ReadOnly, ASaveThatStaysAtWorkIsShownAsItWillEnd) {
    reset_set([] {});
    fs::current_path("set");
    StoppedSave saving(*new_store);
    fs::current_path("..");
    ASSERT_GT(saving.pid(), 0);
    const Snapshot before = snapshot_of("set");
    RunningProgram check("--check set");
    const int status = check.finish();
    EXPECT_EQ(status, 0) << check.out;
    EXPECT_NE(check.out.find("is still saving"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("Error"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("title \"a5\""), std::string::npos) << check.out;
    EXPECT_TRUE(snapshot_of("set") == before);
}

}  // namespace
}  // namespace vellori
