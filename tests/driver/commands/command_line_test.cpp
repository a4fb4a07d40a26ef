// The command line, run as a user or a script runs it: the program's output and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "mapset/journal/journal.h"
#include "mapset/save/save.h"
#include "mapset/store_edit.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::ProgramRun;
using test::read_file;
using test::run_program;

// Runs the vellori program through a shell command line and checks its status, its streams and the
// files left behind. The fixture writes a small map set with the library itself, so the program
// meets files it did not make; leave_journal adds unsaved changes to such a set, and
// saved_map_code reads a cell back from disk after the run. Journal tests need the set saved
// first, because a journal is tied to the files it was made for. UsageTest runs a table of command
// lines through two checks, one for the answer and one for the line width.
class CommandLineTest : public test::InTempDir {
protected:
    // The ASSERT inside returns from this helper only, so after a failed save the calling test
    // still goes on and its later failures follow from that one.
    void save_fixture_set() {
        auto store = std::make_unique<LevelStore>();
        store->level_headers[0].title = {'F', 'i', 'r', 's', 't'};
        // The check reports this code's cell as the level's start. Level index 0 prints as level
        // 1, so the expected line reads "level  1  start  7, 9".
        store->obj_plane[cell_index(0, 7, 9)] = 0x13;
        // One code in the first cell is enough to change the stored size: this map plane takes 10
        // bytes, against 8 for an untouched one.
        store->map_plane[cell_index(1, 0, 0)] = 0x01;
        ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    }
};

TEST_F(CommandLineTest, CheckReportsTheCodeFilesAndEveryLevel) {
    save_fixture_set();
    const ProgramRun run = run_program("--check");
    EXPECT_EQ(run.status, 0) << run.err;
    // Standard output is a pipe here, so the progress line is left out.
    EXPECT_EQ(run.out.find("Reading Maps"), std::string::npos) << run.out;
    // The first line varies and is skipped; the six characters after it must be exactly "Done.\n".
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1, 6), "Done.\n") << run.out;
    EXPECT_NE(run.out.find("MAPCODE.cdt: not found; every map code keeps its default\n"), std::string::npos);
    EXPECT_NE(run.out.find("level  1  start  7, 9  map     8 bytes  obj    16 bytes  title \"First\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("level  2  start  0, 0  map    10 bytes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("level 10  start  0, 0  map     8 bytes  obj     8 bytes  title \"\"\n"), std::string::npos)
        << run.out;
}

TEST_F(CommandLineTest, CheckCountsTheCodeFileDefinitions) {
    save_fixture_set();
    // The codes are read as hexadecimal. 13 gives one definition; 100 is 256, just outside 0..255,
    // and is counted as skipped instead of ending the check.
    test::write_file("OBJCODE.cdt", {'1',  '3', ' ', '1', '8', ' ', 'e', ' ', 'S', 't', 'a', 'r', 't',
                                     '\n', '1', '0', '0', ' ', '1', ' ', '1', ' ', 'B', 'a', 'd', '\n'});
    const ProgramRun run = run_program("--check");
    EXPECT_NE(run.out.find("OBJCODE.cdt: 1 definitions, 1 skipped (code outside 0..255)\n"), std::string::npos)
        << run.out;
}

TEST_F(CommandLineTest, CheckEndsWithTheLoadErrorAndItsStatus) {
    const ProgramRun run = run_program("--check");
    EXPECT_EQ(run.status, 35);
    // Compares everything from the second line to the end, so any further output after the load
    // error fails the test.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1),
              "Error on HEAD file open 'maphead.wl1'\nError - Could not read MAPHEAD.WL1\n");
}

// Every mode that loads the set and reports on standard output leaves the progress line out
// in a pipe: its carriage return is noise in a file or a log.
TEST_F(CommandLineTest, NoProgressLineInAPipe) {
    save_fixture_set();
    // The status is left unchecked on purpose of the list: --recover finds no journal here and
    // ends with 1, yet it still loads the set and prints "Done." first.
    for (const char* mode : {"--check", "--resave", "--recover"}) {
        const ProgramRun run = run_program(mode);
        EXPECT_EQ(run.out.find("Reading Maps"), std::string::npos) << mode << ": " << run.out;
        EXPECT_EQ(run.out.substr(run.out.find('\n') + 1, 6), "Done.\n") << mode << ": " << run.out;
    }
}

