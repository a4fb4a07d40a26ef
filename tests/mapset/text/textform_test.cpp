// The text form: what it writes, what it refuses and where, and the round trip to the same files.
#include "mapset/text/textform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "mapset/save/save.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;

// Every level gets its own content. The map codes run through 0x00..0xFA and, as 4096 is no
// multiple of 251, the same cell differs from one level to the next. Every 97th obj cell is a
// start marker, 0x13..0x16. In level 0 the last of them is cell 4074 = 63 * 64 + 42, which is why
// its text says "start 42 63".
std::unique_ptr<LevelStore> sample_store() {
    auto store = std::make_unique<LevelStore>();
    for (int i = 0; i < kLevels * kLevelCells; ++i) {
        store->map_plane[i] = static_cast<std::uint8_t>(i * 7 % 251);
        store->obj_plane[i] = static_cast<std::uint8_t>(i % 97 == 0 ? 0x13 + i % 4 : 0);
    }
    // The title has a quote, a backslash, a control byte and a zero with a letter after it, so a
    // reader or writer that stops at the first zero loses the 'z'.
    store->level_headers[2].title = {'A', '"', 'b', '\\', 0x01, 0, 'z'};
    store->level_headers[2].magic_code = {0x1234, 0xABCD, 0x0001};
    return store;
}

