// Tests of the code tables: the defaults, the text rules of a code file and the fields of a line.
#include "codes/codes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vellori {
namespace {

using namespace std::string_literals;  // "..."s keeps zero and 0x1A bytes inside the text

// An expected table entry in the form the tests compare it: with_entries turns it into a defined
// CodeEntry, so undefined entries can't be listed here. The code must be a valid index of the
// table, as nothing checks it before it is used as one.
struct Entry {
    int code;
    std::uint8_t glyph;
    std::uint8_t attr;
    // Padded by hand with blanks, because the comparison covers the whole name array: "Stone"
    // without its 11 blanks would leave zeros where the reader puts blanks, and the case would
    // fail.
    std::string_view name;  // as a file sets it: 16 characters
};

// One text and what reading it over the map defaults must give. A std::string holds the text, so
// that a zero byte can stand inside it when the literal ends in s.
struct Case {
    const char* label;
    std::string stored;  // the file's bytes
    // Counts the lines that define something, not the entries that changed: two lines for code 10
    // give 2 here and one entry in set.
    int definitions;
    // Counts lines that are whole but whose code is out of range. A line with a missing field or a
    // bad number counts neither here nor in definitions.
    int skipped_codes;
    std::vector<Entry> set;  // every entry not listed keeps its default
};

// Only a view: the string must outlive the span, so don't pass a temporary whose bytes are needed
// after the call's statement.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

CodeTable map_defaults() {
    CodeTable table;
    set_default_codes(table, kMapDefaultGlyph, kMapDefaultAttr);
    return table;
}

// Takes the table by value, so the caller's own copy stays as it was and a call can start straight
// from map_defaults().
CodeTable with_entries(CodeTable table, const std::vector<Entry>& set) {
    for (const Entry& e : set) {
        CodeEntry& entry = table[e.code];
        // Assigning the whole entry clears the default name first. The 16 characters copied next
        // then have a zero after them, with nothing left of "Undefined".
        entry = CodeEntry{.defined = true, .glyph = e.glyph, .attr = e.attr, .name = {}};
        // The copy has no bound of its own: a listed name must fit the entry's array.
        std::copy(e.name.begin(), e.name.end(), entry.name.begin());
    }
    return table;
}

// Starts from the defaults and compares the whole table, so a line that wrongly sets some other
// code fails the case as surely as one that sets too little.
void expect_reads_as(const Case& c) {
    SCOPED_TRACE(c.label);
    CodeTable table = map_defaults();
    const CodeFileReport report = read_code_bytes(bytes_of(c.stored), table);
    EXPECT_TRUE(report.opened);
    EXPECT_EQ(report.definitions, c.definitions);
    EXPECT_EQ(report.skipped_codes, c.skipped_codes);
    const CodeTable expected = with_entries(map_defaults(), c.set);
    // Compared one by one, so that a failure names the code that differs.
    for (int code = 0; code < kCodes; ++code) {
        EXPECT_EQ(table[code], expected[code]) << "code " << code;
    }
}

TEST(CodeTables, DefaultsReadUndefinedWithZerosAfterIt) {
    CodeTables tables;
    // Filled with other values first, so that a field the defaults fail to overwrite shows up.
    tables.map_codes.fill(CodeEntry{.defined = true, .glyph = 1, .attr = 1, .name = {'x', 'x'}});
    set_default_codes(tables.map_codes, kMapDefaultGlyph, kMapDefaultAttr);
    set_default_codes(tables.obj_codes, kObjDefaultGlyph, kObjDefaultAttr);
    // The rest of the array is zero, so the comparison also finds stray bytes after the word.
    const std::array<char, kNameChars + 1> undefined{"Undefined"};
    for (int code = 0; code < kCodes; ++code) {
        // Written as numbers and not as the constants passed above, so that a change to a
        // default's value fails here.
        EXPECT_EQ(tables.map_codes[code], (CodeEntry{false, 0x2E, 0xAF, undefined}));
        EXPECT_EQ(tables.obj_codes[code], (CodeEntry{false, 0xA8, 0x0A, undefined}));
    }
}

TEST(CodeFileText, LineEndsCtrlZAndCommentsReadAsTheFileSystemGivesThem) {
    // The Ctrl-Z literal is split after \x1A because a hex escape takes as many hex digits as
    // follow: the 2 of the next line would become part of it. In the zero byte case the second
    // line ends after 04, so it has no name and only one definition is counted.
    const Case cases[] = {
        {"LF line ends",
         "1 db 07 Stone\n2 b2 04 Brick\n",
         2,
         0,
         {{1, 0xDB, 0x07, "Stone           "}, {2, 0xB2, 0x04, "Brick           "}}},
        {"CR LF line ends",
         "1 db 07 Stone\r\n2 b2 04 Brick\r\n",
         2,
         0,
         {{1, 0xDB, 0x07, "Stone           "}, {2, 0xB2, 0x04, "Brick           "}}},
        {"a lone CR stays in the line as a blank",
         "1 db 07 Stone\r2 b2 04 Brick\n",
         1,
         0,
         {{1, 0xDB, 0x07, "Stone           "}}},
        {"Ctrl-Z ends the file",
         "1 db 07 Stone\r\n\x1A"
         "2 b2 04 Brick\r\n",
         1,
         0,
         {{1, 0xDB, 0x07, "Stone           "}}},
        {"Ctrl-Z inside a line ends it there", "1 db 07 Sto\x1Ane\r\n", 1, 0, {{1, 0xDB, 0x07, "Sto             "}}},
        {"the last line needs no line feed",
         "1 db 07 Stone\r\n2 b2 04 Brick",
         2,
         0,
         {{1, 0xDB, 0x07, "Stone           "}, {2, 0xB2, 0x04, "Brick           "}}},
        {"an empty file", "", 0, 0, {}},
        {"a zero byte ends the line's text",
         "1 db 07 Sto\0ne\n2 b2 04\0 Brick\n"s,
         1,
         0,
         {{1, 0xDB, 0x07, "Sto             "}}},
        {"comments, empty lines and lines that start with blanks",
         "; code glyph attr name\r\n\r\n   \r\n  ;2 b2 04 Brick\r\n\t 3 b1 06 Wood\r\n",
         1,
         0,
         {{3, 0xB1, 0x06, "Wood            "}}},
        {"a later definition replaces the whole entry",
         "10 cd 0e Door_east_west\n10 ba 0b Door\n",
         2,
         0,
         {{0x10, 0xBA, 0x0B, "Door            "}}},
    };
    for (const Case& c : cases) expect_reads_as(c);
}

TEST(CodeFileText, LinesLongerThan254CharactersReadAsSeveralLines) {
    // The first case's line is 6 + 248 + 46 = 300 characters: the first 254 make one line, and the
    // tail, starting exactly at the cut, reads as a second definition. The comment case cuts at 1
    // + 253 = 254 in the same way, so its tail is no longer part of the comment.
    const std::string tail = "42 b1 06 Tail" + std::string(33, ' ');  // 46 characters
    const Case cases[] = {
        {"a definition's word is cut where the read ends",
         "1 2 3 " + std::string(248, 'N') + tail + "\r\n",
         2,
         0,
         {{1, 0x02, 0x03, "NNNNNNNNNNNNNNNN"}, {0x42, 0xB1, 0x06, "Tail            "}}},
        {"the rest of a comment is a line of its own",
         ";" + std::string(253, '-') + tail + "\n",
         1,
         0,
         {{0x42, 0xB1, 0x06, "Tail            "}}},
        {"254 characters and then the line feed alone",
         "1 2 3 " + std::string(248, 'N') + "\n",
         1,
         0,
         {{1, 0x02, 0x03, "NNNNNNNNNNNNNNNN"}}},
    };
    for (const Case& c : cases) expect_reads_as(c);
}

TEST(CodeFileFields, NumbersAndNameWordsOfOneLine) {
    // Numbers are hexadecimal with or without a prefix. A code is cut to 16 bits before its range
    // is checked, so 10041 becomes 0x41 and is stored, while ffff is skipped just as -1 is. A
    // glyph or attribute is cut to 8 bits and never skips the line: 1db gives 0xDB. A name starts
    // right where the attribute's digits stop, so "3z Name" is named z.
    const Case cases[] = {
        {"the example line", "1 db 1f Stone_wall\n", 1, 0, {{1, 0xDB, 0x1F, "Stone_wall      "}}},
        {"plain hexadecimal", "41 1 2 A\n", 1, 0, {{0x41, 1, 2, "A               "}}},
        {"0x prefix", "0x41 1 2 A\n", 1, 0, {{0x41, 1, 2, "A               "}}},
        {"0X prefix", "0X41 1 2 A\n", 1, 0, {{0x41, 1, 2, "A               "}}},
        {"plus sign", "+41 1 2 A\n", 1, 0, {{0x41, 1, 2, "A               "}}},
        {"sign and prefix", "+0x41 1 2 A\n", 1, 0, {{0x41, 1, 2, "A               "}}},
        {"digits of either case",
         "4a 1 2 A\n4B 1 2 B\n",
         2,
         0,
         {{0x4A, 1, 2, "A               "}, {0x4B, 1, 2, "B               "}}},
        {"only the low 16 bits of a code count", "10041 1 2 A\n", 1, 0, {{0x41, 1, 2, "A               "}}},
        {"minus zero is code 0", "-0 1 2 A\n", 1, 0, {{0, 1, 2, "A               "}}},
        {"glyph and attribute keep their low 8 bits", "1 1db -1 A\n", 1, 0, {{1, 0xDB, 0xFF, "A               "}}},
        {"a long name is cut to 16", "1 2 3 ABCDEFGHIJKLMNOPQRST\n", 1, 0, {{1, 2, 3, "ABCDEFGHIJKLMNOP"}}},
        {"words after the name are ignored", "0x5a B1 6 Brown wall\n", 1, 0, {{0x5A, 0xB1, 0x06, "Brown           "}}},
        {"every blank separates", "1\t2\v3\f \r A\n", 1, 0, {{1, 2, 3, "A               "}}},
        {"a number ends at its first other character", "1 2 3z Name\n", 1, 0, {{1, 2, 3, "z               "}}},
        {"no name word", "12 2e 0f\n12 2e 0f   \r\n", 0, 0, {}},
        {"fewer fields", "12 2e\n12\n", 0, 0, {}},
        {"no number where one is due", "x 2e 0f A\n12 2e g A\n", 0, 0, {}},
        {"a sign without digits", "- 2e 0f A\n", 0, 0, {}},
        {"0x without digits is a 0 followed by x", "12 2e 0x A\n", 1, 0, {{0x12, 0x2E, 0, "x               "}}},
        {"a code of 0x100 changes nothing", "100 2e 0f A\n", 0, 1, {}},
        {"a code of -1 changes nothing", "-1 2e 0f A\nffff 2e 0f A\n", 0, 2, {}},
    };
    for (const Case& c : cases) expect_reads_as(c);
}

// The file is read in pieces; a CR or a line cut at the end of a piece reads as in one piece.
TEST(CodeFileText, PiecesReadAsTheWholeFile) {
    const std::string stored =
        "1 db 07 A\r\n2 b2 04 B\r3 1 2 C\r\n4 1 2 D\x1A"
        "5 1 2 E\n";
    CodeTable whole = map_defaults();
    const CodeFileReport whole_report = read_code_bytes(bytes_of(stored), whole);
    // Both ends are included, so either piece may be empty. Among the splits are the one between a
    // CR and its LF and the one just after the Ctrl-Z, where the reader must remember that the
    // file has ended and ignore the second piece.
    for (std::size_t split = 0; split <= stored.size(); ++split) {
        SCOPED_TRACE(split);
        CodeTable table = map_defaults();
        CodeFileReader reader(table);
        reader.feed(bytes_of(stored).first(split));
        reader.feed(bytes_of(stored).subspan(split));
        // The table is compared only after finish, when the reader has been told that no more text
        // comes.
        EXPECT_EQ(reader.finish().definitions, whole_report.definitions);
        EXPECT_EQ(table, whole);
    }
}

// Each test that touches files gets a directory of its own and goes back where it started.
class CodeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run at the same time in separate
        // processes out of each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("vellori_codes_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // Must be noted before the change of directory below, or TearDown would have nowhere to go
        // back to.
        start_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Leaves the directory before deleting it: the process would otherwise stand in one that
        // is gone, and the next SetUp could not read its current path.
        std::filesystem::current_path(start_);
        std::filesystem::remove_all(dir_);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once. Binary mode keeps the bytes as given, CR and Ctrl-Z included.
    static void write(const char* name, const std::string& stored) { std::ofstream(name, std::ios::binary) << stored; }

private:
    std::filesystem::path dir_;
    std::filesystem::path start_;
};