TEST_F(CommandLineTest, ResaveWritesAnUnchangedSetBackByteForByte) {
    save_fixture_set();
    const auto map_before = read_file("maptemp.wl1");
    const auto head_before = read_file("maphead.wl1");
    const ProgramRun run = run_program("--resave .");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Saved maptemp.wl1 and maphead.wl1\n"), std::string::npos);
    EXPECT_EQ(read_file("maptemp.wl1"), map_before);
    EXPECT_EQ(read_file("maphead.wl1"), head_before);
    EXPECT_EQ(read_file("maptemp.old"), map_before);
}

TEST_F(CommandLineTest, ResaveOfASetThatDoesNotLoadSavesNothing) {
    const ProgramRun run = run_program("--resave");
    EXPECT_EQ(run.status, 35);
    EXPECT_FALSE(std::filesystem::exists("maptemp.wl1"));
}

// The journal a run that was ended with unsaved changes leaves: one step that placed 0x77 on
// level 2 at (3, 4).
void leave_journal() {
    // Order matters here: the files are identified as they are now, and the journal has to be
    // observing the store before write_cell, or the step would not be recorded. The store starts
    // blank instead of being loaded, since the journal needs just the one changed cell. After
    // keep() the journal file outlasts this function.
    auto store = std::make_unique<LevelStore>();
    Journal journal;
    journal.attach(*store, identify_set("maphead.wl1", "maptemp.wl1"));
    store->observers.add(&journal);
    write_cell(*store, Plane::Map, cell_index(1, 3, 4), 0x77);
    journal.keep();
}

// Loads the set from disk with the library, independently of the program under test. The head is
// read before the levels, and all levels go into one store, so the cell number from cell_index
// also selects the level. EXPECT is used because ASSERT cannot appear in a function that returns a
// value.
std::uint8_t saved_map_code(std::size_t cell) {
    auto store = std::make_unique<LevelStore>();
    auto loader = std::make_unique<MapLoader>();
    LoadMessages said;
    EXPECT_TRUE(read_head(*store, said, "maphead.wl1"));
    for (std::int16_t level = 0; level < kLevels; ++level) load_level(*store, *loader, said, "maptemp.wl1", level);
    return store->map_plane[cell];
}

TEST_F(CommandLineTest, CheckReportsAJournal) {
    save_fixture_set();
    leave_journal();
    const auto journal = read_file(kJournalPath);
    ProgramRun run = run_program("--check");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(": 1 step, 1 cell and 0 titles on level 2; the next start offers"), std::string::npos)
        << run.out;
    EXPECT_EQ(read_file(kJournalPath), journal) << "a check changes nothing";

    // The map's bytes stay the same; a later modification time alone is enough for the journal to
    // count as made for other files. A full hour keeps the new time clear of the recorded one.
    std::filesystem::last_write_time("maptemp.wl1",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    run = run_program("--check");
    EXPECT_NE(run.out.find("made to files changed or saved since, so never restored"), std::string::npos) << run.out;
}

TEST_F(CommandLineTest, RecoverReplaysAndSaves) {
    save_fixture_set();
    leave_journal();
    const ProgramRun run = run_program("--recover .");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Restored 1 step of unsaved changes and saved"), std::string::npos) << run.out;
    EXPECT_EQ(saved_map_code(cell_index(1, 3, 4)), 0x77);
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
    EXPECT_FALSE(std::filesystem::exists(".vellori.lock"));

    // The first run used up the journal, so a repeat has nothing to restore and reports that with
    // status 1.
    const ProgramRun again = run_program("--recover");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("No unsaved changes to recover"), std::string::npos) << again.out;
}

TEST_F(CommandLineTest, RecoverRefusesAJournalOfOtherFiles) {
    save_fixture_set();
    leave_journal();
    save_fixture_set();  // saved since: new files
    const ProgramRun run = run_program("--recover");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("kept as .vellori.journal.old"), std::string::npos) << run.out;
    // 0x00 is what the fixture saved in this cell. The second save wrote the same content, yet the
    // journal no longer belongs to the set and its 0x77 must not appear.
    EXPECT_EQ(saved_map_code(cell_index(1, 3, 4)), 0x00);
    EXPECT_TRUE(std::filesystem::exists(kJournalOldPath));
}

