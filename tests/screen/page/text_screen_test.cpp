// The text page's services: scrolls, character writes, cursor, blink, block write and console
// output, cell for cell; and when the sink is told to take over and to present.
#include "screen/page/text_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "screen/page/testing.h"

namespace vellori::test {
namespace {

// Inputs are plain ints so a case can pass values wider than a byte. covered is written out
// separately because it is the rectangle left after taking low bytes and clipping: left 65 + 256
// and right 79 + 512 are expected to act on columns 65 to 79.
struct ScrollCase {
    const char* name;
    bool up;
    int left, top, right, bottom, lines, attr;  // as passed
    Rect covered;                               // the rectangle on the page that may change
    // One character per row of covered, top first; lettered_with_rect touches no more rows than
    // the string has. An empty string therefore expects the untouched lettered page.
    const char* rows;                           // what covered's rows show afterwards, ' ' blank
};

// Rows 10 to 14 start as K, L, M, N, O. Two lines up leave M, N, O and two blank rows; two lines
// down leave two blank rows, then K, L, M. A line count of 0, or one above the height, blanks the
// whole rectangle.
const ScrollCase kScrollCases[] = {
    {"panel_up_one", true, 65, 0, 79, 19, 1, 0x0F, {65, 0, 79, 19}, "BCDEFGHIJKLMNOPQRST "},
    {"view_down_one", false, 0, 0, 64, 23, 1, 0x0F, {0, 0, 64, 23}, " ABCDEFGHIJKLMNOPQRSTUVW"},
    {"view_up_one", true, 0, 0, 64, 23, 1, 0x0F, {0, 0, 64, 23}, "BCDEFGHIJKLMNOPQRSTUVWX "},
    {"whole_page_blanked", true, 0, 0, 79, 24, 0, 0x07, {0, 0, 79, 24}, "                         "},
    {"one_cell_up", true, 5, 5, 5, 5, 1, 0x1F, {5, 5, 5, 5}, " "},
    {"one_row_down", false, 0, 24, 79, 24, 1, 0x1F, {0, 24, 79, 24}, " "},
    {"two_lines_up", true, 10, 10, 20, 14, 2, 0x1F, {10, 10, 20, 14}, "MNO  "},
    {"two_lines_down", false, 10, 10, 20, 14, 2, 0x1F, {10, 10, 20, 14}, "  KLM"},
    {"lines_beyond_height_blank", false, 0, 0, 9, 2, 5, 0x2E, {0, 0, 9, 2}, "   "},
    {"only_low_bytes_count",
     true,
     65 + 256,
     0x300,
     79 + 512,
     19,
     1 + 256,
     0x10F,
     {65, 0, 79, 19},
     "BCDEFGHIJKLMNOPQRST "},
    {"clipped_to_page", false, 70, 20, 200, 100, 1, 0x1F, {70, 20, 79, 24}, " UVWX"},
    {"crossed_columns_change_nothing", true, 10, 5, 9, 8, 0, 0x1F, {10, 5, 9, 8}, ""},
    {"crossed_rows_change_nothing", false, 0, 9, 79, 8, 1, 0x1F, {0, 9, 79, 8}, ""},
};

// Cases print as their names, not as raw bytes.
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class Scroll : public testing::TestWithParam<ScrollCase> {};

TEST_P(Scroll, MovesAndBlanksExactlyTheRectangle) {
    const ScrollCase& c = GetParam();
    Screen screen;
    screen.page = lettered_page();
    (c.up ? scroll_up : scroll_down)(screen, c.left, c.top, c.right, c.bottom, c.lines, c.attr);
    // Blank rows are expected in the low byte of attr, so 0x10F gives 0x0F. The comparison covers
    // cursor and blink as well, so a scroll that moved the cursor from (33, 12) would fail here.
    expect_same_page(screen.page, lettered_with_rect(c.covered, c.rows, static_cast<std::uint8_t>(c.attr & 0xFF)));
}

INSTANTIATE_TEST_SUITE_P(Page, Scroll, testing::ValuesIn(kScrollCases), CaseName());

// What the page records of its scrolls, for a presenter to move the terminal's rows the same way:
// only scrolls that kept some rows, with the rectangle and lines as clipped and taken.
TEST(ScrollRecord, KeepsEachScrollThatMovedRows) {
    struct Case {
        const char* name;
        bool up;
        int left, top, right, bottom, lines;
        bool recorded;
        // Read only when recorded is true; the loop skips the other cases before looking at it,
        // which is why they can leave it empty.
        PageScroll want;
    };
    const Case cases[] = {
        {"view_up_one", true, 0, 0, 64, 23, 1, true, {0, 0, 64, 23, 1, true}},
        {"view_down_ten", false, 0, 0, 64, 23, 10, true, {0, 0, 64, 23, 10, false}},
        {"clipped", false, 70, 20, 200, 100, 1, true, {70, 20, 79, 24, 1, false}},
        {"low_bytes", true, 65 + 256, 0x300, 79 + 512, 19, 1 + 256, true, {65, 0, 79, 19, 1, true}},
        {"blank_all", true, 0, 0, 79, 24, 0, false, {}},
        {"lines_beyond_height", false, 0, 0, 9, 2, 5, false, {}},
        {"crossed_rows", false, 0, 9, 79, 8, 1, false, {}},
    };
    for (const Case& c : cases) {
        Screen screen;
        (c.up ? scroll_up : scroll_down)(screen, c.left, c.top, c.right, c.bottom, c.lines, 0x07);
        const ScrollRecord& record = screen.page.scrolled;
        // An ASSERT, so that a wrong count ends the test before at(0) is read. Each case has a
        // fresh Screen, so the count is 1 or 0.
        ASSERT_EQ(record.count, c.recorded ? 1u : 0u) << c.name;
        if (!c.recorded) continue;
        const PageScroll& got = record.at(0);
        // Packing the fields into arrays compares them in one check, with up turned into 1 or 0.
        // The outer parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((std::array<int, 6>{got.left, got.top, got.right, got.bottom, got.lines, got.up}),
                  (std::array<int, 6>{c.want.left, c.want.top, c.want.right, c.want.bottom, c.want.lines, c.want.up}))
            << c.name;
    }
}

TEST(ScrollRecord, ConsoleOutputPastTheBottomScrollsTheWholePage) {
    Screen screen;
    // Twenty-four line feeds take the cursor from row 0 to row 24 without a scroll. Each of the
    // next two then finds it on the bottom row and scrolls by one.
    print(screen, std::string(24, '\n'));
    EXPECT_EQ(screen.page.scrolled.count, 0u);
    print(screen, "\n\n");
    ASSERT_EQ(screen.page.scrolled.count, 2u);
    const PageScroll& got = screen.page.scrolled.at(1);
    EXPECT_EQ((std::array<int, 6>{got.left, got.top, got.right, got.bottom, got.lines, got.up}),
              (std::array<int, 6>{0, 0, 79, 24, 1, true}));
}

// The record keeps the newest scrolls and counts all of them.
TEST(ScrollRecord, KeepsTheNewestWhenFull) {
    Screen screen;
    // Five more scrolls than the record has room for, so the oldest entries have to give way.
    const int made = static_cast<int>(ScrollRecord::kSize) + 5;
    // The line count runs from 1 to 20 and starts again, so neighbouring scrolls can be told
    // apart. It stays below the page's 25 rows, because a scroll that keeps no row is not recorded
    // and would upset the count.
    for (int i = 0; i < made; ++i) scroll_up(screen, 0, 0, 79, 24, 1 + i % 20, 0x07);
    EXPECT_EQ(screen.page.scrolled.count, static_cast<std::uint32_t>(made));
    // at takes a scroll's number counted from the first one made, not a position among those kept,
    // so the newest is made - 1 even after older ones were dropped.
    EXPECT_EQ(screen.page.scrolled.at(static_cast<std::uint32_t>(made - 1)).lines, 1 + (made - 1) % 20);
}

// The shown values are what must be in the cell afterwards, which is the low byte of each input:
// glyph 0x141 shows as 0x41 and attribute 0x31F as 0x1F.
struct PutchCase {
    const char* name;
    int col, row;     // cursor
    int glyph, attr;  // as passed
    std::uint8_t shown_glyph, shown_attr;
};

const PutchCase kPutchCases[] = {
    {"last_column_no_wrap", 79, 3, 'X', 0x1F, 'X', 0x1F},
    {"bottom_right_no_scroll", 79, 24, 'Y', 0x4E, 'Y', 0x4E},
    {"bell_is_a_glyph", 0, 0, 0x07, 0x0F, 0x07, 0x0F},
    {"line_feed_is_a_glyph", 10, 10, 0x0A, 0x0F, 0x0A, 0x0F},
    {"carriage_return_is_a_glyph", 40, 24, 0x0D, 0x0F, 0x0D, 0x0F},
    {"nul_and_ff", 1, 1, 0x00, 0xFF, 0x00, 0xFF},
    {"only_low_bytes_count", 2, 2, 0x141, 0x31F, 0x41, 0x1F},
};

// Cases print as their names, not as raw bytes.
void PrintTo(const PutchCase& c, std::ostream* os) { *os << c.name; }

class Putch : public testing::TestWithParam<PutchCase> {};

TEST_P(Putch, WritesTheCellUnderTheCursorAndLeavesTheCursor) {
    const PutchCase& c = GetParam();
    Screen screen;
    screen.page = lettered_page();
    screen.page.cursor_col = static_cast<std::uint8_t>(c.col);
    screen.page.cursor_row = static_cast<std::uint8_t>(c.row);
    // Copied after the cursor is placed, so the comparison also demands that the cursor stays
    // there, even in column 79 or at the bottom right.
    TextPage expected = screen.page;
    put_cell(expected, c.col, c.row, c.shown_glyph, c.shown_attr);

    put_glyph(screen, c.glyph, c.attr);
    expect_same_page(screen.page, expected);
}

INSTANTIATE_TEST_SUITE_P(Page, Putch, testing::ValuesIn(kPutchCases), CaseName());

TEST(Gotoxy, TakesLowBytesAndHoldsTheCursorOnThePage) {
    struct Case {
        int col, row;
        int at_col, at_row;
    };
    // The low byte is taken first and only then held to the page: 256 + 3 becomes column 3, where
    // limiting first would give 79. 255 is still 255 as a byte and ends on the last column or row.
    const Case cases[] = {{10, 12, 10, 12},         {79, 24, 79, 24}, {0, 0, 0, 0},
                          {256 + 3, 512 + 4, 3, 4}, {80, 25, 79, 24}, {255, 255, 79, 24}};
    for (const Case& c : cases) {
        Screen screen;
        set_cursor(screen, c.col, c.row);
        EXPECT_EQ(screen.page.cursor_col, c.at_col) << c.col << "," << c.row;
        EXPECT_EQ(screen.page.cursor_row, c.at_row) << c.col << "," << c.row;
    }
}

TEST(Cursor, PlacedOffThePageByHandWritesOnTheLastCell) {
    Screen screen;
    screen.page.cursor_col = 200;
    screen.page.cursor_row = 200;
    put_glyph(screen, 'p', 0x1F);
    EXPECT_EQ(screen.page.glyph_at(79, 24), 'p');
    // Only the row is set again. Whether or not the first write corrected the column, 200 and 79
    // both lead to column 79, so q goes into the last cell.
    screen.page.cursor_row = 30;
    print(screen, "q");
    EXPECT_EQ(screen.page.glyph_at(79, 23), 'q');  // the write wrapped and scrolled the page
}

TEST(SetBlink, AnyNonzeroLowByteBlinks) {
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, true}, {0x100, false}, {0x101, true}};
    for (const auto& [enable, blink] : cases) {
        Screen screen;
        // Starts from the opposite setting, so a set_blink that did nothing would fail in every
        // case.
        screen.page.blink = !blink;
        set_blink(screen, blink_from_byte(enable));
        EXPECT_EQ(screen.page.blink, blink) << enable;
    }
}