TEST_F(CodeFiles, MissingFileLeavesTheTableAlone) {
    // An entry that differs from the defaults, so that a reader which reset the table on a missing
    // file would be caught.
    CodeTable table = with_entries(map_defaults(), {{7, 1, 2, "Kept            "}});
    const CodeTable before = table;
    const CodeFileReport report = read_code_file("MAPCODE.cdt", table);
    EXPECT_FALSE(report.opened);
    EXPECT_EQ(report.definitions, 0);
    EXPECT_EQ(table, before);
}

TEST_F(CodeFiles, EmptyFileOpensAndDefinesNothing) {
    write("MAPCODE.cdt", "");
    CodeTable table = map_defaults();
    const CodeFileReport report = read_code_file("MAPCODE.cdt", table);
    EXPECT_TRUE(report.opened);
    EXPECT_EQ(report.definitions, 0);
    EXPECT_EQ(table, map_defaults());
}

TEST_F(CodeFiles, LoadCodesFillsEachTableFromItsOwnFile) {
    write("MAPCODE.cdt", "; map codes\r\n1 db 07 Stone_wall\r\n100 1 1 Too_far\r\n");
    CodeTables tables;
    // Only the map's file exists here. The junk in the object table shows that load_codes sets the
    // defaults itself, since reading a missing file leaves a table as it was.
    tables.obj_codes.fill(CodeEntry{.defined = true, .glyph = 9, .attr = 9, .name = {'x'}});
    const CodesReport report = load_codes(tables);

    EXPECT_TRUE(report.map_file.opened);
    EXPECT_EQ(report.map_file.definitions, 1);
    EXPECT_EQ(report.map_file.skipped_codes, 1);
    EXPECT_EQ(tables.map_codes, with_entries(map_defaults(), {{1, 0xDB, 0x07, "Stone_wall      "}}));

    EXPECT_FALSE(report.obj_file.opened);
    CodeTable obj_defaults;
    set_default_codes(obj_defaults, kObjDefaultGlyph, kObjDefaultAttr);
    EXPECT_EQ(tables.obj_codes, obj_defaults);
}

