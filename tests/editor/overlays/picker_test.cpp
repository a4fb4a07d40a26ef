// The code picker (Tab): the list it offers, its keys, and the page given back.
#include "editor/overlays/picker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

// A line of the list: number, glyph and name padded to its 16 columns, one blank each side.
std::string entry(const char* number_and_glyph, std::string name) {
    name.resize(kNameChars, ' ');
    return std::string(" ") + number_and_glyph + " " + name + " ";
}

// In Map mode the fixture lists the defined codes 0x01-0x40 and the current 0x6c: 65 codes,
// 44 on the first page.
struct PickCase {
    const char* name;
    std::vector<int> keys;  // after Tab, in Map mode
    int want;
};

TEST(CodePicker, KeysMoveTheChoice) {
    const PickCase cases[] = {
        {"Enter at once keeps the code", script({kEnter}), 0x6C},
        {"Home", script({kHome, kEnter}), 0x01},
        {"End", script({kEnd, kEnter}), 0x6C},
        {"Up stops at the first", script({kHome, kUp, kUp, kEnter}), 0x01},
        {"Down stops at the last", script({kDown, kEnter}), 0x6C},
        {"Down twice", script({kHome, kDown, kDown, kEnter}), 0x03},
        {"Right: next column", script({kHome, kRight, kEnter}), 0x17},
        {"Left from the second column", script({kHome, kRight, kDown, kLeft, kEnter}), 0x02},
        {"PgDn: next page", script({kHome, kPgDn, kEnter}), 0x2D},
        {"PgUp from the last", script({kPgUp, kEnter}), 0x15},
        {"Space chooses too", script({kHome, kDown, ' '}), 0x02},
        {"two hex digits", script({'2', 'a', kEnter}), 0x2A},
        {"upper case digits", script({'3', 'F', kEnter}), 0x3F},
        {"a code no file defines", script({'4', '1', kEnter}), 0x41},
        {"the last code", script({'f', 'f', kEnter}), 0xFF},
        {"the first code, undefined", script({'0', '0', kEnter}), 0x00},
        {"from a typed code on", script({'7', '0', kUp, kEnter}), 0x6C},
        {"and down", script({'4', '1', kDown, kEnter}), 0x6C},
        {"typed twice", script({'7', '0', '4', '1', kEnter}), 0x41},
        {"typed, then Esc", script({'7', '0', kEsc}), 0x6C},
        {"a key between the digits drops the first", script({kHome, '2', kDown, 'a', kEnter}), 0x02},
        {"other keys do nothing", script({kHome, 'x', 'E', ',', kF1, kEnter}), 0x01},
        {"Esc keeps the code", script({kHome, kDown, kEsc}), 0x6C},
        {"a click on a code chooses it", script({kHome, press(9 + 23, 3)}), 0x19},
        {"a click beside the list does nothing", script({kHome, press(60, 3), kEnter}), 0x01},
        {"the wheel", script({kHome, wheel_down(), wheel_down(), wheel_up(), kEnter}), 0x04},
    };
    for (const PickCase& c : cases) {
        auto s = std::make_unique<Session>();
        std::vector<int> keys = script({'E', 'E', kTab});
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        s->run(keys);
        EXPECT_EQ(s->state.cur_map_code, c.want) << c.name;
        EXPECT_EQ(s->state.edit_mode, EditMode::Map) << c.name;
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1}) << c.name;
    }
}

