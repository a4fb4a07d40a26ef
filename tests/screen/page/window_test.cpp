// The windows and string output: clears and one-row scrolls of the three windows, lines written
// at a window's bottom and pushed up, and strings cut at the right edge.
#include "screen/page/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"
#include "screen/page/testing.h"
#include "screen/page/text_screen.h"

namespace vellori::test {
namespace {

Rect rect_of(const TextWindow& w) { return {w.left, w.top, w.right, w.bottom}; }

struct WindowOpCase {
    const char* name;
    TextWindow window;
    int op;            // -1 clear, else the 16-bit flag word of scroll_window's direction
    const char* rows;  // what the window's rows show afterwards, ' ' blank
};

const WindowOpCase kWindowOpCases[] = {
    {"clear_screen", kScreenWindow, -1, "                         "},
    {"clear_view", kViewWindow, -1, "                        "},
    {"clear_panel", kPanelWindow, -1, "                    "},
    {"view_up", kViewWindow, 1, "BCDEFGHIJKLMNOPQRSTUVWX "},
    {"view_down", kViewWindow, 0, " ABCDEFGHIJKLMNOPQRSTUVW"},
    {"panel_up", kPanelWindow, 1, "BCDEFGHIJKLMNOPQRST "},
    {"panel_down", kPanelWindow, 0, " ABCDEFGHIJKLMNOPQRS"},
    {"up_flag_is_16_bits", kViewWindow, 0x10000, " ABCDEFGHIJKLMNOPQRSTUVW"},
};

// Cases print as their names, not as raw bytes.
void PrintTo(const WindowOpCase& c, std::ostream* os) { *os << c.name; }

class WindowOp : public testing::TestWithParam<WindowOpCase> {};

TEST_P(WindowOp, ChangesOnlyTheWindow) {
    const WindowOpCase& c = GetParam();
    Screen screen;
    screen.page = lettered_page();
    if (c.op < 0) {
        clear_window(screen, c.window);
    } else {
        scroll_window(screen, c.window, from_flag_word<WindowScroll>(c.op));
    }
    expect_same_page(screen.page, lettered_with_rect(rect_of(c.window), c.rows, 0x0F));
}

INSTANTIATE_TEST_SUITE_P(Window, WindowOp, testing::ValuesIn(kWindowOpCases), CaseName());

const std::string kHundredChars = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}();

struct PutlineCase {
    const char* name;
    TextWindow window;
    std::string text;
    int scroll;
    std::string line;  // what lands on the window's bottom row (on the row above it after a push)
};

const PutlineCase kPutlineCases[] = {
    {"cut_to_panel_and_pushed", kPanelWindow, "abcdefghijklmnopqrst", 1, "abcdefghijklmno"},
    {"cut_to_panel_not_pushed", kPanelWindow, "abcdefghijklmnopqrst", 0, "abcdefghijklmno"},
    {"short_line_leaves_rest_of_row", kPanelWindow, "ab", 0, "ab"},
    {"empty_line_pushed_is_a_scroll", kPanelWindow, "", 1, ""},
    {"empty_line_not_pushed_writes_nothing", kPanelWindow, "", 0, ""},
    {"right_before_left_has_no_width", {10, 2, 5, 8, 0x1F}, "hello", 0, ""},
    {"wider_than_80_gets_80", {0, 3, 120, 6, 0x1E}, kHundredChars, 0, kHundredChars.substr(0, 80)},
    {"wider_than_80_pushed", {0, 3, 120, 6, 0x1E}, kHundredChars, 1, kHundredChars.substr(0, 80)},
    {"scroll_flag_is_16_bits", kPanelWindow, "abc", 0x10000, "abc"},
};

// Cases print as their names, not as raw bytes.
void PrintTo(const PutlineCase& c, std::ostream* os) { *os << c.name; }

class Putline : public testing::TestWithParam<PutlineCase> {};

TEST_P(Putline, WritesAtTheBottomLeftCutsAndPushes) {
    const PutlineCase& c = GetParam();
    Screen screen;
    screen.page = lettered_page();

    // What the window's own scroll does to the page is checked above; here the line lands in it.
    Screen expected;
    expected.page = lettered_page();
    const bool pushed = static_cast<std::int16_t>(c.scroll) != 0;
    if (pushed) scroll_window(expected, c.window, WindowScroll::Up);
    put_span(expected.page, c.window.left, c.window.bottom - (pushed ? 1 : 0), c.line,
             static_cast<std::uint8_t>(c.window.attr));
    expected.page.cursor_col = static_cast<std::uint8_t>(c.window.left);
    expected.page.cursor_row = static_cast<std::uint8_t>(c.window.bottom);

    put_window_line(screen, c.window, c.text.c_str(), from_flag_word<AfterLine>(c.scroll));
    expect_same_page(screen.page, expected.page);
}

INSTANTIATE_TEST_SUITE_P(Window, Putline, testing::ValuesIn(kPutlineCases), CaseName());

TEST(PanelLines, BuildAPanelFromTheTopDown) {
    Screen screen;
    clear_window(screen, kPanelWindow);
    put_window_line(screen, kPanelWindow, "one", AfterLine::PushUp);
    put_window_line(screen, kPanelWindow, "two", AfterLine::PushUp);
    scroll_window(screen, kPanelWindow, WindowScroll::Up);
    put_window_line(screen, kPanelWindow, "three", AfterLine::PushUp);

    const char* const rows[] = {"one            ", "two            ", "               ", "three          ",
                                "               "};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(row_text(screen.page, 15 + i, 65, 79), rows[i]) << "row " << 15 + i;
    EXPECT_EQ(row_text(screen.page, 14, 65, 79), std::string(15, ' '));
    for (int row = 0; row < 20; ++row) EXPECT_EQ(row_attrs(screen.page, row, 65, 79), "0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f");
}

struct PutStringCase {
    const char* name;
    int col, row;
    std::string text;
    int attr;
    int shown_col;      // where the written part starts
    std::string shown;  // the part written
    std::uint8_t shown_attr;
    int end_col, end_row;  // cursor afterwards; the lettered page has it at (33, 12)
};

const PutStringCase kPutStringCases[] = {
    {"status_line", 1, 24, "Mode: Off", 0x0F, 1, "Mode: Off", 0x0F, 9, 24},
    {"sixteen_at_65_cut_to_15", 65, 0, "0123456789abcdef", 0x1F, 65, "0123456789abcde", 0x1F, 79, 0},
    {"ends_exactly_on_79", 75, 24, "vwxyz", 0x1F, 75, "vwxyz", 0x1F, 79, 24},
    {"one_at_79", 79, 5, "!", 0x1F, 79, "!", 0x1F, 79, 5},
    {"col_80_writes_nothing", 80, 3, "abc", 0x1F, 80, "", 0, 33, 12},
    {"col_200_writes_nothing", 200, 3, "abc", 0x1F, 200, "", 0, 33, 12},
    {"empty_writes_nothing", 10, 3, "", 0x1F, 10, "", 0, 33, 12},
    {"only_low_bytes_count", 256 + 5, 512 + 7, "ab", 0x11F, 5, "ab", 0x1F, 6, 7},
    {"glyphs_not_controls", 0, 0, "\x07\x0a\x0d\xb1", 0x0F, 0, "\x07\x0a\x0d\xb1", 0x0F, 3, 0},
};

// Cases print as their names, not as raw bytes.
void PrintTo(const PutStringCase& c, std::ostream* os) { *os << c.name; }

class PutString : public testing::TestWithParam<PutStringCase> {};

TEST_P(PutString, WritesRightwardsCutAtTheEdge) {
    const PutStringCase& c = GetParam();
    Screen screen;
    screen.page = lettered_page();
    TextPage expected = lettered_page();
    put_span(expected, c.shown_col, c.row & 0xFF, c.shown, c.shown_attr);
    expected.cursor_col = static_cast<std::uint8_t>(c.end_col);
    expected.cursor_row = static_cast<std::uint8_t>(c.end_row);

    put_string_at(screen, c.col, c.row, c.text.c_str(), c.attr);
    expect_same_page(screen.page, expected);
}

INSTANTIATE_TEST_SUITE_P(Window, PutString, testing::ValuesIn(kPutStringCases), CaseName());

// A field: its text cut to the width and blanks to the width's end, all cut at column 79; the
// text is read no further than the width. The cursor ends on the field's last cell.
TEST(Window, PutFieldWritesTheTextAndBlanksToItsWidth) {
    const struct {
        const char* name;
        int col, row;
        std::string text;
        int width;
        std::string shown;  // from col, in attr 0x1F
        int end_col;        // the cursor's column afterwards, on row (or at (33, 12) when unchanged)
    } cases[] = {
        {"padded", 65, 20, "Stone", 15, "Stone          ", 79},
        {"cut to the width", 65, 20, "0123456789abcdefXYZ", 15, "0123456789abcde", 79},
        {"cut at column 79", 75, 20, "abcdefgh", 10, "abcde", 79},
        {"empty text, all blanks", 10, 3, "", 4, "    ", 13},
        {"no width writes nothing", 10, 3, "abc", 0, "", 33},
        {"col 80 writes nothing", 80, 3, "abc", 5, "", 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.page = lettered_page();
        TextPage expected = lettered_page();
        put_span(expected, c.col, c.row, c.shown, 0x1F);
        if (!c.shown.empty()) {
            expected.cursor_col = static_cast<std::uint8_t>(c.end_col);
            expected.cursor_row = static_cast<std::uint8_t>(c.row);
        }
        // A text as long as the width needs no NUL after it: none is there to be read.
        std::vector<char> bytes(c.text.begin(), c.text.end());
        if (static_cast<int>(bytes.size()) < c.width || bytes.empty()) bytes.push_back('\0');
        put_field_at(screen, c.col, c.row, bytes.data(), c.width, 0x1F);
        expect_same_page(screen.page, expected);
    }
}

// A run of cells, from two arrays or from glyph and attribute pairs: each cell as placing the
// cursor on it and writing it leaves it, those past column 79 cut, and the cursor on the last
// cell written; nothing written leaves the cursor where it was.
TEST(Window, PutGlyphsWritesARunOfCellsCutAtTheEdge) {
    const struct {
        const char* name;
        int col, row, count;
        int written;  // the cells that fit before column 80
    } cases[] = {
        {"a map row", 0, 5, 64, 64},
        {"the whole row", 0, 24, 80, 80},
        {"one cell", 79, 0, 1, 1},
        {"cut at column 79", 70, 3, 20, 10},
        {"none", 10, 3, 0, 0},
        {"col 80", 80, 3, 5, 0},
        {"col counts as 8 bits", 256 + 4, 7, 3, 3},
    };
    std::vector<std::uint8_t> glyphs, attrs, pairs;
    for (int i = 0; i < 80; ++i) {
        glyphs.push_back(static_cast<std::uint8_t>(0x80 + i));
        attrs.push_back(static_cast<std::uint8_t>(i));
        pairs.insert(pairs.end(), {glyphs.back(), attrs.back()});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextPage expected = lettered_page();
        const int first = c.col & 0xFF;
        for (int i = 0; i < c.written; ++i) put_cell(expected, first + i, c.row, glyphs[i], attrs[i]);
        if (c.written > 0) {
            expected.cursor_col = static_cast<std::uint8_t>(first + c.written - 1);
            expected.cursor_row = static_cast<std::uint8_t>(c.row);
        }
        Screen from_arrays;
        from_arrays.page = lettered_page();
        put_glyphs_at(from_arrays, c.col, c.row, glyphs.data(), attrs.data(), c.count);
        expect_same_page(from_arrays.page, expected);
        Screen from_pairs;
        from_pairs.page = lettered_page();
        put_cell_pairs_at(from_pairs, c.col, c.row, pairs.data(), c.count);
        expect_same_page(from_pairs.page, expected);
    }
}

}  // namespace
}  // namespace vellori::test
