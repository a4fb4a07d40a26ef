// Console fonts in the PSF formats (version 1 and 2): glyph bitmaps and the table that says
// which Unicode characters each glyph draws.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vellori {

// The largest glyphs drawn, in pixels.
constexpr int kMaxGlyphWidth = 32;
constexpr int kMaxGlyphHeight = 64;

struct PsfFont {
    int width = 0;      // pixels a glyph row
    int height = 0;     // rows a glyph
    int row_bytes = 0;  // bytes a glyph row: (width + 7) / 8
    int glyph_count = 0;
    std::vector<std::uint8_t> bitmaps;  // glyph_count glyphs of height * row_bytes bytes, rows top first
    // (code point, glyph) pairs sorted by code point; empty when the font has no table.
    std::vector<std::pair<char32_t, std::uint16_t>> unicode;

    // The glyph that draws code point cp, or -1.
    int glyph_for(char32_t cp) const;
    // Whether pixel (x, y) of glyph is set; the leftmost pixel is the high bit of a row's bytes.
    bool pixel(int glyph, int x, int y) const {
        const std::uint8_t byte = bitmaps[static_cast<std::size_t>((glyph * height + y) * row_bytes + x / 8)];
        return (byte >> (7 - x % 8) & 1) != 0;
    }
};

// Reads a PSF font from its bytes (not compressed). False with error set when the bytes are not
// a whole font of a size this program can draw (at most 32 x 64 pixels a glyph).
bool parse_psf(std::span<const std::uint8_t> bytes, PsfFont& font, std::string& error);

}  // namespace vellori