// While an editor holds the set's lock, nothing else that writes it starts; a check does.
TEST_F(CommandLineTest, SecondEditorIsRefused) {
    save_fixture_set();
    // The test plays the other editor. A flock belongs to the open file, so the program's own open
    // of the same path conflicts with it, and the pid written below is the one the refusal quotes.
    const int fd = ::open(".vellori.lock", O_RDWR | O_CREAT, 0666);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::string pid = std::to_string(::getpid());
    ASSERT_EQ(::write(fd, pid.data(), pid.size()), static_cast<ssize_t>(pid.size()));
    const std::string dir = temp_dir.string();
    for (const std::string& args : std::vector<std::string>{"'" + dir + "'", "--resave", "--recover"}) {
        const ProgramRun run = run_program(args);
        EXPECT_EQ(run.status, 1) << args;
        const std::string shown = args == "--resave" || args == "--recover" ? "." : dir;
        // The whole of standard error is compared. For the bare directory, which starts the
        // editor, this also shows that the lock is tested before the missing terminal is
        // complained about.
        EXPECT_EQ(run.err, "The map set in " + shown + " is open in another Vellori (pid " + pid + ")\n") << args;
    }
    EXPECT_EQ(run_program("--check").status, 0);
    ::close(fd);  // a lock whose holder is gone keeps no one out, though its file is still there
    const ProgramRun after = run_program("--resave");
    EXPECT_EQ(after.status, 0) << after.err;
}

// The short options do what the long ones do, and the help names them, then says where to read
// more: the manual page, and the help key in the editor.
TEST_F(CommandLineTest, HelpNamesTheShortOptionsAndWhereToReadMore) {
    const ProgramRun help = run_program("--help");
    EXPECT_EQ(run_program("-h").out, help.out);
    EXPECT_EQ(run_program("-V").out, run_program("--version").out);
    EXPECT_NE(help.out.find("\n  --help, -h      show this text\n  --version, -V   show the version\n"),
              std::string::npos)
        << help.out;
    // Starting at size - 2 steps over the final newline, so rfind finds the one before the last
    // line. In "a\nb\n" it starts at index 2, finds index 1, and the result is "b\n".
    const std::string last = help.out.substr(help.out.rfind('\n', help.out.size() - 2) + 1);
    EXPECT_EQ(last, "More in the manual page: man vellori. In the editor, ? lists every key.\n");
}

// A usage error names its fault first, then shows the usage.
constexpr char kForceGoesWith[] =
    "vellori: --force goes with --resave, --import, --recover, --export and --render\nusage: vellori";

struct UsageCase {
    const char* name;
    const char* args;
    int status;
    const char* out_start;
    const char* err_start;
};

