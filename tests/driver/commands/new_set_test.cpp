// A new map set from the command line: what --new writes, where it finds the code files, and
// what it will not write over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;

// The folder the program, run from where it was built, is expected to name in its "Copied ...
// from" line. The copies are compared with the files here, so this must be the folder that binary
// looks in.
const fs::path kDemoCodes = VELLORI_DEMO_CODES;

// Directory iteration has no set order, so the names are sorted to compare with literal lists. The
// sort is by byte: capitals come first, as in MAPCODE.cdt before maphead.wl1. Subfolders are not
// entered, and a missing dir throws, so a call also shows that the folder exists.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The levels of the set in dir as the editor loads them.
std::unique_ptr<LevelStore> load_set(const fs::path& dir) {
    auto store = std::make_unique<LevelStore>();
    auto loader = std::make_unique<MapLoader>();
    LoadMessages said;
    // EXPECT, not ASSERT: an ASSERT returns without a value, which does not compile in a function
    // that returns one. After a failure the loading goes on, and the caller still gets a store.
    EXPECT_TRUE(read_head(*store, said, (dir / "maphead.wl1").c_str()));
    for (std::int16_t level = 0; level < kLevels; ++level) {
        EXPECT_EQ(load_level(*store, *loader, said, (dir / "maptemp.wl1").c_str(), level), LevelLoad::Loaded);
    }
    return store;
}

class NewSetTest : public test::InTempDir {};

// From nothing to a set the editor opens and --check finds nothing to say about: DIR and its
// parents are made, the demo code files copied beside the levels.
TEST_F(NewSetTest, MakesASetThatChecksWithoutFindings) {
    const test::ProgramRun run = run_program("--new sets/first");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Copied MAPCODE.cdt and OBJCODE.cdt from " + kDemoCodes.string() +
                           "\n"
                           "Wrote a new map set in 'sets/first' (maptemp.wl1, maphead.wl1)\n"
                           "Ten levels, \"Level 1\" to \"Level 10\", each made of:\n"
                           "  wall   map 0x01 Stone_wall\n"
                           "  floor  map 0x6c Floor\n"
                           "  start  obj 0x13 Start_north at 32,32\n"
                           "Edit it: vellori sets/first\n");
    // The whole list is compared, so a temporary or backup file left in the new set would fail
    // here too.
    EXPECT_EQ(names_in("sets/first"),
              (std::vector<std::string>{"MAPCODE.cdt", "OBJCODE.cdt", "maphead.wl1", "maptemp.wl1"}));
    EXPECT_EQ(read_file("sets/first/MAPCODE.cdt"), read_file((kDemoCodes / "MAPCODE.cdt").string()));
    EXPECT_EQ(read_file("sets/first/OBJCODE.cdt"), read_file((kDemoCodes / "OBJCODE.cdt").string()));

    const test::ProgramRun check = run_program("--check sets/first");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("level  1  start 32,32  map   630 bytes  obj    16 bytes  title \"Level 1\"\n"),
              std::string::npos)
        << check.out;
    // The level 10 line and "No findings" are matched as one string, so a finding printed between
    // them would fail the test.
    EXPECT_NE(
        check.out.find("level 10  start 32,32  map   630 bytes  obj    16 bytes  title \"Level 10\"\nNo findings\n"),
        std::string::npos)
        << check.out;
    EXPECT_EQ(check.out.find("damaged"), std::string::npos) << check.out;

    const auto store = load_set("sets/first");
    // Each cell of both planes is looked at. At 0,5 the map must hold the wall, 0x01, and obj
    // 0x00; at 32,32 the map holds the floor, 0x6C, and obj the start, 0x13. ASSERT stops at the
    // first wrong cell instead of reporting thousands.
    for (int level = 0; level < kLevels; ++level) {
        for (int y = 0; y < kLevelSide; ++y) {
            for (int x = 0; x < kLevelSide; ++x) {
                const bool border = x == 0 || y == 0 || x == kLevelSide - 1 || y == kLevelSide - 1;
                ASSERT_EQ(store->map_plane[cell_index(level, x, y)], border ? 0x01 : 0x6C)
                    << level << " " << x << "," << y;
                ASSERT_EQ(store->obj_plane[cell_index(level, x, y)], x == 32 && y == 32 ? 0x13 : 0x00);
            }
        }
    }
}

