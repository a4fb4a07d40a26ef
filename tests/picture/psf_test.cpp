// The PSF reader: both versions, their Unicode tables, and fonts it must refuse.
#include "picture/psf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "picture/fontfile.h"
#include "tests/mapset/support.h"
#include "tests/picture/font_fixture.h"

namespace vellori {
namespace {

using test::PrintTo;

// A PSF 1 font: 256 glyphs of 8x14, glyph g's row y being g ^ y; a table giving glyph 0x41 'A'
// and U+0391, a sequence for glyph 0x42 (left out), and U+2500 for glyph 0xC4.
std::vector<std::uint8_t> psf1_font(bool table) {
    // The four header bytes are the two of the magic, the mode (0x02 adds the table) and the glyph
    // height. With 256 * 14 bytes of glyphs the font without a table is 3588 bytes.
    std::vector<std::uint8_t> out = {0x36, 0x04, static_cast<std::uint8_t>(table ? 0x02 : 0x00), 14};
    for (int g = 0; g < 256; ++g) {
        for (int y = 0; y < 14; ++y) out.push_back(static_cast<std::uint8_t>(g ^ y));
    }
    if (!table) return out;
    // Every glyph needs its 0xFFFF, even one that draws no character, because entries are matched
    // to glyphs only by their order.
    for (int g = 0; g < 256; ++g) {
        auto put16 = [&out](std::uint16_t v) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        if (g == 0x41) {
            put16(0x41);
            put16(0x391);
        }
        if (g == 0x42) {
            // 0xFFFE opens a sequence: 'B' with the combining accent U+0301. The glyph draws the
            // pair, not 'B' alone, so looking up 'B' must find nothing.
            put16(0xFFFE);
            put16(0x42);
            put16(0x301);
        }
        if (g == 0xC4) put16(0x2500);
        put16(0xFFFF);
    }
    return out;
}

TEST(Psf, ReadsVersionOneWithItsTable) {
    PsfFont font;
    std::string error;
    ASSERT_TRUE(parse_psf(psf1_font(true), font, error)) << error;
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.height, 14);
    EXPECT_EQ(font.glyph_count, 256);
    EXPECT_EQ(font.glyph_for(U'A'), 0x41);
    EXPECT_EQ(font.glyph_for(U'\u0391'), 0x41);
    EXPECT_EQ(font.glyph_for(U'\u2500'), 0xC4);
    EXPECT_EQ(font.glyph_for(U'B'), -1);  // only in a sequence
    // Glyph 0x81, row 1 is 0x80: the leftmost pixel alone.
    EXPECT_TRUE(font.pixel(0x81, 0, 1));
    EXPECT_FALSE(font.pixel(0x81, 7, 1));
    EXPECT_TRUE(font.pixel(0x81, 7, 0));