// Lines count from 1. The text must have that many lines: past the last line end, find gives npos,
// and npos + 1 is 0, the start of the text again.
std::string line_of(const std::string& text, int number) {
    std::size_t at = 0;
    for (int i = 1; i < number; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

TEST(TextForm, HeaderAndRowsAsWritten) {
    auto store = std::make_unique<LevelStore>();
    store->map_plane[cell_index(3, 1, 0)] = 0xAB;
    store->obj_plane[cell_index(3, 63, 63)] = 0x05;
    store->obj_plane[cell_index(3, 10, 5)] = 0x14;
    store->obj_plane[cell_index(3, 3, 7)] = 0x16;  // later in row order: this one counts
    store->level_headers[3].title = {'V', 'a', 'u', 'l', 't'};
    const std::string text = level_text(*store, 3);

    EXPECT_EQ(line_of(text, 1), "vellori level 4");
    EXPECT_EQ(line_of(text, 2), "title \"Vault\"");
    EXPECT_EQ(line_of(text, 3), "magic 0000 0000 0000");
    EXPECT_EQ(line_of(text, 4), "start 3 7");
    EXPECT_EQ(line_of(text, 5), "map");
    EXPECT_EQ(line_of(text, 6).substr(0, 9), "00 ab 00 ");
    EXPECT_EQ(line_of(text, 6).size(), 64u * 3 - 1);
    EXPECT_EQ(line_of(text, 70), "obj");
    // The code of column x begins at offset 3 * x, so 183 is column 61 and the piece holds the
    // last three codes of the row.
    EXPECT_EQ(line_of(text, 134).substr(183), "00 00 05");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 134);
    // The first four numbers are the header lines with their line ends. Each plane then has a name
    // line of 4 bytes and 64 rows of 64 * 3 = 192, the last blank of a row being replaced by its
    // line end.
    EXPECT_EQ(text.size(), 16 + 14 + 21 + 10 + 2 * (4 + 64 * 192u));  // every line ends in '\n'
    EXPECT_EQ(text.back(), '\n');
}

// Zeros that fill up the end of a title are dropped, but one with text after it is written as
// \x00. Bytes outside printable ASCII, such as 0xE9, become \x and two lower-case digits.
TEST(TextForm, TitleEscapesAndNames) {
    const Title title = {'A', '"', 'b', '\\', 0x01, 0, 'z', 0xE9};
    EXPECT_EQ(escape_title(title), "A\\\"b\\\\\\x01\\x00z\\xe9");
    EXPECT_EQ(escape_title(Title{}), "");
    EXPECT_EQ(level_text_name(0), "level01.txt");
    EXPECT_EQ(level_text_name(9), "level10.txt");
}

// All levels are read into the one store and compared only at the end, so a read that disturbed a
// level read before it would fail here.
TEST(TextForm, ReadsBackWhatItWrote) {
    auto store = sample_store();
    auto back = std::make_unique<LevelStore>();
    for (int level = 0; level < kLevels; ++level) {
        TextError error;
        ASSERT_TRUE(read_level_text(level_text(*store, level), level, *back, error)) << error.message;
    }
    EXPECT_EQ(back->map_plane, store->map_plane);
    EXPECT_EQ(back->obj_plane, store->obj_plane);
    EXPECT_EQ(back->level_headers[2].title, store->level_headers[2].title);
    EXPECT_EQ(back->level_headers[2].magic_code, store->level_headers[2].magic_code);
}

// Rewrites a good text the way other editors might: two blanks and a CR before every line end, and
// in the rows upper-case digits and a tab after each blank, so that "00 ab" becomes "00 \tAB". The
// words of the header and the plane names keep their case.
TEST(TextForm, ReadsCrLfUpperCaseAndWideBlanks) {
    auto store = sample_store();
    const std::string text = level_text(*store, 0);
    std::string loose;
    int line = 1;
    for (char c : text) {
        const bool row = line > 5 && line != 70;
        if (c == '\n') {
            loose += "  \r";
            ++line;
        }
        loose += row && c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
        if (row && c == ' ') loose += '\t';
    }
    auto back = std::make_unique<LevelStore>();
    TextError error;
    ASSERT_TRUE(read_level_text(loose, 0, *back, error)) << error.line << ":" << error.column << " " << error.message;
    EXPECT_TRUE(std::equal(store->map_plane.begin(), store->map_plane.begin() + kLevelCells, back->map_plane.begin()));
    EXPECT_TRUE(std::equal(store->obj_plane.begin(), store->obj_plane.begin() + kLevelCells, back->obj_plane.begin()));
}

constexpr char kConflict[] =
    "unresolved merge conflict: keep one side and remove the lines of <<<<<<<, ======= and >>>>>>>";

// Each case changes one line of a good level 1 text and expects the place and cause.
struct BadText {
    // Also names the test, through CaseName, so it has to be unique among the cases.
    const char* name;
    int line;
    std::string replacement;  // the new line; "<cut>" ends the text before this line
    // Counted from 1, as the lines are; one past the end of the line where something is missing,
    // as in "start 1", which has 7 characters and fails at column 8.
    int column;
    const char* message;
};

class TextRefused : public ::testing::TestWithParam<BadText> {};

// Only the line's characters are replaced and its line end stays, so the lines after it keep their
// numbers.
TEST_P(TextRefused, WithLineAndColumn) {
    const BadText& c = GetParam();
    auto store = sample_store();
    const std::string good = level_text(*store, 0);
    std::size_t at = 0;
    for (int i = 1; i < c.line; ++i) at = good.find('\n', at) + 1;
    const std::size_t end = std::min(good.find('\n', at), good.size());
    const std::string text =
        c.replacement == "<cut>" ? good.substr(0, at) : good.substr(0, at) + c.replacement + good.substr(end);
    auto back = std::make_unique<LevelStore>();
    TextError error;
    ASSERT_FALSE(read_level_text(text, 0, *back, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    EXPECT_EQ(error.message, c.message);
}

// A whole row of 00 codes but for the one at x, which begins at column 3 * x + 1: x = 5 gives
// column 16. The code may have another length than two, which shifts what follows it.
std::string row_with(int x, const std::string& code) {
    std::string row;
    for (int i = 0; i < 64; ++i) row += (i > 0 ? " " : "") + (i == x ? code : std::string("00"));
    return row;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextRefused,
    ::testing::Values(
        BadText{"OtherLevel", 1, "vellori level 2", 15, "the text of level 2 in the place of level 1"},
        BadText{"NoHeader", 1, "map", 1, "expected \"vellori level 1\""},
        BadText{"TitleUnquoted", 2, "title First", 7, "expected a title in quotes"},
        BadText{"TitleOpen", 2, "title \"First", 13, "the title has no closing quote"},
        BadText{"TitleLong", 2, "title \"0123456789abcdefg\"", 24, "the title is longer than 16 bytes"},
        BadText{"TitleEscape", 2, "title \"a\\nb\"", 10,
                "unknown escape in the title (\\\\, \\\" and \\xHH are known)"},
        BadText{"TitleHex", 2, "title \"\\x4\"", 10, "expected two hex digits after \\x"},
        BadText{"MagicShort", 3, "magic 0000 000 0000", 12, "expected a word of 4 hex digits"},
        BadText{"StartRange", 4, "start 64 0", 7, "a column (0..63) out of range"},
        BadText{"StartMissingRow", 4, "start 1", 8, "expected a blank and a row"},
        BadText{"NoMapLine", 5, "mop", 1, "expected the line \"map\""},
        BadText{"CodeRange", 9, row_with(5, "100"), 16, "a code out of range (00..ff)"},
        BadText{"CodeNotHex", 9, row_with(63, "0g"), 191, "unexpected text after the 64 codes of the row"},
        BadText{"CodeMissing", 9, row_with(0, "xx"), 1, "expected a code"},
        BadText{"ShortRow", 9, row_with(0, "00").substr(0, 188), 189, "a row needs 64 codes; this one has 63"},
        BadText{"LongRow", 9, row_with(0, "00") + " 00", 193, "unexpected text after the 64 codes of the row"},
        BadText{"NoBlank", 9, "0000" + row_with(0, "00").substr(5), 1, "a code out of range (00..ff)"},
        BadText{"CutInMap", 40, "<cut>", 1, "the file ends where row 34 of the map plane should be"},
        BadText{"CutAtObj", 70, "<cut>", 1, "the file ends where the line \"obj\" should be"},
        BadText{"TextAfter", 135, "more", 1, "unexpected text after the obj plane"},
        // The start the obj plane's last marker gives is 42 63: one edited by hand would be lost.
        BadText{"StartEdited", 4, "start 9 9", 7,
                "start 9 9 is not the start the obj plane gives, 42 63: the start comes from the start markers "
                "(the last in row order counts)"},
        BadText{"ConflictInTheObjPlane", 90, "<<<<<<< ours", 1, kConflict},
        BadText{"ConflictsMiddleMark", 20, "=======", 1, kConflict},
        BadText{"ConflictsBaseMark", 2, "||||||| base", 1, kConflict},
        BadText{"ConflictsLastMark", 134, ">>>>>>> theirs", 1, kConflict},
        // Seven of a kind begin a mark only when the line goes on with a blank, or not at all.
        BadText{"NoMarkWithoutABlank", 20, "=======x", 1, "expected a code"}),
    test::CaseName{});

// A text with marks of a conflict is refused at the first mark, also when another line before it
// is at fault: the marks explain that line.
TEST(TextForm, ConflictMarksComeBeforeOtherFaults) {
    auto store = sample_store();
    std::string text = level_text(*store, 0);
    // Skips "\nobj\n" to the start of the first obj row. The mark goes in before the stray line
    // does, as the latter moves everything after it and would leave this position out of date.
    const std::size_t row = text.find("\nobj\n") + 5;
    text.insert(row, "<<<<<<< ours\n");
    text.insert(text.find("\nstart "), "\nstray");
    auto back = std::make_unique<LevelStore>();
    TextError error;
    ASSERT_FALSE(read_level_text(text, 0, *back, error));
    EXPECT_EQ(error.line, 72);  // the stray line, then the obj plane's name at 71
    EXPECT_EQ(error.column, 1);
    EXPECT_EQ(error.message, kConflict);
    // The first line alone would give the number, but a mark further down still refuses the text.
    EXPECT_EQ(read_level_number("vellori level 4\n=======\n", error), std::nullopt);
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.message, kConflict);
}

// A level without a start marker starts at 0 0; the start line must say so.
TEST(TextForm, StartOfALevelWithoutMarkers) {
    auto store = std::make_unique<LevelStore>();
    std::string text = level_text(*store, 5);
    auto back = std::make_unique<LevelStore>();
    TextError error;
    ASSERT_TRUE(read_level_text(text, 5, *back, error)) << error.message;
    // The replacement is as long as what it replaces, and nothing but the row of the start
    // changes.
    text.replace(text.find("start 0 0"), 9, "start 0 1");
    ASSERT_FALSE(read_level_text(text, 5, *back, error));
    EXPECT_EQ(error.line, 4);
    EXPECT_EQ(error.column, 7);
    EXPECT_EQ(error.message,
              "start 0 1 is not the start the obj plane gives, 0 0 (it has no start marker): the start comes from "
              "the start markers (the last in row order counts)");
}

// Some editors begin a UTF-8 file with a byte-order mark: it reads as CR LF does, and the
// columns of the first line count from after it, as those editors show it.
TEST(TextForm, ReadsAByteOrderMark) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    auto store = sample_store();
    std::string text = std::string(kMark) + level_text(*store, 3);
    auto back = std::make_unique<LevelStore>();
    TextError error;
    ASSERT_TRUE(read_level_text(text, 3, *back, error)) << error.line << ":" << error.column << " " << error.message;
    EXPECT_TRUE(std::equal(store->map_plane.begin() + 3 * kLevelCells, store->map_plane.begin() + 4 * kLevelCells,
                           back->map_plane.begin() + 3 * kLevelCells));
    // The text says level 4; the number given back counts from 0, as the store does.
    EXPECT_EQ(read_level_number(text, error), 3);

    ASSERT_FALSE(read_level_text(text, 2, *back, error));
    EXPECT_EQ(error.line, 1);
    // "vellori level " has 14 characters, so the number is at column 15; with the three bytes of
    // the mark counted it would be 18.
    EXPECT_EQ(error.column, 15);
    EXPECT_EQ(error.message, "the text of level 4 in the place of level 3");
    // Only at the start of the file: elsewhere it is text like any other.
    text = level_text(*store, 3);
    text.insert(text.find("title"), kMark);
    ASSERT_FALSE(read_level_text(text, 3, *back, error));
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.column, 1);
}

