// The views of a set on the command line against golden data: the check's findings, the text
// form, import and its refusals, and the comparison of two sets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mapset/save/save.h"
#include "mapset/text/textform.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"
#include "tests/picture/font_fixture.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;

const fs::path kData = VELLORI_VIEWS_DATA;

std::string text_of(const fs::path& path) {
    const test::Bytes bytes = read_file(path.string());
    return {bytes.begin(), bytes.end()};
}

// Each test works on copies of the fixture sets: set_a, set_b and the text form of set_a.
class ViewsTest : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        for (const char* dir : {"set_a", "set_b", "text_a"}) fs::copy(kData / dir, dir);
    }
};

TEST_F(ViewsTest, CheckPrintsTheFindingsAfterTheLevels) {
    const test::ProgramRun run = run_program("--check set_a");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t findings = run.out.find('\n', run.out.find("level 10  start")) + 1;
    EXPECT_EQ(run.out.substr(findings), text_of(kData / "findings_a.txt"));
}

TEST_F(ViewsTest, CheckOfASetWithoutFindingsSaysSo) {
    auto store = std::make_unique<LevelStore>();
    for (int level = 0; level < kLevels; ++level) store->obj_plane[cell_index(level, 1, 1)] = 0x13;
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    std::ofstream("MAPCODE.cdt") << "0 20 07 Floor\n";
    std::ofstream("OBJCODE.cdt") << "13 18 0e Start\n";
    const test::ProgramRun run = run_program("--check");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t findings = run.out.find('\n', run.out.find("level 10  start")) + 1;
    EXPECT_EQ(run.out.substr(findings), "No findings\n");
}

TEST_F(ViewsTest, ExportWritesTheGoldenText) {
    const test::ProgramRun run = run_program("--export set_a --to out");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& file : fs::directory_iterator(kData / "text_a")) {
        EXPECT_EQ(text_of("out" / file.path().filename()), text_of(file.path())) << file.path().filename();
    }
}

TEST_F(ViewsTest, ImportGivesTheCanonicalFilesBack) {
    const test::ProgramRun run = run_program("--import text_a set_b");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file("set_b/maptemp.wl1"), read_file("set_a/maptemp.wl1"));
    EXPECT_EQ(read_file("set_b/maphead.wl1"), read_file("set_a/maphead.wl1"));
    // Through the normal save: the files it replaced are the backups.
    EXPECT_EQ(read_file("set_b/maptemp.old"), read_file((kData / "set_b/maptemp.wl1").string()));
}

