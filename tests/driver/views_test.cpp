// The views of a set on the command line against golden data: the check's findings, the text
// form, import and its refusals, and the comparison of two sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mapset/save.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;

// Set by the build. The tests work in a temporary directory, so a relative path would be looked up
// from there.
const fs::path DATA = VELLORI_VIEWS_DATA;

std::string text_of(const fs::path& path) {
    // The bytes are taken as they are, so comparisons with golden text also cover line ends.
    const test::Bytes bytes = read_file(path.string());
    return {bytes.begin(), bytes.end()};
}

// Each test works on copies of the fixture sets: set_a, set_b and the text form of set_a.
class ViewsTest : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        // A plain fs::copy of a directory creates the target and copies the files directly in it,
        // without descending into subdirectories. Tests may change these copies; the originals
        // under DATA stay as the reference.
        for (const char* dir : {"set_a", "set_b", "text_a"}) fs::copy(DATA / dir, dir);
    }
};

TEST_F(ViewsTest, CheckPrintsTheFindingsAfterTheLevels) {
    const test::ProgramRun run = run_program("--check set_a");
    EXPECT_EQ(run.status, 0) << run.err;
    // The findings start on the line after the one for level 10. If that line is missing, both
    // searches give npos, the sum wraps to 0, and the comparison gets the whole output.
    const std::size_t findings = run.out.find('\n', run.out.find("level 10  start")) + 1;
    EXPECT_EQ(run.out.substr(findings), text_of(DATA / "findings_a.txt"));
}

TEST_F(ViewsTest, CheckOfASetWithoutFindingsSaysSo) {
    auto store = std::make_unique<LevelStore>();
    // Every level gets one object 0x13, the code that the OBJCODE file below lists as "Start".
    for (int level = 0; level < LEVELS; ++level) store->obj_plane[cell_index(level, 1, 1)] = 0x13;
    ASSERT_EQ(SAVE_MAPS(*store), 0);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the program starts. Codes are in hex without a prefix: 13 is the 0x13 placed above.
    std::ofstream("MAPCODE.cdt") << "0 20 07 Floor\n";
    std::ofstream("OBJCODE.cdt") << "13 18 0e Start\n";
    // With no directory named, the set in the working directory is checked.
    const test::ProgramRun run = run_program("--check");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t findings = run.out.find('\n', run.out.find("level 10  start")) + 1;
    EXPECT_EQ(run.out.substr(findings), "No findings\n");
}

TEST_F(ViewsTest, ExportWritesTheGoldenText) {
    const test::ProgramRun run = run_program("--export set_a --to out");
    ASSERT_EQ(run.status, 0) << run.err;
    // Goes by the golden files: each must have a counterpart of the same name and bytes in out.
    for (const auto& file : fs::directory_iterator(DATA / "text_a")) {
        EXPECT_EQ(text_of("out" / file.path().filename()), text_of(file.path())) << file.path().filename();
    }
}

TEST_F(ViewsTest, ImportGivesTheCanonicalFilesBack) {
    const test::ProgramRun run = run_program("--import text_a set_b");
    ASSERT_EQ(run.status, 0) << run.err;
    // text_a is the text form of set_a, so importing it over set_b must give set_a's files byte
    // for byte.
    EXPECT_EQ(read_file("set_b/maptemp.wl1"), read_file("set_a/maptemp.wl1"));
    EXPECT_EQ(read_file("set_b/maphead.wl1"), read_file("set_a/maphead.wl1"));
    // Through the normal save: the files it replaced are the backups.
    EXPECT_EQ(read_file("set_b/maptemp.old"), read_file((DATA / "set_b/maptemp.wl1").string()));
}

TEST_F(ViewsTest, ImportRefusesFaultyTextAndWritesNothing) {
    // Two faults in different files, one missing and one with an extra line, show that a single
    // run reports both.
    fs::remove("text_a/level07.txt");
    {
        // The inner scope closes the file, and so flushes it, before the program reads it.
        std::ofstream bad("text_a/level02.txt", std::ios::app);
        bad << "stray\n";
    }
    const test::ProgramRun run = run_program("--import text_a set_b");
    EXPECT_EQ(run.status, 1);
    // The position is line and column counted from 1: the stray line follows 134 good ones.
    EXPECT_NE(run.err.find("text_a/level02.txt:135:1: unexpected text after the obj plane\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("text_a/level07.txt: missing; all ten levels are needed\n"), std::string::npos);
    EXPECT_EQ(read_file("set_b/maptemp.wl1"), read_file((DATA / "set_b/maptemp.wl1").string()));
    // A save would have left a backup, as the import test above shows, so its absence means that
    // none was begun.
    EXPECT_FALSE(fs::exists("set_b/maptemp.old"));
}

TEST_F(ViewsTest, DiffListsEveryDifferenceAndExitsOne) {
    const test::ProgramRun run = run_program("--diff set_a set_b");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, text_of(DATA / "diff_ab.txt"));

    // The copy is compared with its own source. Status 0 stands for equal sets and 1 for differing
    // ones.
    const test::ProgramRun same = run_program("--diff set_a " + (DATA / "set_a").string());
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "The map sets are the same\n");
}

TEST_F(ViewsTest, DiffOfASetThatDoesNotLoadExitsTwo) {
    fs::create_directory("empty");
    const test::ProgramRun run = run_program("--diff set_a empty");
    // Status 2 keeps a failed comparison apart from sets that merely differ, which give 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("the map set in 'empty' does not load"), std::string::npos) << run.err;
}

struct ViewsUsage {
    const char* name;
    const char* args;
};

class ViewsUsageTest : public test::InTempDir, public ::testing::WithParamInterface<ViewsUsage> {};

TEST_P(ViewsUsageTest, IsRefusedWithTheUsage) {
    const test::ProgramRun run = run_program(GetParam().args);
    EXPECT_EQ(run.status, 2);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(run.err.rfind("usage: vellori", 0), 0u) << run.err;
}

// Each case breaks one rule of the arguments: too few or too many directories, or --to without
// --export, without a value, or given twice.
INSTANTIATE_TEST_SUITE_P(Table, ViewsUsageTest,
                         ::testing::Values(ViewsUsage{"DiffOneDir", "--diff a"},
                                           ViewsUsage{"DiffThreeDirs", "--diff a b c"},
                                           ViewsUsage{"ImportNoDir", "--import"},
                                           ViewsUsage{"ToWithoutExport", "--check --to t"},
                                           ViewsUsage{"ToWithoutValue", "--export --to"},
                                           ViewsUsage{"ToTwice", "--export --to a --to b"}),
                         test::CaseName{});

}  // namespace
}  // namespace vellori
