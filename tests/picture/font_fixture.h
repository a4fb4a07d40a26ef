// Small PSF fonts made in the tests, so that every glyph's shape is known.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vellori::test {

// One glyph: its 16 rows of 8 pixels (high bit leftmost) and the characters it draws, as UTF-8.
struct FixtureGlyph {
    std::vector<std::uint8_t> rows;  // a byte a row; fewer are padded with blank rows
    std::string characters;
};

inline std::vector<std::uint8_t> rows_of(std::uint8_t row, int count = 16) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(count), row);
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A PSF 2 font with a Unicode table, of 8x16 glyphs or of glyphs height rows of width (at most
// 8) pixels.
inline std::vector<std::uint8_t> psf2_font(const std::vector<FixtureGlyph>& glyphs, std::uint32_t width = 8,
                                           std::uint32_t height = 16) {
    std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
    put32(out, 0);   // version
    put32(out, 32);  // header size
    put32(out, 1);   // flags: a Unicode table
    put32(out, static_cast<std::uint32_t>(glyphs.size()));
    put32(out, height);  // bytes a glyph: one a row
    put32(out, height);
    put32(out, width);
    for (const FixtureGlyph& g : glyphs) {
        std::vector<std::uint8_t> rows = g.rows;
        rows.resize(height, 0);
        out.insert(out.end(), rows.begin(), rows.end());
    }
    for (const FixtureGlyph& g : glyphs) {
        out.insert(out.end(), g.characters.begin(), g.characters.end());
        out.push_back(0xFF);
    }
    return out;
}

// The font written gzip-compressed, as console fonts are installed.
inline bool write_gz(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    gzFile file = gzopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool wrote =
        gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
    return gzclose(file) == Z_OK && wrote;
}

// The fixture font of the picture tests: a blank, a full block, a left half block that also
// draws 'A', and a '?' that is only its top row.
inline std::vector<std::uint8_t> picture_font() {
    return psf2_font(
        {{rows_of(0x00), " "}, {rows_of(0xFF), "\u2588"}, {rows_of(0xF0), "\u258CA"}, {rows_of(0xFF, 1), "?"}});
}

}  // namespace vellori::test