    // The font still holds the first parse's table, so an empty one here also shows that parse_psf
    // does not keep old entries.
    ASSERT_TRUE(parse_psf(psf1_font(false), font, error)) << error;
    EXPECT_TRUE(font.unicode.empty());
}

TEST(Psf, ReadsVersionTwoFirstGlyphWinsAndSequencesLeftOut) {
    // The last three bytes are the first entry's 0xFF, then 'a' and its 0xFF. They are cut off so
    // that the sequence can go inside the first entry, and are then written again after it.
    std::vector<std::uint8_t> bytes = test::psf2_font({{test::rows_of(0x81), "a\u2592"}, {test::rows_of(0x18), "a"}});
    // A sequence after 0xFE in the first glyph's entry: 'b' and a combining accent.
    std::vector<std::uint8_t> with_sequence(bytes.begin(), bytes.end() - 3);
    for (int b : {0xFE, int{'b'}, 0xCC, 0x81, 0xFF, int{'a'}, 0xFF})
        with_sequence.push_back(static_cast<std::uint8_t>(b));
    PsfFont font;
    std::string error;
    ASSERT_TRUE(parse_psf(with_sequence, font, error)) << error;
    EXPECT_EQ(font.glyph_count, 2);
    // Both glyphs list 'a', and the lower index is kept.
    EXPECT_EQ(font.glyph_for(U'a'), 0);
    EXPECT_EQ(font.glyph_for(U'\u2592'), 0);
    EXPECT_EQ(font.glyph_for(U'b'), -1);
    // Row byte 0x18 is 00011000 in binary, so pixels 3 and 4 are set and pixel 2 is not.
    EXPECT_TRUE(font.pixel(1, 3, 5));
    EXPECT_FALSE(font.pixel(1, 2, 5));
}

// A font that parse_psf must refuse, with the whole message it must give; the name becomes the
// test's name.
struct BadFont {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;
};

class PsfRefused : public ::testing::TestWithParam<BadFont> {};

TEST_P(PsfRefused, WithAReason) {
    PsfFont font;
    std::string error;
    EXPECT_FALSE(parse_psf(GetParam().bytes, font, error));
    EXPECT_EQ(error, GetParam().error);
}

// Takes its bytes by value, so the shared kPsf2 stays as it was for the other cases; the position
// must lie inside them.
std::vector<std::uint8_t> changed(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// 50 bytes: a 32-byte header, 16 of glyph and two of table. The header's numbers are four bytes
// each, low byte first: header size at 8, glyph count at 16, bytes a glyph at 20, height at 24 and
// width at 28.
const std::vector<std::uint8_t> kPsf2 = test::psf2_font({{test::rows_of(1), "x"}});

// Each case breaks one rule. Psf2Wide also sets the glyph bytes to 80, which is right for 16 rows
// of 5 bytes, so only the width of 40 is at fault. Psf2HugeHeight sets the top byte of the height:
// 0x40000000 + 16 = 1073741840. Cutting at 40 leaves 8 of the glyph's 16 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PsfRefused,
    ::testing::Values(
        BadFont{"NotAFont", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
        BadFont{"Psf1Header", {0x36, 0x04, 0}, "the file ends inside its header"},
        BadFont{"Psf1Glyphs", cut(psf1_font(false), 1000), "the file ends inside its glyphs"},
        BadFont{"Psf1NoRows", changed(psf1_font(false), 3, 0), "glyphs of 8x0 pixels (at most 32x64 are drawn)"},
        BadFont{"Psf2Header", cut(kPsf2, 31), "the file ends inside its header"},
        BadFont{"Psf2Glyphs", cut(kPsf2, 40), "the file ends inside its glyphs"},
        BadFont{"Psf2NoGlyphs", changed(kPsf2, 16, 0), "a header that gives no sensible glyph count or header size"},
        BadFont{"Psf2HeaderSize", changed(kPsf2, 8, 8), "a header that gives no sensible glyph count or header size"},
        BadFont{"Psf2GlyphBytes", changed(kPsf2, 20, 15),
                "glyphs of 8x16 pixels in 15 bytes (at most 32x64 are drawn)"},
        BadFont{"Psf2Wide", changed(changed(kPsf2, 28, 40), 20, 80),
                "glyphs of 40x16 pixels in 80 bytes (at most 32x64 are drawn)"},
        BadFont{"Psf2HugeHeight", changed(kPsf2, 27, 0x40),
                "glyphs of 8x1073741840 pixels in 16 bytes (at most 32x64 are drawn)"}),
    test::CaseName{});

class FontFile : public test::InTempDir {};

TEST_F(FontFile, ReadsCompressedAndPlainAlike) {
    const std::vector<std::uint8_t> bytes = test::picture_font();
    ASSERT_TRUE(test::write_gz("font.psf.gz", bytes));
    test::write_file("font.psf", bytes);
    for (const char* path : {"font.psf.gz", "font.psf"}) {
        PsfFont font;
        std::string error;
        ASSERT_TRUE(read_font_file(path, font, error)) << path << ": " << error;
        EXPECT_EQ(font.glyph_count, 4) << path;
        EXPECT_EQ(font.glyph_for(U'A'), 2) << path;
    }
    PsfFont font;
    std::string error;
    EXPECT_FALSE(read_font_file("missing.psf", font, error));
    // Only the start of the message is compared, so whatever follows the path may vary.
    EXPECT_EQ(error.rfind("cannot open the font 'missing.psf'", 0), 0u) << error;
    test::write_file("text.psf", {'n', 'o', 'p', 'e'});
    EXPECT_FALSE(read_font_file("text.psf", font, error));
    // The reason after the colon is the one parse_psf gives, here with the path put before it.
    EXPECT_EQ(error, "the font 'text.psf' cannot be used: not a PSF font");
}

TEST_F(FontFile, FontsAreTakenInOrderAndAMissingOneNamesThePackage) {
    test::write_file("a.psf", test::psf2_font({{test::rows_of(1), "a"}}));
    ASSERT_TRUE(test::write_gz("b.psf.gz", test::picture_font()));
    // The absent first name is skipped without failing the call. The other two have 4 glyphs and
    // 1, so the count of the first font shows that the order of the names is kept, not sorted.
    const char* const candidates[] = {"none.psf.gz", "b.psf.gz", "a.psf"};
    std::vector<PsfFont> fonts;
    std::string paths;
    std::string error;
    ASSERT_TRUE(read_fonts_of(candidates, fonts, paths, error)) << error;
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].glyph_count, 4);
    EXPECT_EQ(paths, "b.psf.gz, a.psf");

    // With no candidate left the call fails, and the message lists the paths tried. fonts and
    // paths still hold the earlier results going in, and are not checked afterwards.
    const char* const missing[] = {"/nowhere/Uni2-VGA16.psf.gz"};
    EXPECT_FALSE(read_fonts_of(missing, fonts, paths, error));
    EXPECT_EQ(error,
              "no console font found (looked for /nowhere/Uni2-VGA16.psf.gz); install the Debian package "
              "console-setup-linux (apt-get install console-setup-linux)");
}

}  // namespace
}  // namespace vellori