TEST(BlockWrite, CopiesFromThePageStartAndNeverPastIt) {
    std::array<std::uint8_t, 5000> source{};
    // Neighbouring bytes always differ, so a copy shifted by one byte shows up as a mismatch.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // count as passed, bytes that land on the page
    const std::pair<int, int> cases[] = {{1600, 1600}, {4000, 4000}, {1, 1}, {0, 0}, {-5, 0}, {5000, 4000}};
    for (const auto& [count, copied] : cases) {
        Screen screen;
        screen.page = lettered_page();
        TextPage expected = screen.page;
        // Counts are bytes, not cells: a count of 1 replaces the first glyph and keeps its
        // attribute. The page has 80 * 25 * 2 = 4000 bytes, so 5000 is cut to that, and -5 copies
        // nothing.
        std::copy_n(source.begin(), copied, expected.cells.begin());

        write_page_cells(screen, source.data(), count);
        SCOPED_TRACE(count);
        expect_same_page(screen.page, expected);
    }
}

struct ConsoleCase {
    const char* name;
    int col, row;  // cursor before
    // A std::string rather than a char pointer, because one case holds a NUL byte that must reach
    // the page as a glyph.
    std::string text;
    int scrolls;  // whole-page scrolls the text causes
    struct Span {
        int col, row;
        std::string glyphs;
    };
    // Positions are those after the scrolls: text printed on row 24 that causes one scroll is
    // listed on row 23.
    std::vector<Span> written;  // where the text's glyphs are afterwards
    int end_col, end_row;
};

