// Text from the map files and the command line made safe for a terminal: bytes outside
// printable ASCII escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vellori {

// Writes bytes to out with every byte outside printable ASCII (and the backslash and the double
// quote) as \xHH, \\ or \", so that a title holding ESC ] 2 ; ... BEL reaches no terminal as a
// command. The escaped form of count bytes is at most 4 * count bytes long.
void write_escaped(std::FILE* out, const std::uint8_t* bytes, std::size_t count);

// The same escapes for a name the program prints (a directory, a file, an argument, a terminal
// type): a directory named with escape codes reaches no terminal as commands either.
std::string escaped(std::string_view text);

// A name escaped and in single quotes, as the messages show it.
std::string quoted(std::string_view name);

}  // namespace vellori
