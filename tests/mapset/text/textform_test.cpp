// The text form: what it writes, what it refuses and where, and the round trip to the same files.
#include "mapset/text/textform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "mapset/save/save.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;

std::unique_ptr<LevelStore> sample_store() {
    auto store = std::make_unique<LevelStore>();
    for (int i = 0; i < kLevels * kLevelCells; ++i) {
        store->map_plane[i] = static_cast<std::uint8_t>(i * 7 % 251);
        store->obj_plane[i] = static_cast<std::uint8_t>(i % 97 == 0 ? 0x13 + i % 4 : 0);
    }
    store->level_headers[2].title = {'A', '"', 'b', '\\', 0x01, 0, 'z'};
    store->level_headers[2].magic_code = {0x1234, 0xABCD, 0x0001};
    return store;
}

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
    EXPECT_EQ(line_of(text, 134).substr(183), "00 00 05");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 134);
    EXPECT_EQ(text.size(), 16 + 14 + 21 + 10 + 2 * (4 + 64 * 192u));  // every line ends in '\n'
    EXPECT_EQ(text.back(), '\n');
}

TEST(TextForm, TitleEscapesAndNames) {
    const Title title = {'A', '"', 'b', '\\', 0x01, 0, 'z', 0xE9};
    EXPECT_EQ(escape_title(title), "A\\\"b\\\\\\x01\\x00z\\xe9");
    EXPECT_EQ(escape_title(Title{}), "");
    EXPECT_EQ(level_text_name(0), "level01.txt");
    EXPECT_EQ(level_text_name(9), "level10.txt");
}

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

// Each case changes one line of a good level 1 text and expects the place and cause.
struct BadText {
    const char* name;
    int line;
    std::string replacement;  // the new line; "<cut>" ends the text before this line
    int column;
    const char* message;
};

class TextRefused : public ::testing::TestWithParam<BadText> {};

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
        BadText{"TextAfter", 135, "more", 1, "unexpected text after the obj plane"}),
    test::CaseName{});

// A set of the fuzz corpus that loads as the editor loads it, and its canonical files.
struct LoadedSet {
    std::unique_ptr<LevelStore> store = std::make_unique<LevelStore>();
    bool loaded = false;
};

LoadedSet load_seed(const fs::path& seed) {
    const test::Bytes input = test::read_file(seed.string());
    LoadedSet set;
    if (input.size() < 2) return set;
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
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) inputs.push_back(entry.path());
    }
    return inputs;
}

TEST_F(TextRoundTrip, FuzzSetsGiveTheCanonicalFilesBack) {
    int sets = 0;
    for (const fs::path& seed_path : load_inputs()) {
        const fs::directory_entry seed(seed_path);
        LoadedSet set = load_seed(seed.path());
        if (!set.loaded) continue;
        ++sets;
        ASSERT_EQ(save_maps(*set.store), SaveStatus::Saved);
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
    EXPECT_GT(sets, 0) << "no seed of " << VELLORI_LOAD_SEEDS << " loads";
}

}  // namespace
}  // namespace vellori
