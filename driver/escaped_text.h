// Text from the map files made safe for a terminal: bytes outside printable ASCII escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vellori {

// Writes bytes to out with every byte outside printable ASCII (and the backslash and the double
// quote) as \xHH, \\ or \", so that a title holding ESC ] 2 ; ... BEL reaches no terminal as a
// command. The escaped form of count bytes is at most 4 * count bytes long.
void write_escaped(std::FILE* out, const std::uint8_t* bytes, std::size_t count);

}  // namespace vellori
