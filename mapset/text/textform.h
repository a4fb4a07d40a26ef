// The text form of a level, for version control: a short header, then each plane as 64 lines
// of 64 two-digit hex codes, so that a change of one cell is a change of one line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mapset/levelstore.h"

namespace vellori {

// "level01.txt" ... "level10.txt" for levels 0..9.
std::string level_text_name(int level);

// A title as the text form writes it, without the quotes: printable ASCII as it is, '"' and
// '\' with a '\' before them, every other byte as \xHH; zero bytes at the end are left out.
std::string escape_title(const Title& title);

// The whole text of one level of store.
std::string level_text(const LevelStore& store, int level);

// Where and why a text was refused; line and column count from 1.
struct TextError {
    int line = 0;
    int column = 0;
    std::string message;
};

// Reads the text of level (0..9) into store: both planes, the title and the magic words of the
// header. Returns false with error filled when the text is not a whole, well-formed level; the
// store may then hold part of it, so read into a store that is thrown away on failure.
bool read_level_text(std::string_view text, int level, LevelStore& store, TextError& error);

// The level (0..9) the first line of text names, for a text whose file name does not tell it;
// none, with error filled, when that line names none.
std::optional<int> read_level_number(std::string_view text, TextError& error);

}  // namespace vellori
