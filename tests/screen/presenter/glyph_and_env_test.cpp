// The code page 437 glyph table and the choice of colour mode from the environment.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screen/presenter/presenter.h"

namespace vellori {
namespace {

// Checks two lookups, from a byte to its UTF-8 glyph and from three environment values to a colour
// mode. The glyphs are first compared with chosen pairs, then all 256 bytes are swept for
// properties that need no list of expected values. The colour mode is checked by a table of cases
// alone.
struct KnownGlyph {
    std::uint8_t byte;
    const char* utf8;
};

TEST(Cp437Utf8, KnownGlyphs) {
    const KnownGlyph cases[] = {
        {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x1A, "→"},
        {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"},
        {0x9E, "₧"}, {0xA9, "⌐"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"}, {0xB3, "│"}, {0xC4, "─"},
        {0xC9, "╔"}, {0xBC, "╝"}, {0xCE, "╬"}, {0xDB, "█"}, {0xDF, "▀"}, {0xE0, "α"}, {0xE1, "ß"},
        {0xE6, "µ"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, " "},
    };
    // The byte is cast to int because a std::uint8_t would be printed as a character.
    for (const KnownGlyph& c : cases) EXPECT_EQ(cp437_utf8(c.byte), c.utf8) << "byte " << int(c.byte);
}

// Every glyph is one printable character, and only the three blanks share one.
TEST(Cp437Utf8, EveryByteIsOnePrintableCharacter) {
    std::set<std::string> seen;
    // An int counter, since an eight-bit one would wrap from 255 to 0 and never end the loop.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string glyph(cp437_utf8(static_cast<std::uint8_t>(byte)));
        ASSERT_FALSE(glyph.empty()) << byte;
        const auto lead = static_cast<unsigned char>(glyph[0]);
        // The lead byte gives the UTF-8 length: 0xC3 opens the two bytes of Ç, 0xE2 the three of
        // █. A four-byte glyph would fail the size check.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        EXPECT_EQ(glyph.size(), length) << byte;
        EXPECT_FALSE(lead < 0x20 || lead == 0x7F) << "control byte for " << byte;
        // U+0080-U+009F, the C1 controls, start with C2 80 to C2 9F.
        EXPECT_FALSE(lead == 0xC2 && static_cast<unsigned char>(glyph[1]) < 0xA0) << "C1 control for " << byte;
        if (glyph != " ") {
            EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << byte << " repeats";
        }
    }
    // The blanks at 0x00, 0x20 and 0xFF are never inserted, which leaves 256 - 3 = 253.
    EXPECT_EQ(seen.size(), 253u);
}

// A null pointer stands for an unset variable and "" for one set to nothing.
struct EnvCase {
    const char* term;
    const char* colorterm;
    const char* no_color;
    ColourMode want;
};

TEST(ColourModeFromEnv, Table) {
    // A non-empty no_color wins over the rest, then a colorterm of truecolor or 24bit. Another
    // colorterm, such as "yes", leaves the choice to term, and a null term still gives Basic16.
    const EnvCase cases[] = {
        {"xterm-256color", "truecolor", nullptr, ColourMode::TrueColour},
        {"xterm", "24bit", nullptr, ColourMode::TrueColour},
        {"xterm-256color", nullptr, nullptr, ColourMode::Palette256},
        {"tmux-256color", "", nullptr, ColourMode::Palette256},
        {"xterm-256color", "yes", nullptr, ColourMode::Palette256},
        {"xterm", nullptr, nullptr, ColourMode::Basic16},
        {"linux", nullptr, nullptr, ColourMode::Basic16},
        {nullptr, nullptr, nullptr, ColourMode::Basic16},
        {"xterm-256color", "truecolor", "1", ColourMode::None},
        {"linux", nullptr, "yes", ColourMode::None},
        // An empty NO_COLOR does not count as set.
        {"xterm-256color", nullptr, "", ColourMode::Palette256},
    };
    for (const EnvCase& c : cases) {
        EXPECT_EQ(colour_mode_from_env(c.term, c.colorterm, c.no_color), c.want)
            << (c.term ? c.term : "(null)") << " / " << (c.colorterm ? c.colorterm : "(null)") << " / "
            << (c.no_color ? c.no_color : "(null)");
    }
}

}  // namespace
}  // namespace vellori
