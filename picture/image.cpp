// Drawing levels cell by cell from the font's bitmaps, laying out the set, and the PNG form.
#include "picture/image.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "screen/presenter/presenter.h"

namespace vellori {

namespace {

constexpr int kSetColumns = 5;
constexpr int kSetRows = 2;
constexpr int kGap = 16;  // pixels between the levels and around them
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

void fill(Image& image, int x0, int y0, int w, int h, Rgb colour) {
    for (int y = y0; y < y0 + h; ++y) {
        std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x0) * 3];
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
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

// Draws a level's cells with their top left at (px, py).
void draw_level(Image& image, const LevelStore& store, const CodeTables& codes, const Fonts& fonts,
                const GlyphTable& glyphs, int level, int px, int py) {
    const PsfFont& font = fonts.front();
    for (int y = 0; y < kLevelSide; ++y) {
        for (int x = 0; x < kLevelSide; ++x) {
            const std::size_t i = static_cast<std::size_t>(cell_index(level, x, y));
            const std::uint8_t obj = store.obj_plane[i];
            const CodeEntry& shown = obj != 0 ? codes.obj_codes[obj] : codes.map_codes[store.map_plane[i]];
            draw_glyph(image, fonts, glyphs, shown.glyph, px + x * font.width, py + y * font.height,
                       kCgaRgb[shown.attr & 0x0F], kCgaRgb[shown.attr >> 4]);
        }
    }
}

// "3 The Long Gallery": the level's number and its title's bytes, as the panel shows them.
void draw_label(Image& image, const LevelStore& store, const Fonts& fonts, const GlyphTable& glyphs, int level, int px,
                int py) {
    const PsfFont& font = fonts.front();
    std::uint8_t text[24] = {};
    int length = 0;
    if (level + 1 >= 10) text[length++] = static_cast<std::uint8_t>('0' + (level + 1) / 10);
    text[length++] = static_cast<std::uint8_t>('0' + (level + 1) % 10);
    text[length++] = ' ';
    for (std::uint8_t c : store.level_headers[level].title) {
        if (c == 0) break;
        text[length++] = c;
    }
    for (int i = 0; i < length; ++i) draw_glyph(image, fonts, glyphs, text[i], px + i * font.width, py, kLabel, kBlack);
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
    const GlyphRef ref = glyphs[byte];
    const PsfFont& cell = fonts.front();
    for (int y = 0; y < cell.height; ++y) {
        std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(py + y) * image.width + px) * 3];
        for (int x = 0; x < cell.width; ++x, p += 3) {
            const Rgb c = ref.font >= 0 && fonts[static_cast<std::size_t>(ref.font)].pixel(ref.glyph, x, y) ? fg : bg;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
}

Image render_level(const LevelStore& store, const CodeTables& codes, const Fonts& fonts, int level) {
    Image image(kLevelSide * fonts.front().width, kLevelSide * fonts.front().height);
    draw_level(image, store, codes, fonts, cp437_glyphs(fonts), level, 0, 0);
    return image;
}

int whole_set_picture_width(const PsfFont& font) { return kGap + kSetColumns * (kLevelSide * font.width + kGap); }
int whole_set_picture_height(const PsfFont& font) {
    return kGap + kSetRows * (font.height + kLevelSide * font.height + kGap);
}

Image render_set(const LevelStore& store, const CodeTables& codes, const Fonts& fonts) {
    const PsfFont& font = fonts.front();
    Image image(whole_set_picture_width(font), whole_set_picture_height(font));
    fill(image, 0, 0, image.width, image.height, kBlack);
    const GlyphTable glyphs = cp437_glyphs(fonts);
    for (int level = 0; level < kLevels; ++level) {
        const int px = kGap + level % kSetColumns * (kLevelSide * font.width + kGap);
        const int py = kGap + level / kSetColumns * (font.height + kLevelSide * font.height + kGap);
        draw_label(image, store, fonts, glyphs, level, px, py);
        draw_level(image, store, codes, fonts, glyphs, level, px, py + font.height);
    }
    return image;
}

Image scaled(const Image& image, int scale) {
    if (scale == 1) return image;
    Image out(image.width * scale, image.height * scale);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* src = &image.rgb[static_cast<std::size_t>(y / scale) * image.width * 3];
        std::uint8_t* dst = &out.rgb[static_cast<std::size_t>(y) * out.width * 3];
        for (int x = 0; x < out.width; ++x) std::memcpy(dst + 3 * x, src + 3 * (x / scale), 3);
    }
    return out;
}

bool encode_png(const Image& image, std::vector<std::uint8_t>& png, std::string& error) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32>(image.width);
    header.height = static_cast<png_uint_32>(image.height);
    header.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call only measures; the second writes into the room it asked for.
    if (png_image_write_to_memory(&header, nullptr, &size, 0, image.rgb.data(), 0, nullptr) == 0) {
        error = header.message;
        png_image_free(&header);
        return false;
    }
    png.resize(size);
    if (png_image_write_to_memory(&header, png.data(), &size, 0, image.rgb.data(), 0, nullptr) == 0) {
        error = header.message;
        png_image_free(&header);
        return false;
    }
    png.resize(size);
    return true;
}

}  // namespace vellori
