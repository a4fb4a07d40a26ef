// The presenter's settings for a terminal: ASCII glyphs for a locale that is not UTF-8 (checked
// against the code page 437 table), and reverse video for coloured backgrounds without colour.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "page_ops.h"
#include "screen/presenter/presenter.h"
#include "vterm_screen.h"

namespace vellori {
namespace {

using test::VtermScreen;

// The code point a glyph's UTF-8 bytes (one to three of them) stand for.
char32_t code_point(std::string_view utf8) {
    const auto byte = [&utf8](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
    if (utf8.size() == 1) return byte(0);
    if (utf8.size() == 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

// Every byte has one printable ASCII character; ASCII stays itself, only the blanks are blank,
// and lines and blocks take the forms that draw them.
TEST(Cp437Ascii, EveryByteHasAnAsciiForm) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const std::string_view ascii = cp437_ascii(byte);
        const char32_t original = code_point(cp437_utf8(byte));
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        ASSERT_EQ(ascii.size(), 1u);
        EXPECT_TRUE(ascii[0] >= 0x20 && ascii[0] < 0x7F);
        EXPECT_EQ(ascii == " ", original == U' ');
        if (original < 0x80) {
            EXPECT_EQ(static_cast<char32_t>(ascii[0]), original);
        }
        if (original >= 0x2500 && original < 0x2580) {  // box drawing
            EXPECT_NE(std::string_view("|-=+").find(ascii[0]), std::string_view::npos) << ascii;
        }
        if (original >= 0x2580 && original < 0x25A0) {  // blocks and shades
            EXPECT_NE(std::string_view(":%#_[]\"").find(ascii[0]), std::string_view::npos) << ascii;
        }
    }
}

TEST(Cp437Ascii, KnownForms) {
    const struct {
        std::uint8_t byte;
        char ascii;
    } cases[] = {
        {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '='}, {0xC9, '+'}, {0xC5, '+'}, {0xDB, '#'},
        {0xB0, ':'}, {0xB1, '%'}, {0xB2, '#'}, {0xFA, '.'}, {0x18, '^'}, {0x1A, '>'}, {0x82, 'e'},
        {0x8E, 'A'}, {0xE1, 'B'}, {0xF8, 'o'}, {0xFD, '2'}, {0xFE, '#'}, {0x00, ' '}, {0xFF, ' '},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437_ascii(c.byte), std::string(1, c.ascii)) << int(c.byte);
}

// A page holding every byte, in colours: the ASCII presenter sends nothing but ASCII, and a
// terminal shows each cell's ASCII form in the cell's colours.
TEST(PresenterSettings, AsciiGlyphsShowEveryByteInAscii) {
    TextPage page;
    page.blink = false;
    for (int b = 0; b < 256; ++b)
        test::put_cell(page, b % 64, b / 64, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(0x1C + b % 3));
    Presenter presenter(PresenterSettings{.colours = ColourMode::Basic16, .glyphs = GlyphForm::Ascii});
    std::string out;
    presenter.render(page, out);
    for (char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "a byte beyond ASCII";
    VtermScreen vt(25, 80);
    vt.feed(out);
    for (int b = 0; b < 256; ++b) {
        const VTermScreenCell cell = vt.cell(b / 64, b % 64);
        const char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        EXPECT_EQ(shown, static_cast<char32_t>(cp437_ascii(static_cast<std::uint8_t>(b))[0])) << "byte " << b;
        EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 4) << "byte " << b;  // blue
    }
}

// Without colour, a field of white on blue (the panel's values) shows in reverse video as a bar,
// blanks included, and text on black does not; the older rule reverses only dark on light.
TEST(PresenterSettings, ReverseVideoForColouredBackgroundsWithoutColour) {
    const struct {
        std::uint8_t attr;
        bool coloured_rule;
        bool lighter_rule;
    } cases[] = {
        {0x1F, true, false},   // white on blue
        {0x4E, true, false},   // yellow on red
        {0x70, true, true},    // black on grey
        {0x0F, false, false},  // white on black
        {0x08, false, false},  // dark grey on black
    };
    for (bool coloured : {true, false}) {
        TextPage page;
        page.blink = false;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            test::put_text(page, 0, static_cast<int>(i), "Ab  ", cases[i].attr);
        }
        Presenter presenter(PresenterSettings{.colours = ColourMode::None, .reverse_coloured_backgrounds = coloured});
        std::string out;
        presenter.render(page, out);
        VtermScreen vt(25, 80);
        vt.feed(out);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const bool want = coloured ? cases[i].coloured_rule : cases[i].lighter_rule;
            for (int col = 0; col < 4; ++col) {
                const VTermScreenCell cell = vt.cell(static_cast<int>(i), col);
                EXPECT_EQ(static_cast<bool>(cell.attrs.reverse), want)
                    << "attr " << int(cases[i].attr) << " col " << col
                    << (coloured ? " coloured rule" : " lighter rule");
                EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
            }
        }
    }
}

// A chosen line (black on grey) inside a box of white on blue, as the code picker draws it: both
// show in reverse video without colour, so the chosen one is underlined as well, blanks included.
TEST(PresenterSettings, AChosenLineStandsOutOfAReversedBoxWithoutColour) {
    TextPage page;
    page.blink = false;
    test::put_text(page, 0, 0, " 13 Start  ", 0x1F);
    test::put_text(page, 0, 1, " 14 Chosen ", 0x70);
    test::put_text(page, 0, 2, " 15 Other  ", 0x1F);
    for (bool background_erase : {false, true}) {
        Presenter presenter(PresenterSettings{
            .colours = ColourMode::None, .background_erase = background_erase, .reverse_coloured_backgrounds = true});
        std::string out;
        presenter.render(page, out);
        VtermScreen vt(25, 80);
        vt.feed(out);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 11; ++col) {
                const VTermScreenCell cell = vt.cell(row, col);
                EXPECT_TRUE(cell.attrs.reverse) << "row " << row << " col " << col;
                EXPECT_EQ(cell.attrs.underline != 0, row == 1) << "row " << row << " col " << col;
            }
        }
        EXPECT_EQ(vt.cell(1, 11).attrs.underline, 0u) << "the line ends where its colour does";
    }
}

