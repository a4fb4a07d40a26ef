// The two code tables: for every map code and object code its glyph, colour and name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vellori {

constexpr int kCodes = 256;
constexpr int kNameChars = 16;

struct CodeEntry {
    bool defined = false;  // a code file defines the code
    std::uint8_t glyph = 0;
    std::uint8_t attr = 0;
    std::array<char, kNameChars + 1> name{};  // up to 16 characters, then a zero byte

    bool operator==(const CodeEntry&) const = default;
};

struct CodeTables {
    std::array<CodeEntry, kCodes> map_codes{};
    std::array<CodeEntry, kCodes> obj_codes{};
};

// What reading one code file gave, for the checking mode of the command line.
struct CodeFileReport {
    bool opened = false;
    int definitions = 0;       // lines that set an entry
    int skipped_codes = 0;     // definitions whose code was outside 0..255
    bool not_regular = false;  // something other than a regular file has the name: not read
};

struct CodesReport {
    CodeFileReport map_file;  // "MAPCODE.cdt"
    CodeFileReport obj_file;  // "OBJCODE.cdt"
};

// Defaults first, then "MAPCODE.cdt" into map_codes and "OBJCODE.cdt" into obj_codes, both from
// the current directory. Prints nothing.
CodesReport load_codes(CodeTables& tables);

using CodeTable = std::array<CodeEntry, kCodes>;

constexpr std::uint8_t kMapDefaultGlyph = 0x2E;  // a full stop
constexpr std::uint8_t kMapDefaultAttr = 0xAF;   // white on light green
constexpr std::uint8_t kObjDefaultGlyph = 0xA8;  // an inverted question mark
constexpr std::uint8_t kObjDefaultAttr = 0x0A;   // light green on black
constexpr std::string_view kDefaultName = "Undefined";

// Every entry of table becomes a default entry: not defined, the given glyph and attribute,
// the name "Undefined" with zeros after it.
void set_default_codes(CodeTable& table, std::uint8_t glyph, std::uint8_t attr);

// Reads a code file, fed as the bytes stored on disk, into one table. The bytes may come in any
// number of pieces; the text rules of the file system (CR LF reads as LF, 0x1A ends the file)
// and the line length hold across the pieces.
class CodeFileReader {
public:
    static constexpr std::size_t kLineChars = 254;  // the most one read of a line takes

    explicit CodeFileReader(CodeTable& table) : table_(table) {}

    void feed(std::span<const std::uint8_t> stored_bytes);
    // Ends the text: a last line without a line feed still counts. The report says opened.
    CodeFileReport finish();

private:
    void take(char c);
    void end_line();

    CodeTable& table_;
    std::array<char, kLineChars> line_{};
    std::size_t length_ = 0;
    bool carriage_return_ = false;  // a CR waits for the next byte to tell if it ends a line
    bool ended_ = false;            // a 0x1A was read
    CodeFileReport report_{};
};

// Reads the code file whose stored bytes are given into table, over whatever table holds.
CodeFileReport read_code_bytes(std::span<const std::uint8_t> stored_bytes, CodeTable& table);

// Reads the code file at path into table; when it cannot be opened, or is not a regular file
// (a FIFO would never end), table is left alone.
CodeFileReport read_code_file(const char* path, CodeTable& table);

}  // namespace vellori