using namespace std::string_literals;

// Writing column 79 moves the cursor on at once, without waiting for another glyph. With "PQ" from
// (78, 24), Q fills column 79, the page scrolls, both letters end on row 23 and the cursor is at
// (0, 24).
const ConsoleCase kConsoleCases[] = {
    {"plain_text", 3, 2, "Hello", 0, {{3, 2, "Hello"}}, 8, 2},
    {"carriage_return_rewrites_row", 0, 5, "Loading\rAB", 0, {{0, 5, "ABading"}}, 2, 5},
    {"ends_in_carriage_return", 4, 1, "Progress\r", 0, {{4, 1, "Progress"}}, 0, 1},
    {"newline_to_next_row_start", 10, 3, "ab\ncd", 0, {{10, 3, "ab"}, {0, 4, "cd"}}, 2, 4},
    {"wraps_after_column_79", 78, 7, "xyz", 0, {{78, 7, "xy"}, {0, 8, "z"}}, 1, 8},
    {"column_79_moves_to_next_row", 79, 3, "Z", 0, {{79, 3, "Z"}}, 0, 4},
    {"control_bytes_are_glyphs",
     0,
     0,
     "\x07\x08\x09\x00\x1b\x0c\xff"s,
     0,
     {{0, 0, "\x07\x08\x09\x00\x1b\x0c\xff"s}},
     7,
     0},
    {"column_79_of_row_24_scrolls", 78, 24, "PQ", 1, {{78, 23, "PQ"}}, 0, 24},
    {"newline_on_row_24_scrolls", 5, 24, "ok\n", 1, {{5, 23, "ok"}}, 0, 24},
    {"two_newlines_scroll_twice", 0, 23, "a\n\nb", 1, {{0, 22, "a"}, {0, 24, "b"}}, 1, 24},
    {"text_after_scroll_on_bottom_row", 79, 24, "!next", 1, {{79, 23, "!"}, {0, 24, "next"}}, 4, 24},
};

