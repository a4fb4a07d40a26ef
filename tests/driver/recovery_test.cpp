// The journal at start-up and at the end of a run: the offer to restore and its answers, a
// journal of other files set aside, what the end leaves, and the watch on saves.
#include "driver/recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/startup.h"
#include "mapset/save/save.h"
#include "mapset/store_edit.h"
#include "screen/page/testing.h"
#include "tests/mapset/support.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

constexpr std::size_t kEditedCell = cell_index(2, 10, 20);
constexpr char kOffer[] = "found: R to restore them, D to discard, Esc to leave";

class RecoveryTest : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        auto fixture = std::make_unique<LevelStore>();
        ASSERT_EQ(save_maps(*fixture), SaveStatus::Saved);
    }

    // A start as the driver makes it, up to the editing: loaded, the journal offered with the
    // given keys.
    struct Run {
        std::unique_ptr<Program> program = std::make_unique<Program>();
        RecordingSink sink;
        ScriptedKeys keys;
        Screen screen;
        bool go_on = false;
        explicit Run(std::string_view typed) : keys(typed) {
            screen.sink = &sink;
            screen.keys = &keys;
            EXPECT_EQ(load_map_set(*program, screen), LoadStatus::Loaded);
            go_on = start_journal(*program, screen);
        }
        void edit() {
            write_cell(program->store, Plane::Map, kEditedCell, 0x33);
            write_title(program->store, 4, Title{'K', 'e', 'p', 't'});
            program->editor.map_altered = true;
        }
    };

    // What a check (a run that only reads) says of the journal.
    static std::string check_journal() {
        testing::internal::CaptureStdout();
        auto checking = std::make_unique<Program>();
        checking->may_save = false;
        RecordingSink sink;
        Screen screen;
        screen.sink = &sink;
        if (load_map_set(*checking, screen) == LoadStatus::Loaded) report_journal(*checking);
        return testing::internal::GetCapturedStdout();
    }

    // A run that made changes and ended by a hang-up: the journal is kept.
    void leave_changes_unsaved() {
        Run first("");
        ASSERT_TRUE(first.go_on);
        first.edit();
        end_journal(*first.program);
        ASSERT_TRUE(std::filesystem::exists(kJournalPath));
    }
};

TEST_F(RecoveryTest, NothingToOfferAndANormalEndLeavesNoFile) {
    Run run("");
    EXPECT_TRUE(run.go_on);
    EXPECT_EQ(run.sink.console.find("Unsaved"), std::string::npos);
    write_cell(run.program->store, Plane::Map, kEditedCell, 0x33);
    EXPECT_TRUE(std::filesystem::exists(kJournalPath)) << "made at the first change";
    run.program->editor.map_altered = false;  // as after a save
    end_journal(*run.program);
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
}

TEST_F(RecoveryTest, AnswersToTheOffer) {
    struct Case {
        const char* what;
        std::string keys;
        bool go_on, restored, journal_left;
    };
    const Case cases[] = {
        {"R restores", "R", true, true, true},
        {"r restores", "r", true, true, true},
        {"other keys wait, F1 too",
         std::string("x\0\x3b"
                     "d",
                     4),
         true, false, false},
        {"D discards", "D", true, false, false},
        {"Esc leaves", "\x1b", false, false, true},
        {"no key leaves", "", false, false, true},
    };
    for (const Case& c : cases) {
        leave_changes_unsaved();
        Run run(c.keys);
        EXPECT_NE(run.sink.console.find(kOffer), std::string::npos) << c.what;
        EXPECT_EQ(run.sink.take_overs, 0) << c.what << ": asked before the screen is taken over";
        EXPECT_EQ(run.go_on, c.go_on) << c.what;
        EXPECT_EQ(run.program->store.map_plane[kEditedCell] == 0x33, c.restored) << c.what;
        EXPECT_EQ(run.program->store.level_headers[4].title[0] == 'K', c.restored) << c.what;
        EXPECT_EQ(run.program->editor.map_altered, c.restored) << c.what;
        EXPECT_EQ(std::filesystem::exists(kJournalPath), c.journal_left) << c.what;
        std::filesystem::remove(kJournalPath);
    }
}

// After R the journal goes on: a later hang-up leaves both the old and the new changes.
TEST_F(RecoveryTest, RestoredJournalGoesOn) {
    leave_changes_unsaved();
    {
        Run second("R");
        write_cell(second.program->store, Plane::Obj, 7, 0x44);
        end_journal(*second.program);
    }
    Run third("R");
    EXPECT_EQ(third.program->store.map_plane[kEditedCell], 0x33);
    EXPECT_EQ(third.program->store.obj_plane[7], 0x44);
}

