// The 16 CGA text colours and how each colour mode names them to a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace vellori {

struct Rgb {
    std::uint8_t r, g, b;
};

// In the CGA's order: black, blue, green, cyan, red, magenta, brown, light grey, then the bright
// forms. Brown is the one colour whose green is halved rather than the rule's 0xAA.
inline constexpr std::array<Rgb, 16> kCgaRgb = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The SGR colour number (0-7 plus 8 for bright) of a CGA colour: the CGA has blue in bit 0 and
// red in bit 2, SGR the other way round.
constexpr int sgr_colour_number(int cga) { return (cga & 0x8) | ((cga & 0x1) << 2) | (cga & 0x2) | ((cga & 0x4) >> 2); }

// Perceived brightness, for choosing reverse video when there is no colour.
constexpr int luminance(int cga) {
    const Rgb c = kCgaRgb[cga];
    return 2126 * c.r + 7152 * c.g + 722 * c.b;
}

// The nearest of the 256-colour palette's fixed colours: the 6x6x6 cube (16-231) and the grey
// ramp (232-255). The first 16 are left out on purpose: themes redefine them, and even
// xterm's own values for them are never closer to a CGA colour than a cube or grey entry.
constexpr int nearest_palette_index(int cga) {
    constexpr std::array<int, 6> kCubeLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    const Rgb want = kCgaRgb[cga];
    auto distance = [&want](int r, int g, int b) {
        return (r - want.r) * (r - want.r) + (g - want.g) * (g - want.g) + (b - want.b) * (b - want.b);
    };
    int best = 16;
    int best_distance = distance(0, 0, 0);
    for (int i = 16; i < 256; ++i) {
        const int n = i - 16;
        const bool grey = i >= 232;
        const int level = 8 + 10 * (i - 232);
        const int r = grey ? level : kCubeLevels[n / 36];
        const int g = grey ? level : kCubeLevels[(n / 6) % 6];
        const int b = grey ? level : kCubeLevels[n % 6];
        if (distance(r, g, b) < best_distance) {
            best = i;
            best_distance = distance(r, g, b);
        }
    }
    return best;
}

}  // namespace vellori
