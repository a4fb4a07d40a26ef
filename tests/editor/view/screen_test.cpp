// The editor's screen after start and after keys: the panel, the status line and the map view.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// The panel's fixed rows 2 to 18, as draw_screen leaves them in white on black.
TEST(EditorScreen, PanelHelpTextAndLabelsAfterStart) {
    auto s = std::make_unique<Session>();
    s->run({});
    const char* rows[] = {"Vellori V2.0",
                          "",
                          "F1-F10: Level",
                          "<ESC> : Exit",
                          "",
                          "E - Edit",
                          "   Toggle",
                          "",
                          "G - get",
                          "S - save",
                          "C - Clear",
                          "    Level",
                          "",
                          "Map set editor",
                          "for ten levels",
                          "Vellori team",
                          ""};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(s->text(2 + i, 65, 79), padded(rows[i], 15)) << "row " << 2 + i;
        EXPECT_TRUE(s->attrs_are(2 + i, 65, 79, 0x0F)) << "row " << 2 + i;
    }
    EXPECT_EQ(s->text(19, 65, 73), "Map_Code:");
    EXPECT_EQ(s->text(22, 65, 73), "Obj_Code:");
    EXPECT_TRUE(s->attrs_are(19, 65, 73, 0x0F));
    EXPECT_TRUE(s->attrs_are(22, 65, 73, 0x0F));
    EXPECT_FALSE(s->screen.page.blink);
}

// Level 1 of the fixture starts at (10, 30): the level line, the title padded to the panel's
// width, the cell's codes, glyphs and names, and the status line in mode Off.
TEST(EditorScreen, ValuesAfterEnteringTheFirstLevel) {
    auto s = std::make_unique<Session>();
    s->run({});
    const TextPage& page = s->screen.page;
    EXPECT_EQ(s->text(0, 65, 79), "Level : 1      ");
    EXPECT_TRUE(s->attrs_are(0, 65, 74, 0x1F));
    EXPECT_TRUE(s->attrs_are(0, 75, 79, 0x0F));
    EXPECT_EQ(s->text(1, 65, 79), "First level    ");
    EXPECT_TRUE(s->attrs_are(1, 65, 79, 0x1F));

    EXPECT_EQ(s->text(19, 74, 78), "0x1f ");
    EXPECT_TRUE(s->attrs_are(19, 74, 77, 0x1F));
    EXPECT_EQ(page.attr_at(78, 19), 0x0F);
    EXPECT_EQ(page.glyph_at(79, 19), map_glyph(0x1f));
    EXPECT_EQ(page.attr_at(79, 19), map_attr(0x1f));
    EXPECT_EQ(s->text(20, 65, 79), "Floor_1f       ");
    EXPECT_TRUE(s->attrs_are(20, 65, 79, 0x1F));

    EXPECT_EQ(s->text(22, 74, 77), "0x00");
    EXPECT_EQ(page.glyph_at(79, 22), kEmptyObjGlyph);
    EXPECT_EQ(page.attr_at(79, 22), kEmptyObjAttr);
    EXPECT_EQ(s->text(23, 65, 79), "Nothing        ");
    EXPECT_TRUE(s->attrs_are(23, 65, 79, 0x1F));
    EXPECT_TRUE(s->attrs_are(18, 65, 79, 0x0F));
    EXPECT_TRUE(s->attrs_are(21, 65, 79, 0x0F));

    std::string status = padded("Edit mode Off    <S> to save", 75);
    status[40] = 0x2E;  // the glyph of the current map code 0x6c, undefined
    EXPECT_EQ(s->text(24, 1, 75), status);
    EXPECT_EQ(page.attr_at(41, 24), 0xAF);
    EXPECT_EQ(s->text(24, 0, 0) + s->text(24, 76, 79), "     ");
    EXPECT_EQ(page.cursor_col, 10);
    EXPECT_EQ(page.cursor_row, 10);
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
}

TEST(EditorScreen, ViewShowsTheRowsAroundTheStart) {
    auto s = std::make_unique<Session>();
    s->run({});
    EXPECT_EQ(s->view.view_top, 20);
    expect_view_shows(*s, 0, 20);
}

