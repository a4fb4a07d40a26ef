// The merge driver on the command line: base, ours and theirs in, the exact file left in ours'
// place and the exact lines on the standard error out; and once under a real git merge.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"
#include "tests/mapset/text/level_fixture.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::fixture_row;
using test::fixture_text;
using test::kStartLine;
using test::kTitleLine;
using test::map_line;
using test::marked;
using test::obj_line;
using test::PrintTo;
using test::replace_lines;
using test::run_program;

std::string text_of(const fs::path& path) {
    const test::Bytes bytes = test::read_file(path.string());
    return {bytes.begin(), bytes.end()};
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

constexpr char kSummary[] = ", marked between \"<<<<<<< ours\" and \">>>>>>> theirs\"\n";

struct MergeCase {
    const char* name;
    std::string base;
    std::string ours;
    std::string theirs;
    int status;
    std::string result;  // the file in ours' place afterwards
    std::string err;
};

// Edits that make ours and theirs differ in one cell of row 3, beside cells only one side changed.
const std::vector<std::string> kRowEdits = {"map 30,3 09", "map 50,3 0a"};

std::vector<MergeCase> merge_cases() {
    const std::string base = fixture_text();
    const std::string broken_row = replace_lines(fixture_text({"map 1,3 03"}), map_line(3), map_line(3), "02 02 02\n");
    return {
        {"CleanInOneRow", base, fixture_text({"map 10,3 07"}), fixture_text({"map 20,3 08"}), 0,
         fixture_text({"map 10,3 07", "map 20,3 08"}), ""},
        {"TheirsUnchanged", base, fixture_text({"obj 40,40 20", "title Gatehouse"}), base, 0,
         fixture_text({"obj 40,40 20", "title Gatehouse"}), ""},
        {"OursUnchanged", base, base, fixture_text({"map 10,3 07", "magic 0001 0000 0000"}), 0,
         fixture_text({"map 10,3 07", "magic 0001 0000 0000"}), ""},
        {"BothChangedAlike", base, fixture_text({"map 10,3 07", "title Gatehouse", "map 11,3 05"}),
         fixture_text({"map 10,3 07", "title Gatehouse", "map 12,3 06"}), 0,
         fixture_text({"map 10,3 07", "title Gatehouse", "map 11,3 05", "map 12,3 06"}), ""},
        // Each side of the marks is the clean merge of the row with that side's code in the conflict.
        {"CellConflict", base, fixture_text({"map 10,3 03", "map 30,3 09"}),
         fixture_text({"map 10,3 05", "map 50,3 0a"}), 1,
         replace_lines(
             fixture_text(kRowEdits), map_line(3), map_line(3),
             marked({fixture_row(true, 3, test::concat(kRowEdits, std::vector<std::string>{"map 10,3 03"}))},
                    {fixture_row(true, 3, test::concat(kRowEdits, std::vector<std::string>{"map 10,3 05"}))})),
         "vellori: level 3 map 10,3: base 0x02, ours 0x03, theirs 0x05\n"
         "vellori: level 3: 1 conflict" +
             std::string(kSummary)},
        {"AdjacentRowsInOneBlock", base, fixture_text({"map 1,3 03", "map 1,4 03", "obj 9,7 20"}),
         fixture_text({"map 1,3 05", "map 1,4 05", "obj 9,7 21"}), 1,
         replace_lines(
             replace_lines(base, obj_line(7), obj_line(7),
                           marked({fixture_row(false, 7, {"obj 9,7 20"})}, {fixture_row(false, 7, {"obj 9,7 21"})})),
             map_line(3), map_line(4),
             marked({fixture_row(true, 3, {"map 1,3 03"}), fixture_row(true, 4, {"map 1,4 03"})},
                    {fixture_row(true, 3, {"map 1,3 05"}), fixture_row(true, 4, {"map 1,4 05"})})),
         "vellori: level 3 map 1,3: base 0x02, ours 0x03, theirs 0x05\n"
         "vellori: level 3 map 1,4: base 0x02, ours 0x03, theirs 0x05\n"
         "vellori: level 3 obj 9,7: base 0x00, ours 0x20, theirs 0x21\n"
         "vellori: level 3: 3 conflicts" +
             std::string(kSummary)},
        {"TitleConflict", base, fixture_text({"title Gatehouse"}), fixture_text({"title Gate \"2\""}), 1,
         replace_lines(base, kTitleLine, kTitleLine, marked({"title \"Gatehouse\""}, {"title \"Gate \\\"2\\\"\""})),
         "vellori: level 3 title: base \"Gate\", ours \"Gatehouse\", theirs \"Gate \\\"2\\\"\"\n"
         "vellori: level 3: 1 conflict" +
             std::string(kSummary)},
        // The three words are one value: changes to different words conflict.
        {"MagicConflict", base, fixture_text({"magic 0001 0000 0000"}), fixture_text({"magic 0000 0000 0002"}), 1,
         replace_lines(base, test::kMagicLine, test::kMagicLine,
                       marked({"magic 0001 0000 0000"}, {"magic 0000 0000 0002"})),
         "vellori: level 3 magic: base 0000 0000 0000, ours 0001 0000 0000, theirs 0000 0000 0002\n"
         "vellori: level 3: 1 conflict" +
             std::string(kSummary)},
        {"TitleAndMagicInOneBlock", base, fixture_text({"title A", "magic 0001 0000 0000"}),
         fixture_text({"title B", "magic 0002 0000 0000", "map 0,0 03"}), 1,
         replace_lines(fixture_text({"map 0,0 03"}), kTitleLine, test::kMagicLine,
                       marked({"title \"A\"", "magic 0001 0000 0000"}, {"title \"B\"", "magic 0002 0000 0000"})),
         "vellori: level 3 title: base \"Gate\", ours \"A\", theirs \"B\"\n"
         "vellori: level 3 magic: base 0000 0000 0000, ours 0001 0000 0000, theirs 0002 0000 0000\n"
         "vellori: level 3: 2 conflicts" +
             std::string(kSummary)},
        // One side moved the start: the start line is the merged obj plane's.
        {"StartMovedByOneSide", base, fixture_text({"obj 2,5 00", "obj 30,40 13"}),
         fixture_text({"map 1,1 07", "obj 50,60 20"}), 0,
         fixture_text({"obj 2,5 00", "obj 30,40 13", "map 1,1 07", "obj 50,60 20"}), ""},
        // Both moved it, to different places: the markers each placed are in conflict, so that
        // either side's lines give that side's start, and the start line is marked with them.
        {"StartMovedByBoth", base, fixture_text({"obj 2,5 00", "obj 10,20 13"}),
         fixture_text({"obj 2,5 00", "obj 40,30 14"}), 1,
         replace_lines(
             replace_lines(replace_lines(fixture_text({"obj 2,5 00"}), obj_line(30), obj_line(30),
                                         marked({fixture_row(false, 30)}, {fixture_row(false, 30, {"obj 40,30 14"})})),
                           obj_line(20), obj_line(20),
                           marked({fixture_row(false, 20, {"obj 10,20 13"})}, {fixture_row(false, 20)})),
             kStartLine, kStartLine, marked({"start 10 20"}, {"start 40 30"})),
         "vellori: level 3 start: base 2,5, ours 10,20, theirs 40,30\n"
         "vellori: level 3 obj 10,20: base 0x00, ours 0x13, theirs 0x00\n"
         "vellori: level 3 obj 40,30: base 0x00, ours 0x00, theirs 0x14\n"
         "vellori: level 3: 3 conflicts" +
             std::string(kSummary)},
        // A conflict in the start marker's cell: the start line follows each side's choice.
        {"StartMarkerInConflict", base, fixture_text({"obj 2,5 00"}), fixture_text({"obj 2,5 14"}), 1,
         replace_lines(
             replace_lines(base, obj_line(5), obj_line(5),
                           marked({fixture_row(false, 5, {"obj 2,5 00"})}, {fixture_row(false, 5, {"obj 2,5 14"})})),
             kStartLine, kStartLine, marked({"start 0 0"}, {"start 2 5"})),
         "vellori: level 3 obj 2,5: base 0x13, ours 0x00, theirs 0x14\n"
         "vellori: level 3: 1 conflict" +
             std::string(kSummary)},
        // Both sides added the file (git gives an empty base): what they share merges, every
        // difference is a conflict.
        {"NoBase", "", fixture_text({"map 1,1 03", "map 9,9 07"}), fixture_text({"map 1,1 05", "map 9,9 07"}), 1,
         replace_lines(fixture_text({"map 9,9 07"}), map_line(1), map_line(1),
                       marked({fixture_row(true, 1, {"map 1,1 03"})}, {fixture_row(true, 1, {"map 1,1 05"})})),
         "vellori: level 3 map 1,1: base none, ours 0x03, theirs 0x05\n"
         "vellori: level 3: 1 conflict" +
             std::string(kSummary)},
        // Texts that are not a level's are refused, and ours is left as it was.
        {"TheirsDoesNotRead", base, fixture_text({"map 1,3 03"}), broken_row, 2, fixture_text({"map 1,3 03"}),
         "vellori: theirs.txt:9:9: a row needs 64 codes; this one has 3\n"
         "vellori: theirs is not the text of a level; nothing merged, 'ours.txt' left as it was\n"},
        {"BaseDoesNotRead", broken_row, base, base, 2, base,
         "vellori: base.txt:9:9: a row needs 64 codes; this one has 3\n"
         "vellori: base is not the text of a level; nothing merged, 'ours.txt' left as it was\n"},
        {"TheirsOfAnotherLevel", base, base, "vellori level 4" + base.substr(base.find('\n')), 2, base,
         "vellori: theirs.txt:1:15: the text of level 4 in the place of level 3\n"
         "vellori: theirs is not the text of a level; nothing merged, 'ours.txt' left as it was\n"},
        {"OursIsNoLevel", base, "merge me\n", base, 2, "merge me\n",
         "vellori: ours.txt:1:1: expected \"vellori level N\" (N from 1 to 10)\n"
         "vellori: ours is not the text of a level; nothing merged, 'ours.txt' left as it was\n"},
        {"OursOfLevelEleven", base, "vellori level 11\n", base, 2, "vellori level 11\n",
         "vellori: ours.txt:1:15: the level's number out of range\n"
         "vellori: ours is not the text of a level; nothing merged, 'ours.txt' left as it was\n"},
    };
}

class MergeTable : public test::InTempDir, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTable, LeavesTheExactFileAndMessages) {
    const MergeCase& c = GetParam();
    write_text("base.txt", c.base);
    write_text("ours.txt", c.ours);
    write_text("theirs.txt", c.theirs);
    const test::ProgramRun run = run_program("--merge base.txt ours.txt theirs.txt");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(text_of("ours.txt"), c.result);
    EXPECT_EQ(text_of("theirs.txt"), c.theirs);
    EXPECT_EQ(text_of("base.txt"), c.base);
    // Nothing is left beside the result.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 4);  // the three texts and the captured standard error
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeTable, ::testing::ValuesIn(merge_cases()), test::CaseName());