// Whether out holds an erase: CSI K (to the end of the row) or CSI n X (n cells).
bool erases(const std::string& out) {
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
        if (end < out.size() && (out[end] == 'X' || (out[end] == 'K' && end == at + 2))) return true;
    }
    return false;
}

// Runs of blanks on a colour, as the panel and the cleared map view have: erased on a terminal
// that erases with the background colour, written out on one that does not (it would leave the
// default background).
TEST(PresenterSettings, BlanksOnAColourAreErasedOnlyWithBackgroundErase) {
    TextPage page;
    page.blink = false;
    test::fill_rect(page, 0, 0, 79, 24, 0x07);
    test::fill_rect(page, 65, 0, 79, 24, 0x1F);  // to the row's end
    test::fill_rect(page, 10, 3, 40, 5, 0x40);   // within rows
    test::put_text(page, 20, 4, "text on red", 0x4E);
    test::fill_rect(page, 0, 10, 5, 10, 0x20);  // too short to pay
    for (bool bce : {true, false}) {
        Presenter presenter(PresenterSettings{.colours = ColourMode::Basic16, .background_erase = bce});
        std::string out;
        presenter.render(page, out);
        EXPECT_EQ(erases(out), bce) << (bce ? "bce" : "no bce");
        VtermScreen vt(25, 80);
        vt.feed(out);
        EXPECT_EQ(vt.difference_from(page, ColourMode::Basic16), "") << (bce ? "bce" : "no bce");
    }
}

// Random pages of blanks, text and colours, rendered one after the other as the editor does:
// with erasing the terminal always shows exactly the page.
TEST(PresenterSettings, BackgroundEraseShowsEveryPageExactly) {
    std::mt19937 rng(12);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (ColourMode mode : {ColourMode::Basic16, ColourMode::TrueColour}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Presenter presenter(PresenterSettings{.colours = mode, .background_erase = true});
        VtermScreen vt(25, 80);
        TextPage page;
        for (int frame = 0; frame < 300; ++frame) {
            const int left = pick(80);
            const int top = pick(25);
            const auto attr = static_cast<std::uint8_t>(rng());
            if (pick(3) == 0) {
                test::put_text(page, left, top, "wall", attr);
            } else {
                test::fill_rect(page, left, top, left + pick(80 - left), top + pick(25 - top), attr);
            }
            if (pick(10) == 0) page.blink = !page.blink;
            page.cursor_col = static_cast<std::uint8_t>(pick(80));
            page.cursor_row = static_cast<std::uint8_t>(pick(25));
            std::string out;
            presenter.render(page, out);
            vt.feed(out);
            ASSERT_EQ(vt.difference_from(page, mode), "") << "frame " << frame;
        }
    }
}

}  // namespace
}  // namespace vellori