TEST_F(ViewsTest, ImportRefusesFaultyTextAndWritesNothing) {
    fs::remove("text_a/level07.txt");
    {
        std::ofstream bad("text_a/level02.txt", std::ios::app);
        bad << "stray\n";
    }
    const test::ProgramRun run = run_program("--import text_a set_b");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("text_a/level02.txt:135:1: unexpected text after the obj plane\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("text_a/level07.txt: missing; all ten levels are needed\n"), std::string::npos);
    EXPECT_EQ(read_file("set_b/maptemp.wl1"), read_file((kData / "set_b/maptemp.wl1").string()));
    EXPECT_FALSE(fs::exists("set_b/maptemp.old"));
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Two faults a hand edit or a merge leaves: a start moved in its line, which the start markers
// would undo without a word, and the marks of a conflict git could not merge.
TEST_F(ViewsTest, ImportRefusesAnEditedStartAndAConflict) {
    std::string first = text_of("text_a/level01.txt");
    first.replace(first.find("start 7 9"), 9, "start 9 9");
    write_text("text_a/level01.txt", first);
    std::string third = text_of("text_a/level03.txt");
    std::size_t line_10 = 0;
    for (int line = 1; line < 10; ++line) line_10 = third.find('\n', line_10) + 1;
    third.insert(line_10, "<<<<<<< ours\n");
    write_text("text_a/level03.txt", third);

    const test::ProgramRun run = run_program("--import text_a set_b");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("vellori: text_a/level01.txt:4:7: start 9 9 is not the start the obj plane gives, 7 9: "
                           "the start comes from the start markers (the last in row order counts)\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("vellori: text_a/level03.txt:10:1: unresolved merge conflict: keep one side and remove "
                           "the lines of <<<<<<<, ======= and >>>>>>>\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_file("set_b/maptemp.wl1"), read_file((kData / "set_b/maptemp.wl1").string()));
    EXPECT_FALSE(fs::exists("set_b/maptemp.old"));
}

// Texts saved by an editor that begins them with a byte-order mark and ends lines in CR LF.
TEST_F(ViewsTest, ImportReadsAByteOrderMarkAndCrLf) {
    for (int level = 1; level <= kLevels; ++level) {
        const fs::path path = "text_a/level" + std::string(level < 10 ? "0" : "") + std::to_string(level) + ".txt";
        std::string text = "\xEF\xBB\xBF";
        for (char c : text_of(path)) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        write_text(path, text);
    }
    const test::ProgramRun run = run_program("--import text_a set_b");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file("set_b/maptemp.wl1"), read_file("set_a/maptemp.wl1"));
    EXPECT_EQ(read_file("set_b/maphead.wl1"), read_file("set_a/maphead.wl1"));
}

// Something else in a text file's place is refused at once: a FIFO without a writer would
// otherwise hold the import, and the set's lock, for ever.
TEST_F(ViewsTest, ImportRefusesAFifoAtOnce) {
    fs::remove("text_a/level04.txt");
    ASSERT_EQ(::mkfifo("text_a/level04.txt", 0600), 0);
    const test::ProgramRun run = run_program("--import text_a set_b", 10);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("text_a/level04.txt: not a regular file\n"), std::string::npos) << run.err;
    EXPECT_EQ(read_file("set_b/maptemp.wl1"), read_file((kData / "set_b/maptemp.wl1").string()));
}

TEST_F(ViewsTest, DiffListsEveryDifferenceAndExitsOne) {
    const test::ProgramRun run = run_program("--diff set_a set_b");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, text_of(kData / "diff_ab.txt"));

    const test::ProgramRun same = run_program("--diff set_a " + (kData / "set_a").string());
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "The map sets are the same\n");
}

// The names come from the first set's code files (set_b has none), and a name that holds bytes
// a terminal would take as a command reaches it escaped.
TEST_F(ViewsTest, DiffNamesTheCodesFromTheFirstSet) {
    const test::ProgramRun reversed = run_program("--diff set_b set_a");
    EXPECT_EQ(reversed.status, 1) << reversed.err;
    EXPECT_EQ(reversed.out.substr(0, reversed.out.find("level 1:")),
              "level 1 map 0,0 0x02 Undefined -> 0x01 Undefined\n"
              "level 1 obj 7,9 0x00 Undefined -> 0x13 Undefined\n"
              "level 1 obj 8,9 0x13 Undefined -> 0x00 Undefined\n");

    std::ofstream("set_a/MAPCODE.cdt") << "1 db 07 Wall\x1b]2;x\x07\n2 fa 02 A_name_of_16_chars_cut\n";
    const test::ProgramRun run = run_program("--diff set_a set_b");
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "level 1 map 0,0 0x01 Wall\\x1b]2;x\\x07 -> 0x02 A_name_of_16_cha\n");
}

TEST_F(ViewsTest, DiffOfASetThatDoesNotLoadExitsTwo) {
    fs::create_directory("empty");
    const test::ProgramRun run = run_program("--diff set_a empty");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("the map set in 'empty' does not load"), std::string::npos) << run.err;
}

void cut_set_a() {
    std::filesystem::resize_file("set_a/maptemp.wl1", std::filesystem::file_size("set_a/maptemp.wl1") - 100);
}

TEST_F(ViewsTest, ExportOfADamagedSetWarns) {
    cut_set_a();
    const test::ProgramRun run = run_program("--export --force set_a --to out");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("vellori: warning: the map set in 'set_a' loaded damaged"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists("out/level10.txt"));
}

