// Pictures: which glyph draws each byte, a level drawn in its colours, the set's layout, and the
// PNG form read back with libpng.
#include "picture/image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <memory>

#include "picture/png.h"
#include "tests/picture/font_fixture.h"

namespace vellori {
namespace {

PsfFont parsed(const std::vector<std::uint8_t>& bytes) {
    PsfFont font;
    std::string error;
    EXPECT_TRUE(parse_psf(bytes, font, error)) << error;
    return font;
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(Glyphs, AskedOfEachFontInTurnThenAStandInThenQuestionMark) {
    Fonts fonts;
    fonts.push_back(parsed(test::psf2_font({{test::rows_of(1), "?"}, {test::rows_of(2), "A"}})));
    fonts.push_back(parsed(test::psf2_font({{test::rows_of(3), "A\u2588"}, {test::rows_of(4), "\u25B6"}})));
    const GlyphTable table = cp437_glyphs(fonts);
    EXPECT_EQ(table['A'].font, 0);  // the first font that has it
    EXPECT_EQ(table['A'].glyph, 1);
    EXPECT_EQ(table[0xDB].font, 1);  // the full block only the second has
    EXPECT_EQ(table[0xDB].glyph, 0);
    EXPECT_EQ(table[0x10].font, 1);  // the right pointer, drawn as a triangle
    EXPECT_EQ(table[0x10].glyph, 1);
    EXPECT_EQ(table['B'].font, 0);  // no font has it: '?'
    EXPECT_EQ(table['B'].glyph, 0);

    const Fonts without_question{parsed(test::psf2_font({{test::rows_of(2), "A"}}))};
    EXPECT_EQ(cp437_glyphs(without_question)['B'].font, -1);
}

// Level 3: a full block in yellow on blue at (0, 0), a left half block in light green on red at
// (1, 0), 'Z' (no glyph: '?') at (2, 0), an object 'A' (the half block's glyph) in light red over
// the half block at (3, 0); every other cell map code 0, a blank in grey on bright white.
struct PictureFixture {
    std::unique_ptr<LevelStore> store = std::make_unique<LevelStore>();
    CodeTables codes;
    Fonts fonts{parsed(test::picture_font())};

    PictureFixture() {
        auto set = [](CodeEntry& e, std::uint8_t glyph, std::uint8_t attr) {
            e.glyph = glyph;
            e.attr = attr;
        };
        set(codes.map_codes[0], ' ', 0xF7);
        set(codes.map_codes[1], 0xDB, 0x1E);
        set(codes.map_codes[2], 0xDD, 0x4A);
        set(codes.map_codes[3], 'Z', 0x07);
        set(codes.obj_codes[5], 'A', 0x0C);
        const int level = 2;
        store->map_plane[cell_index(level, 0, 0)] = 1;
        store->map_plane[cell_index(level, 1, 0)] = 2;
        store->map_plane[cell_index(level, 2, 0)] = 3;
        store->map_plane[cell_index(level, 3, 0)] = 2;
        store->obj_plane[cell_index(level, 3, 0)] = 5;
        store->level_headers[level].title = {'H', 'i'};
    }
};

// Checks the four cells of the fixture with their top left corner at (px, py).
void expect_fixture_cells(const Image& image, int px, int py) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const auto at = [&](int cell) { return image.at(px + cell * 8 + x, py + y); };
            EXPECT_TRUE(same(at(0), kCgaRgb[0xE])) << x << "," << y;
            EXPECT_TRUE(same(at(1), x < 4 ? kCgaRgb[0xA] : kCgaRgb[0x4])) << x << "," << y;
            EXPECT_TRUE(same(at(2), y == 0 ? kCgaRgb[0x7] : kCgaRgb[0x0])) << x << "," << y;
            EXPECT_TRUE(same(at(3), x < 4 ? kCgaRgb[0xC] : kCgaRgb[0x0])) << x << "," << y;
            EXPECT_TRUE(same(at(4), kCgaRgb[0xF])) << x << "," << y;  // bright background of bit 7
        }
    }
}

TEST(Picture, LevelCellsInTheirGlyphsAndColours) {
    PictureFixture f;
    const Image image = render_level(*f.store, f.codes, f.fonts, 2);
    ASSERT_EQ(image.width, 512);
    ASSERT_EQ(image.height, 1024);
    expect_fixture_cells(image, 0, 0);
    EXPECT_TRUE(same(image.at(511, 1023), kCgaRgb[0xF]));
}

TEST(Picture, SetLaysOutTenLevelsUnderTheirLabels) {
    PictureFixture f;
    const Image image = render_set(*f.store, f.codes, f.fonts);
    ASSERT_EQ(image.width, 16 + 5 * (512 + 16));
    ASSERT_EQ(image.height, 16 + 2 * (16 + 1024 + 16));
    // Level 3 is the third of the first row; its label "3 Hi" stands on the line above it.
    const int left = 16 + 2 * (512 + 16);
    expect_fixture_cells(image, left, 32);
    EXPECT_TRUE(same(image.at(left, 16), kCgaRgb[0xF]));  // '3' has no glyph: '?', top row
    EXPECT_TRUE(same(image.at(left, 17), kCgaRgb[0x0]));
    EXPECT_TRUE(same(image.at(left + 8, 16), kCgaRgb[0x0]));  // the blank
    EXPECT_TRUE(same(image.at(left - 1, 40), kCgaRgb[0x0]));  // the gap between levels
    // Level 6 opens the second row.
    EXPECT_TRUE(same(image.at(16, 16 + 1056 + 16), kCgaRgb[0xF]));
}

