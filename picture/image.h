// Pictures of levels: an RGB image, the glyphs of code page 437 drawn from a console font, and
// a level or the whole set laid out in CGA colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "mapset/levelstore.h"
#include "picture/psf.h"
#include "screen/presenter/colours.h"

namespace vellori {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top first, three bytes a pixel

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3) {}
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// The most pixels a picture may have (about 200 MB of RGB), so that a large --scale is refused
// rather than exhausting memory.
constexpr long long kMaxPicturePixels = 64LL << 20;

// The fonts a picture is drawn with, asked in order for each character; the first gives the
// size of a cell, and all have that size.
using Fonts = std::vector<PsfFont>;

// Which font's glyph draws a byte: font -1 where no font has the character nor '?' (a blank).
struct GlyphRef {
    int font = -1;
    int glyph = 0;
};

// For every byte of code page 437 the glyph that draws it, through the same table of characters
// the terminal output uses, then a close stand-in, then '?'.
using GlyphTable = std::array<GlyphRef, 256>;
GlyphTable cp437_glyphs(const Fonts& fonts);

// Draws the glyph for byte (code page 437) with its top left at (px, py) in fg on bg.
void draw_glyph(Image& image, const Fonts& fonts, const GlyphTable& glyphs, std::uint8_t byte, int px, int py, Rgb fg,
                Rgb bg);

// A level as the map view shows it (the object over the map code, the CGA colours of the
// attribute, bright backgrounds for bit 7): 64 x 64 cells of the font's size.
Image render_level(const LevelStore& store, const CodeTables& codes, const Fonts& fonts, int level);

// The picture of all ten levels: five a row in two rows, each under a line with its number and
// title, on black.
Image render_set(const LevelStore& store, const CodeTables& codes, const Fonts& fonts);

// The sizes render_set gives, for checks before drawing.
int whole_set_picture_width(const PsfFont& font);
int whole_set_picture_height(const PsfFont& font);

// The image with every pixel drawn as a square of scale x scale pixels.
Image scaled(const Image& image, int scale);

// The image as PNG bytes; false with error set when libpng refuses.
bool encode_png(const Image& image, std::vector<std::uint8_t>& png, std::string& error);

}  // namespace vellori
