// The set's files among links, other users and FIFOs, with the program run as its users run it:
// nothing is written through a link or into a file the program did not make, nothing it makes
// gives more than the map files do, no FIFO stops it, and the lock keeps a second editor out
// wherever the set stands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/file_kind.h"
#include "files/set_names.h"
#include "mapset/save/save.h"
#include "tests/driver/program_run.h"
#include "tests/driver/pty_run.h"
#include "tests/mapset/support.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::kPtyPatience;
using test::PtyRun;
using test::read_file;
using test::run_program;

using test::kFirstScreen;
const std::string kStartQuestion = "Press a key to edit";
const Bytes kPrecious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
constexpr char kPreciousPath[] = "outside/precious";

bool root() { return ::geteuid() == 0; }

template <class Holds>
bool eventually(Holds holds) {
    const auto deadline = std::chrono::steady_clock::now() + kPtyPatience;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct stat stat_of(const char* path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path, &info), 0) << path;
    return info;
}

bool journal_written() {
    struct stat info {};
    return ::lstat(kJournalPath, &info) == 0 && is_regular(info.st_mode) && info.st_size > 128;
}

class FileSafety : public test::InSavedSet {
protected:
    void SetUp() override {
        test::InSavedSet::SetUp();
        fs::create_directory("outside");
    }

    // The editor on the set with one change made, so that its journal is written; asks: the start
    // asks for a key first. Until the editor is destroyed it holds the set.
    std::unique_ptr<PtyRun> editing(bool asks = false, bool as_nobody = false) {
        auto run = std::make_unique<PtyRun>(test::PtyOptions{.as_nobody = as_nobody});
        if (asks) {
            EXPECT_TRUE(run->wait_for(kStartQuestion)) << run->output();
            run->type("\r");
        }
        EXPECT_TRUE(run->wait_for(kFirstScreen)) << run->output();
        run->type("ee. ");  // the map mode, the next code, placed
        EXPECT_TRUE(eventually(journal_written)) << "no journal was written";
        return run;
    }

    // Ends an editor by a hang-up, which keeps its journal for the next start.
    static void hang_up(std::unique_ptr<PtyRun> run) {
        ::kill(run->pid(), SIGHUP);
        EXPECT_TRUE(run->status());
    }
};

// ---- Links at every name the program writes ----------------------------------------------

enum class Run : std::uint8_t {
    Resave,         // --resave
    ResaveDamaged,  // --resave --force of a set that loads damaged: the originals are kept
    Edit,           // the editor, a change, and a hang-up
    EditAndSave,    // the editor, a change saved with S, and Esc
    Recover,        // --recover
};

struct NameCase {
    const char* name;
    const char* at;  // the name the link stands at
    Run run;
    bool asks = false;                  // the start asks for a key (it set a journal aside)
    std::function<void()> before = {};  // more to plant
    bool may_refuse = false;            // a run that stops at what it found is right too
};