// The lettered page after whole-page scrolls: every row moved up, the opened bottom rows blank in
// the attributes the bottom row has (printing never changes attributes).
TextPage lettered_scrolled(int scrolls) {
    TextPage page = lettered_page();
    for (int row = 0; row < kScreenRows; ++row) {
        const int from = row + scrolls;
        for (int col = 0; col < kScreenCols; ++col) {
            // After one scroll, row 23 shows 'Y' in row 24's attribute. Row 24 would come from row
            // 25, so it is blank, and the min gives it row 24's own attribute.
            put_cell(page, col, row, from < kScreenRows ? static_cast<std::uint8_t>('A' + from) : ' ',
                     lettered_attr(std::min(from, kScreenRows - 1)));
        }
    }
    return page;
}

// Cases print as their names, not as raw bytes.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleOutput : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleOutput, WritesGlyphsKeepingAttributesAndMovesTheCursor) {
    const ConsoleCase& c = GetParam();
    Screen screen;
    screen.page = lettered_page();
    screen.page.cursor_col = static_cast<std::uint8_t>(c.col);
    screen.page.cursor_row = static_cast<std::uint8_t>(c.row);

    TextPage expected = lettered_scrolled(c.scrolls);
    for (const auto& span : c.written) {
        for (std::size_t i = 0; i < span.glyphs.size(); ++i) {
            // Sets only the glyph byte of the cell, leaving the attribute that lettered_scrolled
            // put there, since console output must not change it.
            expected.cells[TextPage::offset(span.col + static_cast<int>(i), span.row)] =
                static_cast<std::uint8_t>(span.glyphs[i]);
        }
    }
    expected.cursor_col = static_cast<std::uint8_t>(c.end_col);
    expected.cursor_row = static_cast<std::uint8_t>(c.end_row);

    // The length is passed explicitly, so the NUL in the control byte case does not end the text.
    screen.write(c.text.data(), c.text.size());
    expect_same_page(screen.page, expected);
    // Console output, even when it scrolls the page, does not count as a full-screen operation.
    EXPECT_FALSE(screen.taken_over);
}

