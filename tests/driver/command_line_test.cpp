// The command line, run as a user or a script runs it: the program's output and exit status.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "mapset/save.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::ProgramRun;
using test::read_file;
using test::run_program;

// Starts the vellori program with a given command line and compares its exit status, output
// streams and the files it leaves with fixed expectations. Tests that need a map set write one
// first through save_fixture_set; those that skip it meet an empty directory, where loading ends
// with status 35. UsageTest builds on the same fixture and feeds a table of command lines through
// one test body, which compares the status and the beginning of both streams.
class CommandLineTest : public test::InTempDir {
protected:
    void save_fixture_set() {
        auto store = std::make_unique<LevelStore>();
        store->level_headers[0].title = {'F', 'i', 'r', 's', 't'};
        // The check takes a level's start from this object code: placed at 7, 9 of level index 0,
        // it is reported as "level  1  start  7, 9". Levels without it show 0, 0.
        store->obj_plane[cell_index(0, 7, 9)] = 0x13;
        store->map_plane[cell_index(1, 0, 0)] = 0x01;
        ASSERT_EQ(SAVE_MAPS(*store), 0);
    }
};

TEST_F(CommandLineTest, CheckReportsTheCodeFilesAndEveryLevel) {
    save_fixture_set();
    const ProgramRun run = run_program("--check");
    EXPECT_EQ(run.status, 0) << run.err;
    // Standard output is a pipe here, so the progress line is left out.
    EXPECT_EQ(run.out.find("Reading Maps"), std::string::npos) << run.out;
    // Skips the first line and compares the six characters of "Done.\n" that must follow it.
    // Without a newline, npos + 1 wraps to 0 and the comparison starts at the beginning of the
    // output.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1, 6), "Done.\n") << run.out;
    EXPECT_NE(run.out.find("MAPCODE.cdt: not found; every map code keeps its default\n"), std::string::npos);
    EXPECT_NE(run.out.find("level  1  start  7, 9  map     8 bytes  obj    16 bytes  title \"First\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("level  2  start  0, 0  map    10 bytes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("level 10  start  0, 0  map     8 bytes  obj     8 bytes  title \"\"\n"),
              std::string::npos)
        << run.out;
}

TEST_F(CommandLineTest, CheckCountsTheCodeFileDefinitions) {
    save_fixture_set();
    // Codes in this file are hexadecimal: 13 is accepted, while 100 means 256, one past the
    // largest code, and is counted as skipped.
    test::write_file("OBJCODE.cdt", {'1', '3', ' ', '1', '8', ' ', 'e', ' ', 'S', 't', 'a', 'r', 't', '\n',
                                     '1', '0', '0', ' ', '1', ' ', '1', ' ', 'B', 'a', 'd', '\n'});
    const ProgramRun run = run_program("--check");
    EXPECT_NE(run.out.find("OBJCODE.cdt: 1 definitions, 1 skipped (code outside 0..255)\n"), std::string::npos)
        << run.out;
}

TEST_F(CommandLineTest, CheckEndsWithTheLoadErrorAndItsStatus) {
    const ProgramRun run = run_program("--check");
    EXPECT_EQ(run.status, 35);
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1),
              "Error on HEAD file open 'maphead.wl1'\nError - Could not read MAPHEAD.WL1\n");
}

TEST_F(CommandLineTest, ResaveWritesAnUnchangedSetBackByteForByte) {
    save_fixture_set();
    // Both files are read before the run because --resave replaces them; the old map must then
    // turn up again as maptemp.old.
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

struct UsageCase {
    const char* name;
    const char* args;
    int status;
    const char* out_start;
    const char* err_start;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public CommandLineTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, AnswersWithItsStatusAndText) {
    const ProgramRun run = run_program(GetParam().args);
    EXPECT_EQ(run.status, GetParam().status);
    // rfind with position 0 can match only at the very start, so this is a prefix test: text after
    // the expected part may change freely. An empty prefix matches any output.
    EXPECT_EQ(run.out.rfind(GetParam().out_start, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(GetParam().err_start, 0), 0u) << run.err;
}

// Status 2 marks a command line that is refused as such, status 1 one that was understood but
// could not be carried out, such as --check on a directory that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageTest,
    ::testing::Values(
        UsageCase{"Help", "--help", 0, "usage: vellori", ""},
        UsageCase{"Version", "--version", 0, "Vellori V2.0\n", ""},
        UsageCase{"UnknownOption", "--frobnicate", 2, "", "vellori: unknown option --frobnicate\nusage: vellori"},
        UsageCase{"TwoDirectories", "a b", 2, "", "usage: vellori"},
        UsageCase{"TwoModes", "--check --resave", 2, "", "usage: vellori"},
        UsageCase{"MissingDirectory", "--check no-such-dir", 1, "",
                  "vellori: cannot open the directory 'no-such-dir'"},
        UsageCase{"EditorWithoutTerminal", "", 1, "", "vellori: "},
        UsageCase{"NoMouseGoesWithTheEditor", "--no-mouse", 1, "", "vellori: standard input is not a terminal"},
        UsageCase{"NoMouseWithCheck", "--no-mouse --check", 2, "", "usage: vellori"}),
    test::CaseName{});

}  // namespace
}  // namespace vellori