// The set's own code files are kept, and the codes are those their names give; a code the files
// do not define is still said.
TEST_F(NewSetTest, TakesTheCodesByNameFromTheSetsOwnCodeFiles) {
    fs::create_directory("own");
    // The codes are hexadecimal, and letter case in the names must not matter. Granite_WALL serves
    // as the wall, but FLOOR at 0x20 must be chosen over Dark_floor, although that stands earlier
    // and has the lower code. The stream is a temporary, so the file is closed before the program
    // runs.
    std::ofstream("own/MAPCODE.cdt") << "; my walls\n02 b2 04 Dark_floor\n09 db 07 Granite_WALL\n20 fa 08 FLOOR\n";
    const test::Bytes own_map = read_file("own/MAPCODE.cdt");
    const test::ProgramRun run = run_program("--new own");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file("own/MAPCODE.cdt"), own_map);
    // Only the first line is compared. With no newline in the output, npos + 1 wraps to 0, the
    // string is empty and the check fails.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "Copied OBJCODE.cdt from " + kDemoCodes.string() + "\n");
    EXPECT_NE(run.out.find("  wall   map 0x09 Granite_WALL\n  floor  map 0x20 FLOOR\n  start  obj 0x13 Start_north"),
              std::string::npos)
        << run.out;

    // Both files exist, so neither is copied. No name here fits a wall or a floor, and the codes
    // fall back to 0x01 and 0x6c, shown as Undefined. The start must go by name: Start_here at
    // 0x15, not the Arrow at 0x13.
    fs::create_directory("few");
    std::ofstream("few/MAPCODE.cdt") << "05 db 07 Hedge\n";
    std::ofstream("few/OBJCODE.cdt") << "13 18 0e Arrow\n15 19 0e Start_here\n";
    const test::ProgramRun few = run_program("--new few");
    ASSERT_EQ(few.status, 0) << few.err;
    EXPECT_NE(few.out.find("  wall   map 0x01 Undefined (defined by no code file)\n"
                           "  floor  map 0x6c Undefined (defined by no code file)\n"
                           "  start  obj 0x15 Start_here at 32,32\n"),
              std::string::npos)
        << few.out;
}

// One refusal: the files put in the folder beforehand, and the words expected between "holds " and
// ": nothing was written".
struct ThereAlready {
    const char* name;
    std::vector<const char*> files;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ThereAlready. Without it a failing case would be printed as raw bytes.
void PrintTo(const ThereAlready& c, std::ostream* os) { *os << c.name; }

class NewSetRefused : public NewSetTest, public ::testing::WithParamInterface<ThereAlready> {};

// Where a set, part of one or what a save leaves beside one is, nothing is written: not even the
// code files.
TEST_P(NewSetRefused, WritesNothing) {
    fs::create_directory("set");
    // Each file's text contains its own name, so a file overwritten, emptied or swapped with
    // another is noticed even when the list of names is unchanged.
    const auto someones = [](const char* file) { return std::string("someone's ") + file; };
    for (const char* file : GetParam().files) std::ofstream(fs::path("set") / file) << someones(file);
    const std::vector<std::string> before = names_in("set");
    const test::ProgramRun run = run_program("--new set");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("vellori: 'set' holds ") + GetParam().error + ": nothing was written\n");
    EXPECT_EQ(names_in("set"), before);
    for (const char* file : GetParam().files) {
        const std::string text = someones(file);
        EXPECT_EQ(read_file((fs::path("set") / file).string()), test::Bytes(text.begin(), text.end())) << file;
    }
}

