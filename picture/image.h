// Pictures of levels: an RGB image, the glyphs of code page 437 drawn from a console font, and
// a level or the whole set laid out in CGA colours.
#pragma once

#include <array>
#include <cstdint>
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

// The most a picture may enlarge its pixels.
constexpr int kMaxPictureScale = 8;

// The whole set's layout: five levels a row in two rows, kSetGap pixels between them and around.
constexpr int kSetColumns = 5;
constexpr int kSetRows = 2;
constexpr int kSetGap = 16;
constexpr int set_picture_width(int glyph_width) {
    return kSetGap + kSetColumns * (kLevelSide * glyph_width + kSetGap);
}
// Each level under its label, one glyph high.
constexpr int set_picture_height(int glyph_height) {
    return kSetGap + kSetRows * (glyph_height + kLevelSide * glyph_height + kSetGap);
}

// What a picture shows, drawn one pixel row at a time, so that making it holds no more than a
// row: a level as the map view shows it (the object over the map code, the CGA colours of the
// attribute, bright backgrounds for bit 7), 64 x 64 cells of the font's size; or all ten levels,
// five a row in two rows, each under a line with its number and title, on black.
class Picture {
public:
    // level 0..9, or kWholeSet for all ten.
    static constexpr int kWholeSet = -1;
    Picture(const LevelStore& store, const CodeTables& codes, const Fonts& fonts, int level);

    int width() const { return width_; }
    int height() const { return height_; }
    // Draws pixel row y (0 at the top) into rgb, width() pixels of three bytes.
    void draw_row(int y, std::uint8_t* rgb) const;

private:
    void draw_level_row(int level, int y, std::uint8_t* rgb) const;
    void draw_label_row(int level, int y, std::uint8_t* rgb) const;

    const LevelStore& store_;
    const CodeTables& codes_;
    const Fonts& fonts_;
    GlyphTable glyphs_;
    int level_;
    int width_;
    int height_;
};

// The whole picture in memory, row after row.
Image render(const Picture& picture);
Image render_level(const LevelStore& store, const CodeTables& codes, const Fonts& fonts, int level);
Image render_set(const LevelStore& store, const CodeTables& codes, const Fonts& fonts);

// The pixel row rgb (width pixels) with every pixel drawn scale times, into out.
void scale_row(const std::uint8_t* rgb, int width, int scale, std::uint8_t* out);

// The image with every pixel drawn as a square of scale x scale pixels.
Image scaled(const Image& image, int scale);

}  // namespace vellori