// Choosing leaves the same page as reaching the code with the code keys; closing leaves the
// page as it was before Tab.
TEST(CodePicker, GivesThePageBackExactly) {
    auto reference = std::make_unique<Session>();
    std::vector<int> commas = script({'E', 'E'});
    commas.insert(commas.end(), 0x6C - 0x2A, ',');
    reference->run(commas);
    auto chosen = std::make_unique<Session>();
    chosen->run(script({'E', 'E', kTab, kPgUp, kEnd, '2', 'a', kEnter}));
    EXPECT_EQ(chosen->screen.page.cells, reference->screen.page.cells);
    EXPECT_EQ(chosen->screen.page.cursor_col, reference->screen.page.cursor_col);
    EXPECT_EQ(chosen->screen.page.cursor_row, reference->screen.page.cursor_row);

    auto plain = std::make_unique<Session>();
    plain->run(script({'E', 'E', kDown}));
    auto closed = std::make_unique<Session>();
    closed->run(script({'E', 'E', kTab, kHome, kPgDn, kEsc, kDown}));
    EXPECT_EQ(closed->screen.page.cells, plain->screen.page.cells);
    EXPECT_EQ(closed->view.cursor_y, plain->view.cursor_y);
}

// What the list shows: each code's number, glyph in its colour and name, the chosen one
// highlighted, and the page it stands on.
TEST(CodePicker, ShowsNumberGlyphAndName) {
    auto s = std::make_unique<Session>();
    std::string first_page, second_page;
    const auto shot = [&](std::string& into) {
        into.clear();
        for (int row = 0; row < 24; ++row) into += s->text(row, 8, 55) + "\n";
    };
    s->hooks.emplace_back(3, [&] {
        shot(second_page);
        // The current code 0x6c is the 65th: second page, first column, row 21.
        EXPECT_EQ(s->text(21, 9, 31), entry("6c .", "Undefined"));
        EXPECT_TRUE(s->attrs_are(21, 9, 12, 0x70));
        EXPECT_TRUE(s->attrs_are(21, 14, 31, 0x70));
        EXPECT_EQ(s->screen.page.attr_at(13, 21), 0xAF);
        EXPECT_NE(second_page.find("2/2"), std::string::npos);
    });
    s->hooks.emplace_back(5, [&] {
        shot(first_page);
        EXPECT_EQ(s->text(0, 8, 21), "\xc9\xcd Map codes \xcd");
        EXPECT_EQ(s->text(1, 9, 31), entry("01 A", "Floor_01"));
        EXPECT_EQ(s->screen.page.glyph_at(13, 1), map_glyph(0x01));
        EXPECT_EQ(s->screen.page.attr_at(13, 1), map_attr(0x01));
        EXPECT_TRUE(s->attrs_are(1, 9, 12, 0x70)) << "Home chose the first";
        EXPECT_EQ(s->text(2, 9, 31), entry("02 B", "Floor_02"));
        EXPECT_TRUE(s->attrs_are(2, 9, 12, 0x1F));
        EXPECT_EQ(s->text(1, 32, 54), entry("17 W", "Floor_17"));
        EXPECT_EQ(s->text(7, 9, 31), entry("07 G", "Sixteen_letters!")) << "all 16 letters of a name";
        EXPECT_NE(first_page.find("1/2"), std::string::npos);
    });
    s->run(script({'E', 'E', kTab, kHome, kEsc}));
    EXPECT_EQ(s->state.cur_map_code, 0x6C);
}

// In Obj mode the object table is listed: only 0x00 is defined, and an undefined current code
// is listed beside it.
TEST(CodePicker, ListsTheModesTable) {
    auto s = std::make_unique<Session>();
    s->hooks.emplace_back(7, [&] {
        EXPECT_EQ(s->text(1, 9, 31), entry("00 \xfa", "Nothing"));
        EXPECT_EQ(s->text(2, 9, 31), entry("05 \xa8", "Undefined"));
        EXPECT_EQ(s->text(3, 9, 31), std::string(23, ' '));
    });
    s->run(script({'E', '.', '.', '.', '.', '.', kTab, kHome, kEnter}));
    EXPECT_EQ(s->state.cur_obj_code, 0x00);
    EXPECT_EQ(s->state.cur_map_code, 0x6C);
}

