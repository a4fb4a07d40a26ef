// Little-endian numbers and the 38-byte level header as they lie in the map files.
#pragma once

#include <array>
#include <cstdint>

#include "mapset/levelstore.h"

namespace vellori {

using HeaderBytes = std::array<std::uint8_t, kHeaderBytes>;

// The low byte comes first on any machine: the bytes 34 12 in hex give 0x1234.
inline std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift, since it would otherwise promote to int, where 0x80 << 24
// does not fit.
inline std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint8_t* put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    return p + 2;
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
inline std::uint8_t* put32(std::uint8_t* p, std::uint32_t v) {
    p = put16(p, static_cast<std::uint16_t>(v));
    return put16(p, static_cast<std::uint16_t>(v >> 16));
}

HeaderBytes header_to_bytes(const LevelHeader& header);
LevelHeader header_from_bytes(const HeaderBytes& bytes);

}  // namespace vellori