// The status line for each mode and current code: the exact 53 characters, the glyph between
// the brackets in its code's colour, and what remains of a longer text before it.
TEST(EditorScreen, StatusLineFollowsModeAndCode) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        const char* text;
        std::uint8_t glyph;
        std::uint8_t attr;
    };
    const Case cases[] = {
        {"Obj mode", script({'E'}), "Edit mode - Obj: 0x00 Nothing          [ ] <g>et obj ", kEmptyObjGlyph,
         kEmptyObjAttr},
        {"Obj 0 - 1 wraps", script({'E', ','}), "Edit mode - Obj: 0xff        Undefined [ ] <g>et obj ", 0xA8, 0x0A},
        {"Obj 0 - 16 wraps", script({'E', '<'}), "Edit mode - Obj: 0xf0        Undefined [ ] <g>et obj ", 0xA8, 0x0A},
        {"Map mode", script({'e', 'e'}), "Edit mode - Map: 0x6c        Undefined [ ] <g>et map ", 0x2E, 0xAF},
        {"Map 0x6c + 16 * 9 wraps to 0xfc, + 16 to 0x0c",
         script({'E', 'E', '>', '>', '>', '>', '>', '>', '>', '>', '>', '>'}),
         "Edit mode - Map: 0x0c Floor_0c         [ ] <g>et map ", map_glyph(0x0c), map_attr(0x0c)},
        {"Map 0xfc + 1 * 4 wraps to 0", script({'E', 'E', '<', '<', '<', '<', '<', '<', '<', '.', '.', '.', '.'}),
         "Edit mode - Map: 0x00        Undefined [ ] <g>et map ", 0x2E, 0xAF},
        {"a 16-letter name shows whole", script({'E', 'E', kPgUp, kPgUp, kUp, kUp, kUp, kUp, 'g'}),
         "Edit mode - Map: 0x07 Sixteen_letters! [ ] <g>et map ", map_glyph(0x07), map_attr(0x07)},
        {"back to Off", script({'E', 'E', 'E'}), "Edit mode Off    <S> to save", 0x2E, 0xAF},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->run(c.keys);
        std::string expected = padded(c.text, 75);
        expected[40] = static_cast<char>(c.glyph);
        EXPECT_EQ(s->text(24, 1, 75), expected) << c.what;
        EXPECT_EQ(s->screen.page.attr_at(41, 24), c.attr) << c.what;
        EXPECT_TRUE(s->attrs_are(24, 1, 40, 0x0F)) << c.what;
        EXPECT_TRUE(s->attrs_are(24, 42, 79, 0x0F)) << c.what;
    }
}

// Levels 10 and 1 in turn: the shorter level line's blank covers the second digit. A short or
// empty title, and a short name after a long one, leave nothing of the longer text behind.
TEST(EditorScreen, LevelLineTitleAndNamesLeaveNoStaleText) {
    auto s = std::make_unique<Session>();
    s->run(script({fkey(10)}));
    EXPECT_EQ(s->text(0, 65, 79), "Level : 10     ");
    EXPECT_TRUE(s->attrs_are(0, 65, 75, 0x1F));

    s = std::make_unique<Session>();
    s->run(script({fkey(10), fkey(1)}));
    EXPECT_EQ(s->text(0, 65, 79), "Level : 1      ");
    EXPECT_EQ(s->screen.page.attr_at(74, 0), 0x1F);

    s = std::make_unique<Session>();
    s->run(script({fkey(2)}));
    EXPECT_EQ(s->text(1, 65, 79), "Sixteen_byte_tt") << "a full title shows its first 15";

    s = std::make_unique<Session>();
    s->run(script({fkey(2), fkey(3)}));
    EXPECT_EQ(s->text(1, 65, 79), std::string(15, ' ')) << "an empty title after a long one";
    EXPECT_TRUE(s->attrs_are(1, 65, 79, 0x1F));

    // Level 2 (index 1) starts at (0, 0); row 5 holds map code 0x07, whose name has 16 letters,
    // and (5, 5) the undefined object; row 6 holds 0x08 and no object.
    s = std::make_unique<Session>();
    s->run(script({fkey(2), kDown, kDown, kDown, kDown, kDown}));
    EXPECT_EQ(s->text(20, 65, 79), "Sixteen_letters");
    s = std::make_unique<Session>();
    s->run(script({fkey(2), kDown, kDown, kDown, kDown, kDown, kRight, kRight, kRight, kRight, kRight}));
    EXPECT_EQ(s->text(22, 74, 77), "0x30");
    EXPECT_EQ(s->screen.page.glyph_at(79, 22), 0xA8);
    EXPECT_EQ(s->text(23, 65, 79), "Undefined      ");
    s = std::make_unique<Session>();
    s->run(script({fkey(2), kDown, kDown, kDown, kDown, kDown, kRight, kRight, kRight, kRight, kRight, kDown}));
    EXPECT_EQ(s->text(20, 65, 79), "Floor_08       ");
    EXPECT_EQ(s->text(23, 65, 79), "Nothing        ");
    EXPECT_TRUE(s->attrs_are(20, 65, 79, 0x1F));
    EXPECT_TRUE(s->attrs_are(23, 65, 79, 0x1F));
}

}  // namespace
}  // namespace vellori::test