// The files were changed since the journal was written: it is never replayed, and kept aside.
TEST_F(RecoveryTest, JournalOfOtherFilesIsSetAside) {
    leave_changes_unsaved();
    const test::Bytes journal = test::read_file(kJournalPath);
    // A new modification time, as any write gives.
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ::utimensat(AT_FDCWD, kSetMapPath, later, 0);
    Run run("");
    EXPECT_TRUE(run.go_on);
    EXPECT_TRUE(run.program->start_notes) << "read before the editor's screen covers it";
    EXPECT_NE(run.sink.console.find("changed or saved since"), std::string::npos) << run.sink.console;
    EXPECT_NE(run.sink.console.find("kept as .vellori.journal.old"), std::string::npos);
    EXPECT_NE(run.program->store.map_plane[kEditedCell], 0x33);
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
    EXPECT_EQ(test::read_file(kJournalOldPath), journal);
    EXPECT_EQ(Run("").sink.console.find("Unsaved"), std::string::npos) << "nothing is offered any more";
}

// A second journal set aside takes the next name: the first one's changes are still there.
TEST_F(RecoveryTest, SetAsideKeepsEarlierOnes) {
    test::write_file(kJournalOldPath, {'e', 'a', 'r', 'l', 'y'});
    test::write_file(kJournalPath, {1, 2, 3});
    Run run("");
    EXPECT_NE(run.sink.console.find("kept as .vellori.journal.old.1."), std::string::npos) << run.sink.console;
    EXPECT_EQ(test::read_file(kJournalOldPath), (test::Bytes{'e', 'a', 'r', 'l', 'y'}));
    EXPECT_EQ(test::read_file(".vellori.journal.old.1"), (test::Bytes{1, 2, 3}));
}

// The journal stopped recording in the middle of the editing: the offer and the check say
// that it holds only part of the changes.
TEST_F(RecoveryTest, IncompleteJournalIsSaidSo) {
    {
        Run first("");
        first.edit();
        first.program->set.journal.write_bytes = [](int, const void*, std::size_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
        write_cell(first.program->store, Plane::Obj, 7, 0x44);
        EXPECT_STREQ(first.program->set.take_notice(), "Journal failed - save soon");
        end_journal(*first.program);
    }
    testing::internal::CaptureStdout();
    {
        auto checking = std::make_unique<Program>();
        RecordingSink sink;
        Screen screen;
        screen.sink = &sink;
        ASSERT_EQ(load_map_set(*checking, screen), LoadStatus::Loaded);
        report_journal(*checking);
    }
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("; incomplete: a write to it failed"), std::string::npos) << report;

    Run run("R");
    EXPECT_NE(run.sink.console.find("found (incomplete): R to restore them"), std::string::npos) << run.sink.console;
    EXPECT_EQ(run.program->store.map_plane[kEditedCell], 0x33) << "what was written before is restored";
    EXPECT_NE(run.program->store.obj_plane[7], 0x44);
}

TEST_F(RecoveryTest, DamagedJournalIsSetAside) {
    test::write_file(kJournalPath, {1, 2, 3});
    Run run("");
    EXPECT_TRUE(run.program->start_notes);
    EXPECT_NE(run.sink.console.find("cannot be read"), std::string::npos);
    EXPECT_EQ(test::read_file(kJournalOldPath), (test::Bytes{1, 2, 3}));
}

