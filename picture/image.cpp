// Drawing levels a pixel row at a time from the font's bitmaps, and laying out the set.
#include "picture/image.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "screen/presenter/presenter.h"

namespace vellori {

namespace {

constexpr Rgb kBlack = kCgaRgb[0];
constexpr Rgb kLabel = kCgaRgb[15];

// The code point of the UTF-8 text of one character.
char32_t decode_utf8(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[i])); };
    switch (text.size()) {
    case 1:
        return byte(0);
    case 2:
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

void fill(std::uint8_t* rgb, int pixels, Rgb colour) {
    for (int x = 0; x < pixels; ++x, rgb += 3) {
        rgb[0] = colour.r;
        rgb[1] = colour.g;
        rgb[2] = colour.b;
    }
}

// Characters that console fonts often lack, and the one each may be drawn with instead.
constexpr std::pair<char32_t, char32_t> kStandIns[] = {
    {U'\u25BA', U'\u25B6'},  // the pointers right and left, as triangles
    {U'\u25C4', U'\u25C0'},
};

GlyphRef find_glyph(const Fonts& fonts, char32_t cp) {
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        // A font without a table is taken to be in code page 437's own order: it is asked by byte.
        const int glyph = fonts[f].glyph_for(cp);
        if (glyph >= 0 && glyph < fonts[f].glyph_count) return {static_cast<int>(f), glyph};
    }
    return {};
}

// Line y of the glyph that draws byte, in fg on bg, into the cell's pixels from rgb on.
void draw_glyph_line(const Fonts& fonts, const GlyphTable& glyphs, std::uint8_t byte, int y, Rgb fg, Rgb bg,
                     std::uint8_t* rgb) {
    const GlyphRef ref = glyphs[byte];
    const int width = fonts.front().width;
    if (ref.font < 0) {
        fill(rgb, width, bg);
        return;
    }
    const PsfFont& font = fonts[static_cast<std::size_t>(ref.font)];
    const std::uint8_t* bits = &font.bitmaps[static_cast<std::size_t>((ref.glyph * font.height + y) * font.row_bytes)];
    for (int x = 0; x < width; ++x, rgb += 3) {
        const Rgb c = (bits[x / 8] >> (7 - x % 8) & 1) != 0 ? fg : bg;
        rgb[0] = c.r;
        rgb[1] = c.g;
        rgb[2] = c.b;
    }
}

}  // namespace

GlyphTable cp437_glyphs(const Fonts& fonts) {
    GlyphTable table{};
    const GlyphRef question = find_glyph(fonts, U'?');
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t cp = decode_utf8(cp437_utf8(static_cast<std::uint8_t>(byte)));
        GlyphRef ref = find_glyph(fonts, cp);
        for (const auto& [wanted, stand_in] : kStandIns) {
            if (ref.font < 0 && cp == wanted) ref = find_glyph(fonts, stand_in);
        }
        // A font without a table holds code page 437 in its own order.
        for (std::size_t f = 0; ref.font < 0 && f < fonts.size(); ++f) {
            if (fonts[f].unicode.empty() && byte < fonts[f].glyph_count) ref = {static_cast<int>(f), byte};
        }
        table[static_cast<std::size_t>(byte)] = ref.font >= 0 ? ref : question;
    }
    return table;
}

void draw_glyph(Image& image, const Fonts& fonts, const GlyphTable& glyphs, std::uint8_t byte, int px, int py, Rgb fg,
                Rgb bg) {
    for (int y = 0; y < fonts.front().height; ++y) {
        draw_glyph_line(fonts, glyphs, byte, y, fg, bg,
                        &image.rgb[(static_cast<std::size_t>(py + y) * image.width + px) * 3]);
    }
}

Picture::Picture(const LevelStore& store, const CodeTables& codes, const Fonts& fonts, int level)
    : store_(store), codes_(codes), fonts_(fonts), glyphs_(cp437_glyphs(fonts)), level_(level) {
    const PsfFont& font = fonts.front();
    width_ = level >= 0 ? kLevelSide * font.width : set_picture_width(font.width);
    height_ = level >= 0 ? kLevelSide * font.height : set_picture_height(font.height);
}