TEST(Picture, PngReadsBackWithLibpng) {
    PictureFixture f;
    const Image image = scaled(render_level(*f.store, f.codes, f.fonts, 2), 2);
    std::vector<std::uint8_t> png;
    std::string error;
    ASSERT_TRUE(encode_png(image, png, error)) << error;

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&read, png.data(), png.size()), 0) << read.message;
    read.format = PNG_FORMAT_RGB;
    Image back(static_cast<int>(read.width), static_cast<int>(read.height));
    ASSERT_NE(png_image_finish_read(&read, nullptr, back.rgb.data(), 0, nullptr), 0) << read.message;
    EXPECT_EQ(back.width, 1024);
    EXPECT_EQ(back.height, 2048);
    EXPECT_EQ(back.rgb, image.rgb);
    // Scaled by two: the half block's edge falls between pixels 7 and 8 of the second cell.
    EXPECT_TRUE(same(back.at(16 + 7, 5), kCgaRgb[0xA]));
    EXPECT_TRUE(same(back.at(16 + 8, 5), kCgaRgb[0x4]));
}

// Keeps the bytes it is given; with room, refuses the write that would go beyond it.
class KeptBytes final : public PngSink {
public:
    explicit KeptBytes(std::size_t room = SIZE_MAX) : room_(room) {}
    bool write(const std::uint8_t* data, std::size_t count) override {
        ++writes;
        if (count > room_ - bytes.size()) return false;
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
    std::vector<std::uint8_t> bytes;
    int writes = 0;

private:
    std::size_t room_;
};

// The picture's pixels as libpng reads them back.
Image decoded(const std::vector<std::uint8_t>& png) {
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    EXPECT_NE(png_image_begin_read_from_memory(&read, png.data(), png.size()), 0) << read.message;
    read.format = PNG_FORMAT_RGB;
    Image back(static_cast<int>(read.width), static_cast<int>(read.height));
    EXPECT_NE(png_image_finish_read(&read, nullptr, back.rgb.data(), 0, nullptr), 0) << read.message;
    return back;
}

// Row by row, enlarged as it goes, the picture reads back as the whole image enlarged in
// memory, and is the PNG encode_png makes of that image: the rows written again, the black rows
// between the levels among them.
TEST(Png, RowByRowIsTheWholeImagesPng) {
    PictureFixture f;
    const Fonts small{parsed(test::psf2_font({{test::rows_of(0x00), " "}, {test::rows_of(0xC0), "\u2588?"}}, 3, 2))};
    const struct {
        const Fonts& fonts;
        int level;
        int scale;
    } cases[] = {{f.fonts, 2, 1}, {f.fonts, 2, 2}, {small, Picture::kWholeSet, 1}, {small, Picture::kWholeSet, 3}};
    for (const auto& c : cases) {
        const Picture picture(*f.store, f.codes, c.fonts, c.level);
        KeptBytes rows;
        std::string error;
        ASSERT_TRUE(write_png(picture, c.scale, rows, error)) << error;
        const Image whole = scaled(render(picture), c.scale);
        const Image back = decoded(rows.bytes);
        EXPECT_EQ(back.width, whole.width);
        EXPECT_EQ(back.height, whole.height);
        EXPECT_TRUE(back.rgb == whole.rgb) << c.level << " x" << c.scale;
        std::vector<std::uint8_t> encoded;
        ASSERT_TRUE(encode_png(whole, encoded, error)) << error;
        EXPECT_TRUE(encoded == rows.bytes) << c.level << " x" << c.scale;
    }
}

TEST(Png, ASinkThatFailsEndsThePicture) {
    // Cells of every colour, in no order, so that the picture takes several blocks.
    PictureFixture f;
    std::uint32_t seed = 1;
    for (std::uint8_t& code : f.store->map_plane) {
        seed = seed * 1103515245u + 12345u;
        code = static_cast<std::uint8_t>(seed >> 24);
    }
    for (int c = 0; c < kCodes; ++c) {
        f.codes.map_codes[c] = {
            1, static_cast<std::uint8_t>(c % 2 == 0 ? ' ' : 0xDB), static_cast<std::uint8_t>(c), {}};
    }
    const Fonts small{parsed(test::psf2_font({{test::rows_of(0x00), " "}, {test::rows_of(0x80), "\u2588"}}, 2, 2))};
    const Picture picture(*f.store, f.codes, small, Picture::kWholeSet);
    KeptBytes all;
    std::string error;
    ASSERT_TRUE(write_png(picture, 1, all, error)) << error;
    ASSERT_GE(all.writes, 2);  // in large blocks, more than one
    for (const std::size_t room : {std::size_t{0}, all.bytes.size() / 2, all.bytes.size() - 1}) {
        KeptBytes short_of_room(room);
        error.clear();
        EXPECT_FALSE(write_png(picture, 1, short_of_room, error)) << room;
        EXPECT_EQ(error, "the bytes cannot be written") << room;
        EXPECT_EQ(short_of_room.writes, static_cast<int>(short_of_room.bytes.size() / (64 * 1024)) + 1) << room;
    }
}

}  // namespace
}  // namespace vellori