INSTANTIATE_TEST_SUITE_P(Page, ConsoleOutput, testing::ValuesIn(kConsoleCases), CaseName());

// A sink that cannot show the page while the keys it is told of come (a terminal too small for
// it): the script gives each key with whether the page shows when it comes.
struct SometimesHidden : ScreenSink, KeySource {
    std::vector<std::pair<int, bool>> script;
    std::size_t next = 0;
    bool shown = true;

    void console_text(const char*, std::size_t) override {}
    void take_over() override {}
    void present(const TextPage&) override {}
    bool page_shown() const override { return shown; }
    // Updates shown before handing the key over, so page_shown, asked after this call, answers for
    // the key just returned. Past the script's end it keeps returning kKeyEnd and leaves shown
    // alone.
    int next_key() override {
        if (next == script.size()) return kKeyEnd;
        shown = script[next].second;
        return script[next++].first;
    }
};

TEST(KeyRead, DropsKeysThatComeWhileThePageCannotBeSeen) {
    SometimesHidden terminal;
    // The 0 and the F1 scan value are the two halves of one special key; both must be dropped, or
    // the second could turn up as a key of its own before 'b'.
    terminal.script = {{'a', true},        {'c', false}, {kEsc, false}, {0, false}, {scan_value(ScanCode::F1), false},
                       {kKeyMouse, false}, {'b', true}};
    Screen screen;
    // The same object is sink and key source, so reading a key can change whether the page is
    // shown.
    screen.sink = &terminal;
    screen.keys = &terminal;
    EXPECT_EQ(read_key(screen), Key::character('a'));
    EXPECT_EQ(read_key(screen), Key::character('b'));
    EXPECT_EQ(read_key(screen), Key::end());
}

}  // namespace
}  // namespace vellori::test