// `vellori --export && git commit` must not commit a cut-off level as a whole one: a damaged set
// is exported and drawn only with --force, and without it nothing is written, not even --to.
TEST_F(ViewsTest, ExportAndRenderOfADamagedSetWriteNothing) {
    cut_set_a();
    ASSERT_TRUE(test::write_gz("font.psf.gz", test::picture_font()));
    for (const char* args : {"--export set_a --to out", "--render set_a --font font.psf.gz --out out/all.png",
                             "--render set_a --level 10 --font font.psf.gz"}) {
        const test::ProgramRun run = run_program(args);
        EXPECT_EQ(run.status, 3) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_EQ(run.err,
                  "vellori: the map set in 'set_a' loaded damaged: nothing written (--force writes it as loaded):\n"
                  "File read error - inside map\nFile read error - inside map\nDone.\n"
                  "level 10: file ends early, map 3585, obj 0 cells\n")
            << args;
        // The three fixtures, the font and the run's stderr.txt: no text, no picture.
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 5) << args;
    }
    EXPECT_FALSE(fs::exists("out"));
    const test::ProgramRun forced = run_program("--render --force set_a --level 10 --font font.psf.gz");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(fs::exists("level10.png"));
}

// A decoded PNG: width, height and three bytes a pixel.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

bool decode_png(const std::string& path, Decoded& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

constexpr std::array<int, 3> kGrey{0xAA, 0xAA, 0xAA};
constexpr std::array<int, 3> kGreen{0x00, 0xAA, 0x00};
constexpr std::array<int, 3> kYellow{0xFF, 0xFF, 0x55};
constexpr std::array<int, 3> kBlack{0, 0, 0};

// Drawn with the fixture font, level 1 of set_a: the wall (a full block in grey) at (0, 0),
// the floor at (1, 1) and the start object at (7, 9), whose glyphs the font lacks: a '?', which
// in that font is its top row alone.
TEST_F(ViewsTest, RenderDrawsCellsWithTheFontsGlyphs) {
    ASSERT_TRUE(test::write_gz("font.psf.gz", test::picture_font()));
    const test::ProgramRun run = run_program("--render set_a --level 1 --scale 2 --font font.psf.gz");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Wrote level01.png: 1024x2048 pixels", 0), 0u) << run.out;
    Decoded png;
    ASSERT_TRUE(decode_png("level01.png", png));
    ASSERT_EQ(png.width, 1024);
    ASSERT_EQ(png.height, 2048);
    const auto cell = [&png](int cx, int cy, int x, int y) { return png.at(cx * 16 + x, cy * 32 + y); };
    for (const auto& [x, y] : {std::pair{0, 0}, {15, 31}, {7, 20}}) EXPECT_EQ(cell(0, 0, x, y), kGrey);
    EXPECT_EQ(cell(1, 1, 0, 0), kGreen);
    EXPECT_EQ(cell(1, 1, 15, 1), kGreen);
    EXPECT_EQ(cell(1, 1, 0, 2), kBlack);
    EXPECT_EQ(cell(7, 9, 3, 0), kYellow);
    EXPECT_EQ(cell(7, 9, 3, 31), kBlack);
}

TEST_F(ViewsTest, RenderOfTheSetAndItsRefusals) {
    ASSERT_TRUE(test::write_gz("font.psf.gz", test::picture_font()));
    const test::ProgramRun run = run_program("--render set_a --out pics/all.png --font font.psf.gz");
    EXPECT_EQ(run.status, 1);  // no folder pics
    fs::create_directory("pics");
    ASSERT_EQ(run_program("--render set_a --out pics/all.png --font font.psf.gz").status, 0);
    Decoded png;
    ASSERT_TRUE(decode_png("pics/all.png", png));
    EXPECT_EQ(png.width, 2656);
    EXPECT_EQ(png.height, 2128);
    EXPECT_EQ(png.at(16, 32), kGrey);  // level 1's wall, under its label

    const struct {
        const char* args;
        int status;
        const char* error;
    } refused[] = {
        {"--render set_a --level 11", 2, "vellori: --level takes a level from 1 to 10, not '11'\n"},
        {"--render set_a --scale 0", 2, "vellori: --scale takes a whole number from 1 to 8, not '0'\n"},
        {"--render set_a --font none.psf", 1, "vellori: cannot open the font '"},
        // The data is PNG whatever the name: a name must say so.
        {"--render set_a --out all.jpg --font font.psf.gz", 2,
         "vellori: --out takes a file name ending in .png, or -, not 'all.jpg'\n"},
        {"--render set_a --out png --font font.psf.gz", 2,
         "vellori: --out takes a file name ending in .png, or -, not 'png'\n"},
    };
    for (const auto& r : refused) {
        const test::ProgramRun bad = run_program(r.args);
        EXPECT_EQ(bad.status, r.status) << r.args;
        EXPECT_EQ(bad.err.rfind(r.error, 0), 0u) << r.args << ": " << bad.err;
    }
}

// Any scale of the whole set is drawn, a row at a time: at the largest, in glyphs of 2x3 pixels.
TEST_F(ViewsTest, RenderOfTheSetAtTheLargestScale) {
    ASSERT_TRUE(test::write_gz("small.psf.gz", test::psf2_font({{test::rows_of(0xC0), "\u2588"}}, 2, 3)));
    const test::ProgramRun run = run_program("--render set_a --scale 8 --font small.psf.gz");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Wrote levels.png: 5888x3504 pixels, drawn with ", 0), 0u) << run.out;
    Decoded png;
    ASSERT_TRUE(decode_png("levels.png", png));
    ASSERT_EQ(png.width, 8 * (16 + 5 * (2 * 64 + 16)));
    ASSERT_EQ(png.height, 8 * (16 + 2 * (3 + 3 * 64 + 16)));
    EXPECT_EQ(png.at(8 * 16 - 1, 8 * 19), kBlack);  // the gap, then level 1's wall under its label
    EXPECT_EQ(png.at(8 * 16, 8 * 19), kGrey);
    EXPECT_EQ(png.at(8 * 18 - 1, 8 * 22 - 1), kGrey);
}

// A picture the disk will not take whole leaves the file it was to replace as it was, and no
// part of itself beside it.
TEST_F(ViewsTest, RenderThatCannotBeWrittenWholeLeavesTheOldFile) {
    ASSERT_TRUE(test::write_gz("font.psf.gz", test::picture_font()));
    std::ofstream("level01.png") << "an earlier picture";
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 4096;  // the picture is larger; stderr.txt is not
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const test::ProgramRun run = run_program("--render set_a --level 1 --scale 4 --font font.psf.gz");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vellori: cannot write 'level01.png': File too large\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(text_of("level01.png"), "an earlier picture");
    for (const auto& entry : fs::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find(".vlsave-"), std::string::npos) << entry.path();
    }
}

