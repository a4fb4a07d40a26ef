// --check and --resave on sets that could harm: titles with terminal commands, damaged sets,
// FIFOs in a file's place, and output that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "mapset/format/bytes.h"
#include "mapset/journal/journal.h"
#include "mapset/save/save.h"
#include "mapset/store_edit.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::Bytes;

class CheckSafety : public test::InTempDir {
protected:
    void save_set(const char* title) {
        auto store = std::make_unique<LevelStore>();
        std::copy_n(title, std::min<std::size_t>(std::strlen(title), 16), store->level_headers[1].title.begin());
        ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    }
    // A HEAD file whose first entry is kEmptySlot: every level refused.
    void empty_head() { test::write_file("maphead.wl1", test::head_bytes({kEmptySlot})); }
};

TEST_F(CheckSafety, TitlesAreEscaped) {
    save_set(
        "\x1b]2;owned\x07\x1b"
        "c\\\"\xe9");
    const test::ProgramRun run = test::run_program("--check");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("title \"\\x1B]2;owned\\x07\\x1Bc\\\\\\\"\\xE9\"\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no raw escape reaches the terminal";
    EXPECT_EQ(run.out.find('\x07'), std::string::npos);
}

TEST_F(CheckSafety, DamagedSetIsReportedPerLevel) {
    save_set("x");
    empty_head();
    const test::ProgramRun run = test::run_program("--check");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.out.find("level  1: not listed in maphead.wl1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("level 10: not listed in maphead.wl1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("title \"\"  damaged\n"), std::string::npos) << run.out;
}

// The findings are of the levels as they loaded, and their summary says the set is damaged.
TEST_F(CheckSafety, FindingsOfADamagedSetSaySo) {
    save_set("x");
    empty_head();
    const test::ProgramRun run = test::run_program("--check");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.out.find(" (warnings) in the levels as loaded; the set loaded damaged (10 levels)\n"),
              std::string::npos)
        << run.out;
}

TEST_F(CheckSafety, DamagedSetIsResavedOnlyByForce) {
    save_set("x");
    empty_head();
    const Bytes map = test::read_file("maptemp.wl1");
    const test::ProgramRun refused = test::run_program("--resave");
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.out.find("not saved (--force saves it as loaded)"), std::string::npos) << refused.out;
    EXPECT_EQ(test::read_file("maptemp.wl1"), map);
    EXPECT_FALSE(std::filesystem::exists("maptemp.old")) << "nothing is written";

    const test::ProgramRun forced = test::run_program("--resave --force");
    EXPECT_EQ(forced.status, 0) << forced.out;
    EXPECT_NE(forced.out.find("Saved - the damaged files are kept as *.damaged\n"), std::string::npos) << forced.out;
    EXPECT_EQ(test::read_file("maptemp.wl1.damaged"), map);
    EXPECT_EQ(test::run_program("--check --force").status, 2) << "--force belongs to --resave";
}