// A set of the fuzz corpus that loads as the editor loads it, and its canonical files.
struct LoadedSet {
    std::unique_ptr<LevelStore> store = std::make_unique<LevelStore>();
    // Set only after the head and every level have loaded; until then the store may be partly
    // filled and is not to be used.
    bool loaded = false;
};

// A seed holds both files: two bytes with the length of the HEAD file, low byte first, then that
// file, then the MAP file up to the end. Both are written under relative names, over those of the
// seed before, so this must run in a scratch directory.
LoadedSet load_seed(const fs::path& seed) {
    const test::Bytes input = test::read_file(seed.string());
    LoadedSet set;
    // Without two bytes there is no length to read, and size() - 2 below would wrap round to a
    // huge number.
    if (input.size() < 2) return set;
    // A length beyond the input is cut to what is there: bytes 02 01 ask for 258, but an input of
    // 100 bytes gives a HEAD of 98 and an empty MAP file.
    const std::size_t head_length = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
    test::write_file("maphead.wl1", test::Bytes(input.begin() + 2, input.begin() + 2 + head_length));
    test::write_file("maptemp.wl1", test::Bytes(input.begin() + 2 + head_length, input.end()));
    LoadMessages said;
    if (!read_head(*set.store, said, "maphead.wl1")) return set;
    auto loader = std::make_unique<MapLoader>();
    for (std::int16_t level = 0; level < kLevels; ++level) {
        if (load_level(*set.store, *loader, said, "maptemp.wl1", level) != LevelLoad::Loaded) return set;
    }
    set.loaded = true;
    return set;
}