class LinksAtNames : public FileSafety, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LinksAtNames, NeverWriteThroughThem) {
    const NameCase& c = GetParam();
    for (const bool hard : {true, false}) {
        const std::string kind = hard ? "a hard link" : "a symbolic link";
        for (const auto& entry : fs::directory_iterator(".")) {
            if (entry.path().filename().string().starts_with(kJournalPath)) fs::remove(entry.path());
        }
        if (c.before) c.before();
        if (c.run == Run::ResaveDamaged) test::write_file(kSetHeadPath, test::head_bytes({kEmptySlot}));
        // A map file's other name keeps its bytes when the save replaces it; a link at a name of
        // the program's own leads to a file outside the set, which keeps its own.
        const bool map_file = std::string(c.at) == kSetMapPath || std::string(c.at) == kSetHeadPath;
        if (map_file && !hard) continue;  // followed: a user may keep a map file elsewhere
        if (map_file) {
            fs::remove(kPreciousPath);
            fs::create_hard_link(c.at, kPreciousPath);
        } else {
            fs::remove(c.at);
            test::write_file(kPreciousPath, kPrecious);
            if (hard) {
                fs::create_hard_link(kPreciousPath, c.at);
            } else {
                fs::create_symlink(fs::absolute(kPreciousPath), c.at);
            }
        }
        ::chmod(kPreciousPath, 0644);
        const Bytes precious = read_file(kPreciousPath);
        int status = 0;
        switch (c.run) {
        case Run::Resave:
            status = run_program("--resave").status;
            break;
        case Run::ResaveDamaged:
            status = run_program("--resave --force").status;
            break;
        case Run::Recover:
            status = run_program("--recover").status;
            break;
        case Run::Edit:
            hang_up(editing(c.asks));
            break;
        case Run::EditAndSave: {
            auto run = editing(c.asks);
            run->type("s");
            EXPECT_TRUE(eventually([] { return !fs::exists(kJournalPath); })) << "not saved";
            run->type("\x1b");
            EXPECT_TRUE(run->status());
            break;
        }
        }
        EXPECT_EQ(read_file(kPreciousPath), precious) << kind << " at " << c.at << " was written through";
        if (map_file) {
            EXPECT_NE(read_file(c.at), precious) << "the save changed nothing";
        }
        EXPECT_EQ(stat_of(kPreciousPath).st_mode & 07777, 0644u) << kind << " at " << c.at;
        if (!c.may_refuse) {
            EXPECT_TRUE(status == 0 || (c.run == Run::Recover && status == 1)) << kind << ": status " << status;
        }
        if (!map_file) fs::remove(c.at);
        fs::remove(kCommitRecord);
        fs::remove(kUndoRecord);
    }
}

void plant_junk_journal() { test::write_file(kJournalPath, {'j', 'u', 'n', 'k'}); }

INSTANTIATE_TEST_SUITE_P(
    Names, LinksAtNames,
    ::testing::Values(
        NameCase{"lock of a resave", kLockPath, Run::Resave}, NameCase{"lock of an editor", kLockPath, Run::Edit},
        NameCase{"journal", kJournalPath, Run::Edit, true}, NameCase{"journal recovered", kJournalPath, Run::Recover},
        NameCase{"journal set aside", kJournalOldPath, Run::Edit, true, plant_junk_journal},
        NameCase{"commit record", kCommitRecord, Run::Resave, false, {}, true},
        NameCase{"undo record", kUndoRecord, Run::Resave, false, {}, true},
        NameCase{"map backup", kMapBackupPath, Run::Resave}, NameCase{"head backup", kHeadBackupPath, Run::Resave},
        NameCase{"kept damaged map", "maptemp.wl1.damaged", Run::ResaveDamaged},
        NameCase{"kept damaged head", "maphead.wl1.damaged", Run::ResaveDamaged},
        NameCase{"temporary left", "maptemp.wl1.vlsave-AbC123", Run::Resave},
        NameCase{"kept file left", "maptemp.wl1.vlsave-AbC123.keep", Run::Resave},
        NameCase{"map file", kSetMapPath, Run::EditAndSave}, NameCase{"head file", kSetHeadPath, Run::EditAndSave}),
    test::CaseName{});

