// The two code tables: for every map code and object code its glyph, colour and name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellori {

constexpr int CODES = 256;
constexpr int NAME_CHARS = 16;

struct CODE_ENTRY {
    std::uint8_t defined = 0;
    std::uint8_t glyph = 0;
    std::uint8_t attr = 0;
    std::array<char, NAME_CHARS + 1> name{};  // up to 16 characters, then a zero byte

    bool operator==(const CODE_ENTRY&) const = default;
};

struct CodeTables {
    std::array<CODE_ENTRY, CODES> map_codes{};
    std::array<CODE_ENTRY, CODES> obj_codes{};
};

// What reading one code file gave, for the checking mode of the command line.
struct CodeFileReport {
    bool opened = false;
    int definitions = 0;    // lines that set an entry
    int skipped_codes = 0;  // definitions whose code was outside 0..255
    bool not_regular = false;  // something other than a regular file has the name: not read
};

struct CodesReport {
    CodeFileReport map_file;  // "MAPCODE.cdt"
    CodeFileReport obj_file;  // "OBJCODE.cdt"
};

// Defaults first, then "MAPCODE.cdt" into map_codes and "OBJCODE.cdt" into obj_codes, both from
// the current directory. Prints nothing.
CodesReport LOAD_CODES(CodeTables& tables);

using CodeTable = std::array<CODE_ENTRY, CODES>;

constexpr std::uint8_t MAP_DEFAULT_GLYPH = 0x2E;  // a full stop
constexpr std::uint8_t MAP_DEFAULT_ATTR = 0xAF;   // white on light green
constexpr std::uint8_t OBJ_DEFAULT_GLYPH = 0xA8;  // an inverted question mark
constexpr std::uint8_t OBJ_DEFAULT_ATTR = 0x0A;   // light green on black
constexpr std::string_view DEFAULT_NAME = "Undefined";

// Every entry of table becomes a default entry: not defined, the given glyph and attribute,
// the name "Undefined" with zeros after it.
void SET_DEFAULT_CODES(CodeTable& table, std::uint8_t glyph, std::uint8_t attr);

// Reads a code file, fed as the bytes stored on disk, into one table. The bytes may come in any
// number of pieces; the text rules of the file system (CR LF reads as LF, 0x1A ends the file)
// and the line length hold across the pieces.
class CodeFileReader {
public:
    static constexpr std::size_t LINE_CHARS = 254;  // the most one read of a line takes

    explicit CodeFileReader(CodeTable& table) : table_(table) {}

    void feed(std::span<const std::uint8_t> stored_bytes);
    // Ends the text: a last line without a line feed still counts. The report says opened.
    CodeFileReport finish();

private:
    void take(char c);
    void end_line();

    CodeTable& table_;
    std::array<char, LINE_CHARS> line_{};
    std::size_t length_ = 0;
    bool carriage_return_ = false;  // a CR waits for the next byte to tell if it ends a line
    bool ended_ = false;            // a 0x1A was read
    CodeFileReport report_{};
};

// Reads the code file whose stored bytes are given into table, over whatever table holds.
CodeFileReport READ_CODE_BYTES(std::span<const std::uint8_t> stored_bytes, CodeTable& table);

// Reads the code file at path into table; when it cannot be opened, or is not a regular file
// (a FIFO would never end), table is left alone.
CodeFileReport READ_CODE_FILE(const char* path, CodeTable& table);

}  // namespace vellori
