// Fuzzes the PSF reader: any bytes as a font file's content.
//
// A font it accepts must be whole: every glyph's bitmap inside what was read, every glyph its
// table names among the glyphs, the table in order, and drawing any byte with it stays inside.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "picture/image.h"
#include "picture/psf.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellori;
    PsfFont font;
    std::string error;
    if (!parse_psf(std::span<const std::uint8_t>(data, size), font, error)) {
        require(!error.empty());
        return 0;
    }
    require(font.width >= 1 && font.width <= 32 && font.height >= 1 && font.height <= 64);
    require(font.bitmaps.size() == static_cast<std::size_t>(font.glyph_count) * font.height * font.row_bytes);
    require(font.bitmaps.size() <= size);
    for (const auto& [cp, glyph] : font.unicode) require(glyph < font.glyph_count);
    require(std::is_sorted(font.unicode.begin(), font.unicode.end(),
                           [](const auto& a, const auto& b) { return a.first < b.first; }));
    const Fonts fonts{font};
    const GlyphTable glyphs = cp437_glyphs(fonts);
    Image cell(font.width, font.height);
    for (int byte = 0; byte < 256; ++byte) {
        draw_glyph(cell, fonts, glyphs, static_cast<std::uint8_t>(byte), 0, 0, kCgaRgb[15], kCgaRgb[0]);
    }
    return 0;
}