// Only the head and the map together count as "a map set already"; anything less is "part of" one.
// MAPCODE.cdt in MapAlone is no reason to refuse and is not named. The message has its own order:
// Backups expects maptemp.undo first, though it is listed last here.
INSTANTIATE_TEST_SUITE_P(
    Table, NewSetRefused,
    ::testing::Values(
        ThereAlready{"ASet", {"maphead.wl1", "maptemp.wl1"}, "a map set already (maphead.wl1 and maptemp.wl1)"},
        ThereAlready{"HeadAlone", {"maphead.wl1"}, "part of a map set already (maphead.wl1)"},
        ThereAlready{"MapAlone", {"maptemp.wl1", "MAPCODE.cdt"}, "part of a map set already (maptemp.wl1)"},
        ThereAlready{"ACutOffSave", {"maptemp.commit"}, "part of a map set already (maptemp.commit)"},
        ThereAlready{"Backups",
                     {"maphead.old", "maptemp.old", "maptemp.undo"},
                     "part of a map set already (maptemp.undo, maphead.old and maptemp.old)"}),
    test::CaseName{});

// With no DIR the set goes into the current directory, and the closing hint names no path. The
// second run meets the files of the first, and its message says "this directory" where a named one
// would be quoted.
TEST_F(NewSetTest, InTheCurrentDirectory) {
    const test::ProgramRun run = run_program("--new");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(run.out.rfind("Edit")), "Edit it: vellori\n");
    const test::ProgramRun again = run_program("--new");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "vellori: this directory holds a map set already (maphead.wl1 and maptemp.wl1): nothing was written\n");
}

// The program finds the code files beside its bin folder, as it is installed, and says in its
// help where it looks; without them a set that lacks code files is not made.
TEST_F(NewSetTest, FindsTheInstalledCodeFiles) {
    // The program is copied so that its own location decides where it looks: from prefix/bin to
    // prefix/share/vellori. That share folder is deliberately not made yet.
    fs::create_directories("prefix/bin");
    const std::string program = (temp_dir / "prefix/bin/vellori").string();
    fs::copy_file(VELLORI_BINARY, program);
    const std::string share = (temp_dir / "prefix/share/vellori").string();

    // The lines of the help that say where the code files are.
    const auto help_says = [&program](const std::string& where) {
        // The where argument begins straight after "from": " (not there)" and a newline while the
        // folder is missing, just the newline once it exists. The newline added at the end keeps a
        // longer path from matching.
        const std::string help = run_program("--help", 0, program).out;
        return help.find("\n--new copies the code files MAPCODE.cdt and OBJCODE.cdt from" + where + "\n") !=
               std::string::npos;
    };
    EXPECT_TRUE(help_says(" (not there)\n  " + share));
    const test::ProgramRun none = run_program("--new none", 0, program);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "vellori: MAPCODE.cdt is not in 'none' and cannot be read from " + share +
                            "/MAPCODE.cdt: nothing was written\n");
    // The refused run has made the folder but put nothing in it. The later run uses the same name,
    // so an empty folder must be accepted.
    EXPECT_EQ(names_in("none"), std::vector<std::string>{});

    // These codes are written here rather than copied from the demo folder, so the comparison of
    // OBJCODE.cdt below shows which folder was used.
    fs::create_directories(share);
    std::ofstream(share + "/MAPCODE.cdt") << "07 db 07 Wall\n08 fa 08 Floor\n";
    std::ofstream(share + "/OBJCODE.cdt") << "16 1b 0e Start\n";
    EXPECT_TRUE(help_says("\n  " + share));
    const test::ProgramRun made = run_program("--new none", 0, program);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out.substr(0, made.out.find('\n') + 1), "Copied MAPCODE.cdt and OBJCODE.cdt from " + share + "\n");
    EXPECT_EQ(read_file("none/OBJCODE.cdt"), read_file(share + "/OBJCODE.cdt"));
    const test::ProgramRun check = run_program("--check none", 0, program);
    EXPECT_EQ(check.status, 0);
    // Compared from the last "level 10" to the end of the output, so nothing may follow "No
    // findings". The sizes are those of the demo set, although the codes differ.
    EXPECT_EQ(check.out.substr(check.out.rfind("level 10")),
              "level 10  start 32,32  map   630 bytes  obj    16 bytes  title \"Level 10\"\nNo findings\n");
}

}  // namespace
}  // namespace vellori