// --out - is the standard output, for a pipe: the PNG bytes go there, and nothing else does.
TEST_F(ViewsTest, RenderToTheStandardOutput) {
    ASSERT_TRUE(test::write_gz("font.psf.gz", test::picture_font()));
    const test::ProgramRun run = run_program("--render set_a --level 2 --font font.psf.gz --out -");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists("-"));
    ASSERT_EQ(run.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    write_text("piped.png", run.out);
    Decoded png;
    ASSERT_TRUE(decode_png("piped.png", png));
    EXPECT_EQ(png.width, 512);
    EXPECT_EQ(png.height, 1024);
    EXPECT_EQ(run_program("--render set_a --level 2 --font font.psf.gz --out level02.png").status, 0);
    EXPECT_EQ(read_file("level02.png"), read_file("piped.png"));

    // A terminal would take the bytes for commands: refused before anything is drawn.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string args = std::string("--render set_a --font font.psf.gz --out - >") + ::ptsname(terminal);
    const test::ProgramRun refused = run_program(args);
    ::close(terminal);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "vellori: --out - writes the picture to the standard output, which is a terminal; send it to a pipe "
              "or a file\n");
}

// A link at an output's name, as a cloned repository can carry one: the output replaces the
// link, and the file it led to, outside the folder, keeps its bytes. Every output name of
// --export and --render, each with a symbolic link and with a hard link.
TEST_F(ViewsTest, OutputsReplaceLinksAtTheirNames) {
    ASSERT_TRUE(test::write_gz("font.psf.gz", test::picture_font()));
    fs::create_directories("outside");
    fs::create_directories("out");
    std::vector<std::string> exported;
    for (int level = 1; level <= kLevels; ++level) exported.push_back(level_text_name(level - 1));
    const struct {
        const char* args;
        std::string dir;
        std::vector<std::string> names;
    } outputs[] = {
        {"--export set_a --to out", "out/", exported},
        {"--render set_a --font font.psf.gz", "", {"levels.png"}},
        {"--render set_a --level 3 --font font.psf.gz", "", {"level03.png"}},
        {"--render set_a --level 2 --out out/two.png --font font.psf.gz", "out/", {"two.png"}},
    };
    for (const auto& output : outputs) {
        for (const bool hard : {false, true}) {
            for (const std::string& name : output.names) {
                const std::string precious = "outside/" + name;
                std::ofstream(precious) << "precious";
                const std::string at = output.dir + name;
                fs::remove(at);
                if (hard) {
                    fs::create_hard_link(precious, at);
                } else {
                    fs::create_symlink((output.dir.empty() ? "" : "../") + precious, at);
                }
            }
            const test::ProgramRun run = run_program(output.args);
            const std::string what = std::string(output.args) + (hard ? " over hard links" : " over symbolic links");
            EXPECT_EQ(run.status, 0) << what << ": " << run.err;
            for (const std::string& name : output.names) {
                const std::string at = output.dir + name;
                EXPECT_TRUE(text_of("outside/" + name) == "precious") << what << ": written through " << at;
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << what << ": " << at;
                EXPECT_TRUE(text_of(at) != "precious") << what << ": " << at;
            }
        }
    }
    EXPECT_EQ(text_of("out/level01.txt"), text_of(kData / "text_a/level01.txt"));
}

