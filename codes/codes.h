// The two code tables: for every map code and object code its glyph, colour and name.
#pragma once

#include <array>
#include <cstdint>

namespace vellori {

constexpr int CODES = 256;
constexpr int NAME_CHARS = 16;

struct CODE_ENTRY {
    std::uint8_t defined = 0;
    std::uint8_t glyph = 0;
    std::uint8_t attr = 0;
    std::array<char, NAME_CHARS + 1> name{};  // up to 16 characters, then a zero byte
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
};

struct CodesReport {
    CodeFileReport map_file;  // "MAPCODE.cdt"
    CodeFileReport obj_file;  // "OBJCODE.cdt"
};

// Defaults first, then "MAPCODE.cdt" into map_codes and "OBJCODE.cdt" into obj_codes, both from
// the current directory. Prints nothing.
CodesReport LOAD_CODES(CodeTables& tables);

}  // namespace vellori