// Row y of the level's cells, from the left edge of the level on.
void Picture::draw_level_row(int level, int y, std::uint8_t* rgb) const {
    const PsfFont& font = fonts_.front();
    const int cell_row = y / font.height;
    for (int x = 0; x < kLevelSide; ++x, rgb += 3 * font.width) {
        const std::size_t i = static_cast<std::size_t>(cell_index(level, x, cell_row));
        const std::uint8_t obj = store_.obj_plane[i];
        const CodeEntry& shown = obj != 0 ? codes_.obj_codes[obj] : codes_.map_codes[store_.map_plane[i]];
        draw_glyph_line(fonts_, glyphs_, shown.glyph, y % font.height, kCgaRgb[shown.attr & 0x0F],
                        kCgaRgb[shown.attr >> 4], rgb);
    }
}

// Row y of "3 The Long Gallery": the level's number and its title's bytes, as the panel shows
// them, from the left edge of the level on.
void Picture::draw_label_row(int level, int y, std::uint8_t* rgb) const {
    const PsfFont& font = fonts_.front();
    std::uint8_t text[24] = {};
    int length = 0;
    if (level + 1 >= 10) text[length++] = static_cast<std::uint8_t>('0' + (level + 1) / 10);
    text[length++] = static_cast<std::uint8_t>('0' + (level + 1) % 10);
    text[length++] = ' ';
    for (std::uint8_t c : store_.level_headers[level].title) {
        if (c == 0) break;
        text[length++] = c;
    }
    for (int i = 0; i < length; ++i) {
        draw_glyph_line(fonts_, glyphs_, text[i], y, kLabel, kBlack,
                        rgb + static_cast<std::size_t>(3 * i * font.width));
    }
}

void Picture::draw_row(int y, std::uint8_t* rgb) const {
    if (level_ >= 0) {
        draw_level_row(level_, y, rgb);
        return;
    }
    fill(rgb, width_, kBlack);
    const PsfFont& font = fonts_.front();
    const int band = font.height + kLevelSide * font.height + kSetGap;  // a label, a level, the gap under them
    const int in_band = (y - kSetGap) % band;
    if (y < kSetGap || in_band >= font.height + kLevelSide * font.height) return;
    for (int column = 0; column < kSetColumns; ++column) {
        const int level = (y - kSetGap) / band * kSetColumns + column;
        std::uint8_t* left =
            rgb + static_cast<std::size_t>(3 * (kSetGap + column * (kLevelSide * font.width + kSetGap)));
        if (in_band < font.height) {
            draw_label_row(level, in_band, left);
        } else {
            draw_level_row(level, in_band - font.height, left);
        }
    }
}

Image render(const Picture& picture) {
    Image image(picture.width(), picture.height());
    for (int y = 0; y < image.height; ++y)
        picture.draw_row(y, &image.rgb[static_cast<std::size_t>(y) * image.width * 3]);
    return image;
}

Image render_level(const LevelStore& store, const CodeTables& codes, const Fonts& fonts, int level) {
    return render(Picture(store, codes, fonts, level));
}

Image render_set(const LevelStore& store, const CodeTables& codes, const Fonts& fonts) {
    return render(Picture(store, codes, fonts, Picture::kWholeSet));
}

void scale_row(const std::uint8_t* rgb, int width, int scale, std::uint8_t* out) {
    for (int x = 0; x < width; ++x, rgb += 3) {
        for (int k = 0; k < scale; ++k, out += 3) std::memcpy(out, rgb, 3);
    }
}

Image scaled(const Image& image, int scale) {
    if (scale == 1) return image;
    Image out(image.width * scale, image.height * scale);
    for (int y = 0; y < out.height; ++y) {
        scale_row(&image.rgb[static_cast<std::size_t>(y / scale) * image.width * 3], image.width, scale,
                  &out.rgb[static_cast<std::size_t>(y) * out.width * 3]);
    }
    return out;
}

}  // namespace vellori