// With the console fonts the Debian package installs, when they are there.
TEST_F(ViewsTest, RenderWithTheConsoleFont) {
    if (::access("/usr/share/consolefonts/FullGreek-VGA16.psf.gz", R_OK) != 0 &&
        ::access("/usr/share/consolefonts/Uni2-VGA16.psf.gz", R_OK) != 0) {
        GTEST_SKIP() << "no console font installed (console-setup-linux)";
    }
    const test::ProgramRun run = run_program("--render set_a --level 3 --out three.png");
    ASSERT_EQ(run.status, 0) << run.err;
    Decoded png;
    ASSERT_TRUE(decode_png("three.png", png));
    EXPECT_EQ(png.width, 512);
    EXPECT_EQ(png.height, 1024);
    // The wall's full block fills its cell; the floor's middle dot leaves its corner black.
    EXPECT_EQ(png.at(3, 7), kGrey);
    EXPECT_EQ(png.at(8, 16), kBlack);
}

struct ViewsUsage {
    const char* name;
    const char* args;
    const char* fault;  // what the first line names
};

class ViewsUsageTest : public test::InTempDir, public ::testing::WithParamInterface<ViewsUsage> {};

TEST_P(ViewsUsageTest, IsRefusedWithTheUsage) {
    const test::ProgramRun run = run_program(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("vellori: " + std::string(GetParam().fault) + "\nusage: vellori", 0), 0u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, ViewsUsageTest,
                         ::testing::Values(ViewsUsage{"DiffOneDir", "--diff a", "--diff takes two directories"},
                                           ViewsUsage{"DiffThreeDirs", "--diff a b c", "--diff takes two directories"},
                                           ViewsUsage{"ImportNoDir", "--import",
                                                      "--import takes TEXT_DIR, and one directory at most after it"},
                                           ViewsUsage{"ToWithoutExport", "--check --to t", "--to goes with --export"},
                                           ViewsUsage{"ToWithoutValue", "--export --to", "--to needs a value"},
                                           ViewsUsage{"ToTwice", "--export --to a --to b", "--to given twice"}),
                         test::CaseName{});

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// An import saves through the save key's save, and says what that save said: a backup that
// could not be made, or why nothing was saved.
TEST_F(ViewsTest, ImportSaysWhatTheSaveSaid) {
    fs::create_directories("set_b/maptemp.old/in_the_way");
    test::ProgramRun run = run_program("--import text_a set_b");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Backup failed - saved without backup\n"), std::string::npos) << run.out;

    ::chmod("set_b/maphead.wl1", 0444);
    run = run_program("--import text_a set_b");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("maphead.wl1 is read-only - map set not saved\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vellori