// An editor's unsaved changes wait in the journal: a command that saves the set would make
// them stale (the next start could only set them aside), so it saves nothing unless forced.
TEST_F(CheckSafety, PendingJournalStopsSavesWithoutTheEditor) {
    save_set("x");
    ASSERT_EQ(test::run_program("--export --to text").status, 0);
    struct Case {
        const char* args;
        int status;
        const char* said;
        bool saved;
    };
    const Case cases[] = {
        {"--resave", 4, "are in .vellori.journal: not saved (vellori --recover restores", false},
        {"--import text", 4, "are in .vellori.journal: not saved (vellori --recover restores", false},
        {"--resave --force", 0, "in .vellori.journal are left out (--force)", true},
        {"--import --force text", 0, "in .vellori.journal are left out (--force)", true},
    };
    for (const Case& c : cases) {
        for (const char* name : {"maptemp.old", kJournalPath}) std::filesystem::remove(name);
        {
            auto store = std::make_unique<LevelStore>();
            Journal journal;
            journal.attach(*store, identify_set("maphead.wl1", "maptemp.wl1"));
            store->observers.add(&journal);
            write_cell(*store, Plane::Map, 5, 0x21);
            journal.keep();
        }
        const Bytes map = test::read_file("maptemp.wl1");
        const Bytes journal = test::read_file(kJournalPath);
        const test::ProgramRun run = test::run_program(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.args << ": " << run.out;
        EXPECT_EQ(std::filesystem::exists("maptemp.old"), c.saved) << c.args;
        EXPECT_EQ(test::read_file(kJournalPath), journal) << c.args << ": the journal is left as it was";
        if (!c.saved) {
            EXPECT_EQ(test::read_file("maptemp.wl1"), map) << c.args;
        }
    }
}

TEST_F(CheckSafety, ResaveOfAReadOnlyFileSaysSo) {
    save_set("x");
    ::chmod("maphead.wl1", 0444);
    const test::ProgramRun run = test::run_program("--resave");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\nmaphead.wl1 is read-only - map set not saved\n"), std::string::npos) << run.out;
}

TEST_F(CheckSafety, OutputThatCannotBeWrittenFails) {
    save_set("x");
    EXPECT_NE(test::run_program("--check >/dev/full").status, 0);
    EXPECT_NE(test::run_program("--check >&-").status, 0);
    EXPECT_EQ(test::run_program("--check >/dev/null").status, 0);
}

TEST_F(CheckSafety, FifoInAFilesPlaceIsRefusedAtOnce) {
    save_set("x");
    ASSERT_EQ(::mkfifo("OBJCODE.cdt", 0600), 0);
    test::ProgramRun run = test::run_program("--check");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("OBJCODE.cdt: not a regular file, not read; every object code keeps its default\n"),
              std::string::npos)
        << run.out;

    std::filesystem::remove("maptemp.wl1");
    ASSERT_EQ(::mkfifo("maptemp.wl1", 0600), 0);
    run = test::run_program("--check");
    EXPECT_EQ(run.status, 35);
    EXPECT_NE(run.out.find("Not a regular file: 'maptemp.wl1'\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// What looks like a killed save's leftover may be the file of a save running in an editor at
// that moment: a run that only reads leaves it; a run that saves removes it.
TEST_F(CheckSafety, OnlyARunThatSavesRemovesLeftovers) {
    save_set("x");
    const Bytes made = {'n', 'e', 'w'};
    test::write_file("maptemp.wl1.vlsave-AbC123", made);
    for (const char* reading : {"--check", "--export . --to text"}) {
        test::run_program(reading);
        EXPECT_EQ(test::read_file("maptemp.wl1.vlsave-AbC123"), made) << reading;
    }
    EXPECT_EQ(test::run_program("--resave").status, 0);
    EXPECT_FALSE(std::filesystem::exists("maptemp.wl1.vlsave-AbC123"));
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// --recover of a journal that stopped recording part way restores what it holds, and says that
// the changes after it are missing.
TEST_F(CheckSafety, RecoverOfAnIncompleteJournalSaysWhatIsMissing) {
    save_set("x");
    {
        auto store = std::make_unique<LevelStore>();
        Journal journal;
        journal.attach(*store, identify_set("maphead.wl1", "maptemp.wl1"));
        store->observers.add(&journal);
        write_cell(*store, Plane::Map, 5, 0x21);
        journal.write_bytes = [](int, const void*, std::size_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
        write_cell(*store, Plane::Map, 6, 0x22);
        ASSERT_TRUE(journal.failed());
        journal.keep();
    }
    const test::ProgramRun run = test::run_program("--recover");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Restored 1 step of unsaved changes and saved maptemp.wl1 and maphead.wl1\n"
                           "The journal was incomplete: a write to it failed, and the changes made after "
                           "that were not recorded and are not in the set\n"),
              std::string::npos)
        << run.out;
}

// A record that is no save record (empty, or other bytes) is removed by a run that may save,
// which says what it was: nothing was undone, the map files were not touched.
TEST_F(CheckSafety, RecordThatIsNoRecordIsSaidToBeSo) {
    save_set("x");
    struct Case {
        Bytes record;
        const char* said;
    };
    const Case cases[] = {
        {{}, "maptemp.commit was empty: it was no save record, and was removed (the map files were not touched)\n"},
        {{'V', 'L', '?'},
         "maptemp.commit (3 bytes) was no save record: it was removed, and the map files were not touched\n"},
    };
    for (const Case& c : cases) {
        test::write_file(kCommitRecord, c.record);
        const Bytes map = test::read_file(kSetMapPath);
        const test::ProgramRun run = test::run_program("--resave");
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("undone"), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(kCommitRecord));
        EXPECT_EQ(test::read_file("maptemp.old"), map) << "the set it saved was the one there";
    }
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// The set's owner (a second user, uid 65534, through setpriv) in a shared directory finds a
// journal another user (root) left: the check says whose it is, and --recover saves none of
// those changes into the owner's files.
TEST_F(CheckSafety, AnotherUsersJournalIsNeverRecovered) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as a second user (uid 65534, through setpriv)";
    save_set("x");
    {
        auto store = std::make_unique<LevelStore>();
        Journal journal;
        journal.attach(*store, identify_set("maphead.wl1", "maptemp.wl1"));
        store->observers.add(&journal);
        write_title(*store, 2, Title{'R', 'o', 'o', 't'});
        journal.keep();
    }
    for (const char* name : {kSetMapPath, kSetHeadPath}) ASSERT_EQ(::chown(name, 65534, 65534), 0);
    ::chmod(".", 0777);
    const Bytes map = test::read_file(kSetMapPath);
    const Bytes journal = test::read_file(kJournalPath);

    const test::ProgramRun check = test::run_program("--check", 0, VELLORI_BINARY, true);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("journal: .vellori.journal is another user's (uid 0, root): never restored; the next "
                             "start keeps it aside\n"),
              std::string::npos)
        << check.out;

    const test::ProgramRun recover = test::run_program("--recover", 0, VELLORI_BINARY, true);
    EXPECT_EQ(recover.status, 1) << recover.out << recover.err;
    EXPECT_NE(recover.out.find("Unsaved changes of another user (uid 0, root) are in .vellori.journal:\nnot restored"),
              std::string::npos)
        << recover.out;
    EXPECT_EQ(test::read_file(kSetMapPath), map) << "nothing of theirs is saved";
    EXPECT_FALSE(std::filesystem::exists("maptemp.old"));
    const Bytes kept = test::read_file(std::filesystem::exists(kJournalPath) ? kJournalPath : kJournalOldPath);
    EXPECT_EQ(kept, journal) << "their changes are kept as they were";
}

}  // namespace
}  // namespace vellori