class MergeTest : public test::InTempDir {};

// The result is written beside ours and renamed into its place: a link there is replaced, not
// written through, and the file keeps ours' permission bits.
TEST_F(MergeTest, ResultTakesOursPlaceNotItsLinksTarget) {
    write_text("base.txt", fixture_text());
    write_text("target.txt", fixture_text({"map 1,1 03"}));
    fs::create_symlink("target.txt", "ours.txt");
    write_text("theirs.txt", fixture_text({"map 2,2 04"}));
    fs::permissions("target.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const test::ProgramRun run = run_program("--merge base.txt ours.txt theirs.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink("ours.txt"));
    EXPECT_EQ(text_of("ours.txt"), fixture_text({"map 1,1 03", "map 2,2 04"}));
    EXPECT_EQ(text_of("target.txt"), fixture_text({"map 1,1 03"}));
    struct stat info {};
    ASSERT_EQ(::stat("ours.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(MergeTest, FilesThatCannotBeReadMergeNothing) {
    write_text("ours.txt", fixture_text());
    fs::create_directory("dir.txt");
    const struct {
        const char* args;
        int status;
        std::string err;  // the start of it
    } cases[] = {
        {"--merge none.txt ours.txt ours.txt", 2,
         "vellori: cannot read base 'none.txt': No such file or directory; nothing merged\n"},
        {"--merge ours.txt ours.txt dir.txt", 2,
         "vellori: cannot read theirs 'dir.txt': not a regular file; nothing merged\n"},
        {"--merge ours.txt ours.txt", 2, "vellori: --merge takes three files: BASE OURS THEIRS\nusage: vellori"},
    };
    for (const auto& c : cases) {
        const test::ProgramRun run = run_program(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(text_of("ours.txt"), fixture_text());
    }
}

// A shell command in the repository, its status.
int git(const std::string& command) { return std::system(("cd repo && " + command + " >>../git.log 2>&1").c_str()); }

int exit_status(int status) { return ended_by_exit(status) ? exit_code(status) : -1; }

// Through a real git merge in a repository set up as the README says.
TEST_F(MergeTest, UnderGitMerge) {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    fs::create_directory("repo");
    write_text("repo/.gitattributes", "level*.txt merge=vellori\n");
    write_text("repo/level03.txt", fixture_text());
    ASSERT_EQ(git("git init -q -b main && git config user.name t && git config user.email t@t && "
                  "git config merge.vellori.name 'Vellori levels' && "
                  "git config merge.vellori.driver \"'" VELLORI_BINARY "' --merge %O %A %B\" && "
                  "git add . && git commit -qm base"),
              0);

    // Two designers change two cells of one row: one line for git, two cells for the driver.
    const auto branch = [](const char* name, const char* from, const std::vector<std::string>& edits) {
        if (git(std::string("git checkout -q -b ") + name + " " + from) != 0) return 1;
        write_text("repo/level03.txt", fixture_text(edits));
        return git(std::string("git commit -qam ") + name);
    };
    ASSERT_EQ(branch("left", "main", {"map 10,3 07"}), 0);
    ASSERT_EQ(branch("right", "main", {"map 20,3 08"}), 0);
    write_text("left.txt", fixture_text({"map 10,3 07"}));
    write_text("right.txt", fixture_text({"map 20,3 08"}));
    write_text("base.txt", fixture_text());
    // git's own merge of the lines conflicts...
    EXPECT_EQ(exit_status(std::system("git merge-file -p -q left.txt base.txt right.txt >/dev/null")), 1);
    // ...the driver's does not.
    ASSERT_EQ(git("git checkout -q left && git merge -q --no-edit right"), 0) << text_of("git.log");
    EXPECT_EQ(text_of("repo/level03.txt"), fixture_text({"map 10,3 07", "map 20,3 08"}));

    // Both change one cell differently: git reports a conflict, the file holds the marks.
    ASSERT_EQ(branch("one", "main", {"map 10,3 03"}), 0);
    ASSERT_EQ(branch("two", "main", {"map 10,3 05"}), 0);
    EXPECT_NE(exit_status(git("git checkout -q one && git merge -q --no-edit two")), 0);
    EXPECT_EQ(text_of("repo/level03.txt"),
              replace_lines(fixture_text(), map_line(3), map_line(3),
                            marked({fixture_row(true, 3, {"map 10,3 03"})}, {fixture_row(true, 3, {"map 10,3 05"})})));
    const std::string log = text_of("git.log");
    EXPECT_NE(log.find("vellori: level 3 map 10,3: base 0x02, ours 0x03, theirs 0x05\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CONFLICT (content): Merge conflict in level03.txt"), std::string::npos) << log;
    ASSERT_EQ(git("(git status --porcelain >../status.txt)"), 0);
    EXPECT_EQ(text_of("status.txt"), "UU level03.txt\n");
}

}  // namespace
}  // namespace vellori