// A typed code no code file defines joins the list in its place, shown with its table's
// default look, and goes again when the picker closes.
TEST(CodePicker, TypedCodesJoinTheList) {
    auto s = std::make_unique<Session>();
    s->hooks.emplace_back(5, [&] {
        // 0x01-0x40 are the first 64 codes: 0x41 the 65th, on the second page's row 21.
        EXPECT_EQ(s->text(21, 9, 31), entry("41 .", "Undefined"));
        EXPECT_TRUE(s->attrs_are(21, 9, 12, 0x70)) << "chosen";
        EXPECT_EQ(s->text(22, 9, 31), entry("6c .", "Undefined"));
        EXPECT_EQ(s->screen.page.attr_at(13, 21), 0xAF);
    });
    // Then 0x41 is the current code, and a 0x70 typed before an Esc is listed no more.
    s->hooks.emplace_back(13, [&] {  // End is two values: 0 and its scan code
        EXPECT_EQ(s->text(21, 9, 31), entry("41 .", "Undefined"));
        EXPECT_EQ(s->text(22, 9, 31), std::string(23, ' '));
    });
    s->run(script({'E', 'E', kTab, '4', '1', kEnter, kTab, '7', '0', kEsc, kTab, kEnd, kEsc}));
    EXPECT_EQ(s->state.cur_map_code, 0x41);
}

// A code no code file defines, chosen by its digits, is found where the level holds it.
TEST(CodePicker, AnUndefinedCodeIsChosenAndFound) {
    auto s = std::make_unique<Session>();
    s->run(script({'E', kTab, '3', '0', kEnter, '/'}));
    EXPECT_EQ(s->state.cur_obj_code, kFixtureObj);
    EXPECT_EQ(s->view.cursor_x, 5);
    EXPECT_EQ(s->view.cursor_y, 5);
    EXPECT_EQ(s->message(), "Found 1 of 1");
}

// In mode Off, Tab picks for the map plane and switches to Map mode, saying so: the picker is
// open, so Esc closes it rather than leaving the editor, and the mode stays Map.
TEST(CodePicker, ModeOffPicksForTheMapPlane) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int want_code;
    };
    const Case cases[] = {
        {"Esc closes it", script({kTab, kEsc}), 0x6C},
        {"Enter takes the code", script({kTab, kHome, kEnter}), 0x01},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        std::string caption;
        s->hooks.emplace_back(1, [&] { caption = s->text(0, 10, 20); });
        s->run(join({c.keys, script({kDown})}));
        EXPECT_EQ(caption, " Map codes ") << c.name;
        EXPECT_EQ(s->state.edit_mode, EditMode::Map) << c.name;
        EXPECT_EQ(s->state.cur_map_code, c.want_code) << c.name;
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1}) << c.name << ": left only when the keys ran out";
        EXPECT_EQ(s->keys_read, join({c.keys, script({kDown})}).size()) << c.name;
    }

    // The page under the picker says so; once it closes, the page is that of E E and the same keys.
    auto reference = std::make_unique<Session>();
    reference->run(script({'E', 'E', kTab, kEsc}));
    auto s = std::make_unique<Session>();
    std::string message;
    s->hooks.emplace_back(1, [&] { message = s->text(24, 54, 79); });
    s->run(script({kTab, kEsc}));
    EXPECT_EQ(message, "Edit mode is now Map      ");
    EXPECT_EQ(s->message(), "Edit mode is now Map") << "until the next key";
    EXPECT_EQ(s->text(24, 0, 53), reference->text(24, 0, 53));
    reference = std::make_unique<Session>();
    reference->run(script({'E', 'E', kTab, kEsc, kDown}));
    s = std::make_unique<Session>();
    s->run(script({kTab, kEsc, kDown}));
    EXPECT_EQ(s->screen.page.cells, reference->screen.page.cells) << "the message went at the next key";
}

TEST(CodePicker, EndOfInputLeavesAtOnce) {
    auto s = std::make_unique<Session>();
    s->run(script({'E', 'E', kTab, kHome}));
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    EXPECT_EQ(s->state.cur_map_code, 0x6C);
}

}  // namespace
}  // namespace vellori::test