// GoogleTest finds this through the namespace of UsageCase, so the two must stay together;
// otherwise a failure prints the row as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second Test base
// beside the one from CommandLineTest.
class UsageTest : public CommandLineTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, AnswersWithItsStatusAndText) {
    const ProgramRun run = run_program(GetParam().args);
    EXPECT_EQ(run.status, GetParam().status);
    // A match at position 0 makes this a prefix test, so rows need not spell out the whole usage
    // text. An empty prefix accepts any output.
    EXPECT_EQ(run.out.rfind(GetParam().out_start, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(GetParam().err_start, 0), 0u) << run.err;
}

// Read in a terminal most often 80 columns wide: a longer line wraps in the middle of a word.
TEST_P(UsageTest, FitsEightyColumns) {
    const ProgramRun run = run_program(GetParam().args);
    std::istringstream lines(run.out + run.err);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// Rows with status 2 are refused while the arguments are read, and rows with status 1 fail later,
// when the directory or the terminal is needed. So --no-mouse alone gets as far as the terminal,
// while --no-mouse --check does not. The names become parts of test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageTest,
    ::testing::Values(
        UsageCase{"Help", "--help", 0, "usage: vellori", ""},
        UsageCase{"Version", "--version", 0, "Vellori V2.0\n", ""},
        UsageCase{"ShortHelp", "-h", 0, "usage: vellori", ""}, UsageCase{"ShortVersion", "-V", 0, "Vellori V2.0\n", ""},
        UsageCase{"VersionTakesNoDirectory", "-V dir", 2, "", "vellori: -V takes no arguments\nusage: vellori"},
        UsageCase{"NewTakesOneDirectory", "--new a b", 2, "",
                  "vellori: --new takes one directory at most\nusage: vellori"},
        UsageCase{"NewWithForce", "--new --force a", 2, "", kForceGoesWith},
        UsageCase{"ForceWithCheck", "--check --force", 2, "", kForceGoesWith},
        UsageCase{"ForceAlone", "--force", 2, "", kForceGoesWith},
        UsageCase{"UnknownOption", "--frobnicate", 2, "", "vellori: unknown option --frobnicate\nusage: vellori"},
        UsageCase{"TwoDirectories", "a b", 2, "", "vellori: the editor takes one directory at most\nusage: vellori"},
        UsageCase{"TwoModes", "--check --resave", 2, "",
                  "vellori: --resave after --check: one command at a time\nusage: vellori"},
        UsageCase{"OneModeTwice", "--check --check", 2, "", "vellori: --check given twice\nusage: vellori"},
        UsageCase{"MissingDirectory", "--check no-such-dir", 1, "", "vellori: cannot open the directory 'no-such-dir'"},
        UsageCase{"EditorWithoutTerminal", "", 1, "", "vellori: "},
        UsageCase{"NoMouseGoesWithTheEditor", "--no-mouse", 1, "", "vellori: standard input is not a terminal"},
        UsageCase{"NoMouseWithCheck", "--no-mouse --check", 2, "",
                  "vellori: --no-mouse goes with the editor, not --check\nusage: vellori"}),
    test::CaseName{});

// A name that reaches a message (a directory, a file, an argument) is escaped as titles are:
// one that holds a terminal's commands sends none to the terminal.
TEST_F(CommandLineTest, NamesInMessagesAreEscaped) {
    save_fixture_set();
    const std::string name = "x\x1b]2;owned\x07";
    const std::string shown = "x\\x1B]2;owned\\x07";
    // printf turns octal 033 and 007 into the bytes 0x1B and 0x07. The outer double quotes keep
    // the result one word, also when it is joined to a prefix such as --frob or locked.
    const std::string typed = "\"$(printf 'x\\033]2;owned\\007')\"";  // the name, as the shell is given it
    std::filesystem::create_directory("locked" + name);
    std::filesystem::copy_file("maptemp.wl1", "locked" + name + "/maptemp.wl1");
    std::filesystem::copy_file("maphead.wl1", "locked" + name + "/maphead.wl1");
    // Here the lock is held on the directory itself, not on .vellori.lock, and the program must
    // refuse that too. The copied files make the directory a complete map set.
    const int held = ::open(("locked" + name).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The order of the cases counts: --check, --diff and --import rely on the named directory not
    // being there yet, and the --export case then creates it and writes level01.txt into it.
    const struct {
        std::string args;
        std::string said;
    } cases[] = {
        {"--check " + typed, "cannot open the directory '" + shown + "'"},
        {"--diff " + typed + " .", "cannot open the directory '" + shown + "'"},
        {"--import " + typed, shown + "/level01.txt: missing"},
        {"--export --to " + typed, "Wrote level01.txt ... level10.txt in " + shown + "\n"},
        {"--render --level " + typed, "not '" + shown + "'"},
        {"--render --font " + typed, "/" + shown + "'"},
        {"--merge " + typed + " a b", "cannot read base '" + shown + "'"},
        {"--frob" + typed, "unknown option --frob" + shown + "\n"},
        {"--resave locked" + typed, "The map set in locked" + shown + " is open in another Vellori"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = run_program(c.args);
        // Some of these messages go to standard output and others to standard error; joined, both
        // are searched for the escaped name and for raw control bytes.
        const std::string said = run.out + run.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.args << ": " << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << c.args << ": a raw escape reaches the terminal";
        EXPECT_EQ(said.find('\x07'), std::string::npos) << c.args;
    }
    ::close(held);
}

}  // namespace
}  // namespace vellori