// The demo maker uses these codes; each demo code file must name every one of them.
TEST(DemoCodeFiles, DefineEveryCodeTheDemoSetUses) {
    struct DemoFile {
        const char* file;
        // The names are unpadded, as the check trims the stored ones. The file may define further
        // codes without failing the test.
        std::vector<std::pair<int, std::string_view>> codes;
    };
    const DemoFile files[] = {
        {DEMOSET_DIR "/MAPCODE.cdt",
         {{0x01, "Stone_wall"},
          {0x02, "Brick_wall"},
          {0x03, "Wood_panel"},
          {0x04, "Steel_wall"},
          {0x05, "Blue_stone"},
          {0x10, "Door_east_west"},
          {0x11, "Door_north_south"},
          {0x12, "Locked_door"},
          {0x13, "Elevator_door"},
          {0x6A, "Grass"},
          {0x6B, "Water"},
          {0x6C, "Floor"},
          {0x6D, "Carpet"},
          {0x6E, "Tiles"}}},
        {DEMOSET_DIR "/OBJCODE.cdt",
         {{0x00, "Nothing"},
          {0x13, "Start_north"},
          {0x14, "Start_east"},
          {0x15, "Start_south"},
          {0x16, "Start_west"},
          {0x17, "Exit_sign"},
          {0x20, "Barrel"},
          {0x21, "Table"},
          {0x22, "Lamp"},
          {0x23, "Treasure"},
          {0x24, "Key"},
          {0x25, "Health_pack"},
          {0x26, "Ammo_clip"},
          {0x27, "Plant"},
          {0x30, "Guard"},
          {0x31, "Dog"},
          {0x32, "Officer"}}},
    };
    for (const DemoFile& f : files) {
        SCOPED_TRACE(f.file);
        // The map defaults serve for the object file too: they only need to be undefined, so that
        // a code the file leaves out fails the checks below.
        CodeTable table = map_defaults();
        const CodeFileReport report = read_code_file(f.file, table);
        EXPECT_TRUE(report.opened);
        EXPECT_EQ(report.skipped_codes, 0);
        for (const auto& [code, name] : f.codes) {
            const std::string_view stored(table[code].name.data(), kNameChars);
            EXPECT_EQ(table[code].defined, true) << code;
            // Cuts the padding off: "Grass" has its last non-blank at 4, so 5 characters are kept.
            // "Door_north_south" fills all 16 and loses nothing, and a name of blanks alone gives
            // npos + 1 = 0, an empty text.
            EXPECT_EQ(stored.substr(0, stored.find_last_not_of(' ') + 1), name) << code;
        }
    }
}

}  // namespace
}  // namespace vellori