class TextRoundTrip : public test::InTempDir {};

// Every loadable set of the loader's hand-made seeds and of the corpus its fuzzing grew.
std::vector<fs::path> load_inputs() {
    std::vector<fs::path> inputs;
    for (const char* dir : {VELLORI_LOAD_SEEDS, VELLORI_LOAD_CORPUS}) {
        // The iterator would throw on a directory that is not there, so a missing one just adds no
        // inputs.
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) inputs.push_back(entry.path());
    }
    return inputs;
}

// A seed may lay out its files differently from a save, so the seed itself is no measure. The
// loaded set is saved once to get the canonical files; then a store filled only from the level
// texts is saved, and must give the same bytes.
TEST_F(TextRoundTrip, FuzzSetsGiveTheCanonicalFilesBack) {
    int sets = 0;
    for (const fs::path& seed_path : load_inputs()) {
        const fs::directory_entry seed(seed_path);
        LoadedSet set = load_seed(seed.path());
        if (!set.loaded) continue;
        ++sets;
        ASSERT_EQ(save_maps(*set.store), SaveStatus::Saved);
        // Read into memory now, because the second save writes to the same two names.
        const test::Bytes map = test::read_file("maptemp.wl1");
        const test::Bytes head = test::read_file("maphead.wl1");

        auto back = std::make_unique<LevelStore>();
        for (int level = 0; level < kLevels; ++level) {
            TextError error;
            ASSERT_TRUE(read_level_text(level_text(*set.store, level), level, *back, error))
                << seed.path() << " level " << level + 1 << ": " << error.message;
        }
        ASSERT_EQ(save_maps(*back), SaveStatus::Saved);
        EXPECT_EQ(test::read_file("maptemp.wl1"), map) << seed.path();
        EXPECT_EQ(test::read_file("maphead.wl1"), head) << seed.path();
    }
    // Seeds that do not load are skipped, so without this the test would pass having compared
    // nothing.
    EXPECT_GT(sets, 0) << "no seed of " << VELLORI_LOAD_SEEDS << " loads";
}

}  // namespace
}  // namespace vellori