TEST_F(RecoveryTest, SaveWatch) {
    Run run("");
    MapSetSession& set = run.program->set;
    EXPECT_FALSE(set.changed_on_disk());
    run.edit();

    // Another program rewrites a file: seen, whatever the time stamps say.
    const test::Bytes map = test::read_file(kSetMapPath);
    std::filesystem::remove(kSetMapPath);
    test::write_file(kSetMapPath, map);
    EXPECT_TRUE(set.changed_on_disk());

    ASSERT_EQ(set.save_set(), SaveStatus::Saved);
    EXPECT_FALSE(set.changed_on_disk()) << "our own save is no other program's change";
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));

    run.edit();
    write_cell(run.program->store, Plane::Map, kEditedCell, 0x34);
    EXPECT_TRUE(std::filesystem::exists(kJournalPath));
    set.changes_discarded();
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// An editor's save killed once its record was in place is finished at the next start: the
// journal's changes are then all in the files, so the start says so and removes the journal,
// rather than keep it aside as changes to other files.
TEST_F(RecoveryTest, JournalOfASaveFinishedAtTheStartIsRemoved) {
    int finished = 0;
    for (int n = 1; n < 200; ++n) {
        for (const char* name : {kJournalPath, kJournalOldPath, kCommitRecord, kUndoRecord}) {
            std::filesystem::remove(name);
        }
        SaveOptions options;
        options.flush_to_disk = false;  // the same steps, faster
        auto fixture = std::make_unique<LevelStore>();
        ASSERT_EQ(save_maps(*fixture, options), SaveStatus::Saved);
        const pid_t child = ::fork();
        if (child == 0) {
            Run editing("");
            editing.edit();
            options.kill_after_call = n;
            editing.program->set.save_set(options);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!ended_by_signal(status)) break;  // the save ended before call n
        const test::Bytes record = test::read_file(kCommitRecord);
        auto files = std::make_unique<CommitFiles>();
        const bool pair_record =
            std::filesystem::exists(kCommitRecord) &&
            parse_commit_record(reinterpret_cast<const char*>(record.data()), record.size(), *files) &&
            files->holds_pair();
        const bool journal_left = std::filesystem::exists(kJournalPath);
        if (journal_left && pair_record) {
            // A check first: it changes nothing, and says what the next start will do.
            const std::string report = check_journal();
            EXPECT_NE(report.find("; they are all in the interrupted save the next run that may save finishes, "
                                  "which then removes the journal\n"),
                      std::string::npos)
                << n << ": " << report;
            EXPECT_TRUE(std::filesystem::exists(kJournalPath));
        }
        Run next("");
        const std::string where = "killed after call " + std::to_string(n) + "\n" + next.sink.console;
        EXPECT_EQ(next.sink.console.find("not restored"), std::string::npos) << where;
        EXPECT_FALSE(std::filesystem::exists(kJournalOldPath)) << where;
        if (!pair_record) continue;
        if (next.sink.console.find("An interrupted save was finished") == std::string::npos) continue;
        ++finished;
        EXPECT_EQ(next.sink.console.find("Its unsaved changes in .vellori.journal are all in that save: the "
                                         "journal is removed\n") != std::string::npos,
                  journal_left)
            << where;
        EXPECT_FALSE(std::filesystem::exists(kJournalPath)) << where;
        EXPECT_EQ(next.program->store.map_plane[kEditedCell], 0x33) << where;
        EXPECT_EQ(next.program->editor.map_altered, 0) << where << ": the changes are saved";
    }
    EXPECT_GT(finished, 0);
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

constexpr uid_t kSecondUser = 65534;

// A journal another user left beside the set (their editor ended in a shared directory) holds
// their changes, not this user's: the check says whose it is, and the start never offers nor
// restores it, but keeps it aside and goes on with a journal of its own.
TEST_F(RecoveryTest, AnotherUsersJournalIsNeverRestored) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the journal to a second user (uid 65534)";
    leave_changes_unsaved();
    ASSERT_EQ(::chown(kJournalPath, kSecondUser, kSecondUser), 0);
    const test::Bytes journal = test::read_file(kJournalPath);

    const std::string report = check_journal();
    EXPECT_NE(report.find("journal: .vellori.journal is another user's (uid 65534, nobody): never restored; the "
                          "next start keeps it aside\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(test::read_file(kJournalPath), journal) << "the check changes nothing";

    Run run("R");  // R restores, if the offer is made
    EXPECT_EQ(run.sink.console.find(kOffer), std::string::npos) << run.sink.console;
    EXPECT_NE(run.sink.console.find("Unsaved changes of another user (uid 65534, nobody) are in .vellori.journal:\n"
                                    "not restored, kept as .vellori.journal.old."),
              std::string::npos)
        << run.sink.console;
    EXPECT_TRUE(run.go_on);
    EXPECT_NE(run.program->store.map_plane[kEditedCell], 0x33);
    EXPECT_NE(run.program->store.level_headers[4].title[0], 'K');
    EXPECT_EQ(test::read_file(kJournalOldPath), journal);
    write_cell(run.program->store, Plane::Map, kEditedCell, 0x35);
    struct stat own {};
    ASSERT_EQ(::stat(kJournalPath, &own), 0) << "this run journals its own changes";
    EXPECT_EQ(own.st_uid, ::geteuid());
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// Undoing back to what the files hold leaves nothing unsaved: the journal goes, so that a kill
// then leaves nothing to offer; the next change starts one again.
TEST_F(RecoveryTest, UndoingToTheSavedSetRemovesTheJournal) {
    struct Case {
        const char* keys;  // in the editor, then the run is cut off (no end of the run)
        std::uint32_t steps_left;
    };
    // E E: the map plane; '.': the next code; Space places it; u undoes that, U redoes it.
    const Case cases[] = {{"EE. u", 0}, {"EE. u ", 1}, {"EE. uU", 1}};
    for (const Case& c : cases) {
        std::filesystem::remove(kJournalPath);
        Run run(c.keys);
        ASSERT_TRUE(run.go_on);
        run_level_loop(*run.program, run.screen);
        ASSERT_TRUE(run.keys.finished()) << c.keys;
        run.program->set.journal.keep();  // as a kill leaves it
        auto checking = std::make_unique<Program>();
        RecordingSink sink;
        Screen screen;
        screen.sink = &sink;
        ASSERT_EQ(load_map_set(*checking, screen), LoadStatus::Loaded);
        checking->set.note_files();
        const JournalScan scan = checking->set.scan_journal(false);
        EXPECT_EQ(scan.state, c.steps_left == 0 ? JournalState::Missing : JournalState::Matches) << c.keys;
        EXPECT_EQ(scan.records, c.steps_left) << c.keys;
    }
}

}  // namespace
}  // namespace vellori