// ---- Other users ------------------------------------------------------------------------

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Whether the user nobody can read the file at path.
bool nobody_reads(const char* path) {
    const std::string command =
        std::string("setpriv --reuid=65534 --regid=65534 --clear-groups cat '") + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Beside map files that only their owner may read, in a directory others may only pass
// through, the lock file and the journal give no one else more: the unsaved edits stay private.
TEST_F(FileSafety, NewFilesGiveNoMoreThanTheMapFiles) {
    ::chmod(".", 0711);
    test::write_file("open.txt", {'x'});
    ::chmod("open.txt", 0644);
    for (const mode_t mode : {0600u, 0640u, 0644u}) {
        for (const char* path : {kSetMapPath, kSetHeadPath}) ::chmod(path, mode);
        auto run = editing();
        const mode_t expected = mode & ~current_umask();
        EXPECT_EQ(stat_of(kLockPath).st_mode & 07777, expected) << std::oct << mode;
        EXPECT_EQ(stat_of(kJournalPath).st_mode & 07777, expected) << std::oct << mode;
        if (root()) {
            ASSERT_TRUE(nobody_reads("open.txt")) << "the test cannot act as another user";
            const bool others_read = (mode & 0004) != 0;
            EXPECT_EQ(nobody_reads(kJournalPath), others_read) << std::oct << mode;
            EXPECT_EQ(nobody_reads(kLockPath), others_read) << std::oct << mode;
        }
        hang_up(std::move(run));
        fs::remove(kJournalPath);
    }
    if (!root()) std::printf("Not tried whether another user reads them: that needs root\n");
}

// ---- The lock -----------------------------------------------------------------------------

// The editor on the set, holding it, without a change (a directory it may not write to would
// take no journal).
std::unique_ptr<PtyRun> holding(bool as_nobody = false) {
    auto run = std::make_unique<PtyRun>(test::PtyOptions{.as_nobody = as_nobody});
    EXPECT_TRUE(run->wait_for(kFirstScreen)) << run->output();
    return run;
}

std::string open_elsewhere(pid_t pid) {
    return "The map set in . is open in another Vellori (pid " + std::to_string(pid) + ")\n";
}

class SetLockRuns : public FileSafety {
protected:
    void SetUp() override {
        FileSafety::SetUp();
        if (!root()) GTEST_SKIP() << "needs root to act as a second user";
        for (const char* path : {kSetMapPath, kSetHeadPath}) ::chmod(path, 0644);
    }
};

// A directory the user may read but not write: no lock file can be made there, and the lock on
// the directory keeps a second editor out all the same. A lock file an older program holds is
// still seen.
TEST_F(SetLockRuns, ADirectoryThatCannotBeWrittenIsLockedAllTheSame) {
    ::chmod(".", 0755);
    {
        auto first = holding(true);
        const test::ProgramRun second = run_program("--resave", 0, VELLORI_BINARY, true);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err, open_elsewhere(first->pid()));
    }
    const int fd = ::open(kLockPath, O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::string pid = std::to_string(::getpid());
    ASSERT_EQ(::write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    const test::ProgramRun seen = run_program("--resave", 0, VELLORI_BINARY, true);
    EXPECT_EQ(seen.status, 1);
    EXPECT_EQ(seen.err, open_elsewhere(::getpid()));
    ::close(fd);
}

// What stands at the lock file's name, a link or another user's lock file it may not read,
// keeps no second editor out: the first one holds the directory.
TEST_F(SetLockRuns, NothingAtTheLockFilesNameLetsASecondEditorIn) {
    ::chmod(".", 0777);
    for (const char* path : {kSetMapPath, kSetHeadPath}) ::chmod(path, 0666);
    const struct {
        const char* name;
        std::function<void()> plant;
        bool second_as_nobody;
    } cases[] = {
        {"a dangling link", [] { fs::create_symlink("nowhere", kLockPath); }, false},
        {"a link to a file", [] { fs::create_symlink(kSetMapPath, kLockPath); }, true},
        {"another user's lock file",
         [] {
             test::write_file(kLockPath, {'1', '\n'});
             ::chmod(kLockPath, 0600);
         },
         true},
    };
    for (const auto& c : cases) {
        fs::remove(kLockPath);
        c.plant();
        auto first = holding();
        const test::ProgramRun second = run_program("--resave", 0, VELLORI_BINARY, c.second_as_nobody);
        EXPECT_EQ(second.status, 1) << c.name;
        EXPECT_EQ(second.err, open_elsewhere(first->pid())) << c.name;
        EXPECT_EQ(read_file(kSetMapPath), map_before) << c.name;
    }
}

// Where neither the directory nor a lock file can be locked, the commands that save refuse
// unless --force is given, and the editor asks first.
TEST_F(SetLockRuns, ASetThatCannotBeLockedIsNotSavedUnasked) {
    ::chmod(".", 0711);
    const std::string reason =
        "vellori: cannot lock the map set in . (the directory may not be read or written):\n"
        "vellori: another editor may open it too; ";
    for (const char* args : {"--resave", "--recover", "--import text"}) {
        const test::ProgramRun refused = run_program(args, 0, VELLORI_BINARY, true);
        EXPECT_EQ(refused.status, 1) << args;
        EXPECT_EQ(refused.err, reason + "not saved (--force goes on without the lock)\n") << args;
        EXPECT_EQ(refused.out, "") << args << ": nothing is loaded";
    }
    const test::ProgramRun forced = run_program("--resave --force", 0, VELLORI_BINARY, true);
    EXPECT_EQ(forced.err, reason + "going on without the lock (--force)\n");
    EXPECT_NE(forced.out.find("maptemp.wl1 is read-only - map set not saved"), std::string::npos) << forced.out;

    const std::string question =
        "Cannot lock the map set (the directory may not be read or written):\r\nanother editor may open it too - go "
        "on (Y/N)";
    {
        PtyRun declined(test::PtyOptions{.as_nobody = true});
        ASSERT_TRUE(declined.wait_for(question)) << declined.output();
        declined.type("n");
        const auto status = declined.status();
        ASSERT_TRUE(status && ended_by_exit(*status));
        EXPECT_EQ(exit_code(*status), 0);
        EXPECT_EQ(declined.output().find("Done."), std::string::npos) << "nothing is loaded";
    }
    PtyRun accepted(test::PtyOptions{.as_nobody = true});
    ASSERT_TRUE(accepted.wait_for(question)) << accepted.output();
    accepted.type("y");
    EXPECT_TRUE(accepted.wait_for(kFirstScreen)) << accepted.output();
}

// The unsaved changes in the journal of an editor that has the set open are live there: a check
// says so, rather than offering them to the next start.
TEST_F(FileSafety, CheckSaysWhoHasTheUnsavedChanges) {
    auto run = editing();
    const test::ProgramRun check = run_program("--check");
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find("; the set is open in Vellori (pid " + std::to_string(run->pid()) +
                             ") with unsaved changes there\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(check.out.find("the next start offers"), std::string::npos) << check.out;
    hang_up(std::move(run));
    const test::ProgramRun after = run_program("--check");
    EXPECT_NE(after.out.find("the next start offers to restore them (or vellori --recover)"), std::string::npos)
        << after.out;
}

// ---- FIFOs -------------------------------------------------------------------------------

// A FIFO where the program reads or writes a file of its own is refused at once, never waited on.
TEST_F(FileSafety, AFifoAtANameOfTheProgramsIsNeverWaitedOn) {
    const struct {
        const char* name;
        const char* editor_shows;  // null: it ends, refusing the set
    } cases[] = {
        {kJournalPath, "Press a key to edit"},  // after a word on the journal set aside
        {kLockPath, "Obj_Code:"},
        {kCommitRecord, nullptr},
    };
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(".")) {
            if (entry.path().filename().string().starts_with(".vellori")) fs::remove(entry.path());
        }
        ASSERT_EQ(::mkfifo(c.name, 0600), 0);
        for (const char* args : {"--check", "--resave", "--export --to text"}) {
            const test::ProgramRun run = run_program(args, 10);
            EXPECT_NE(run.status, 124) << args << " waits on a FIFO at " << c.name;
        }
        PtyRun editor;
        if (c.editor_shows != nullptr) {
            EXPECT_TRUE(editor.wait_for(c.editor_shows)) << c.name << ": " << editor.output();
        } else {
            EXPECT_TRUE(editor.status()) << c.name << ": " << editor.output();
        }
        fs::remove(c.name);
    }
    ASSERT_EQ(::mkfifo("font.psf", 0600), 0);
    const test::ProgramRun render = run_program("--render --font font.psf", 10);
    EXPECT_EQ(render.status, 1) << "--render waits on a FIFO for its font";
    EXPECT_TRUE(render.err.starts_with("vellori: the font '") &&
                render.err.ends_with("/font.psf' is not a regular file\n"))
        << render.err;
}

}  // namespace
}  // namespace vellori
