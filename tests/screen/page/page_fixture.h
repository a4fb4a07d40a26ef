// A page whose rows show where they came from, and a row-by-row page comparison, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/page/testing.h"
#include "screen/page/text_screen.h"

namespace vellori::test {

// Row r holds the letter 'A' + r in attribute 0x40 + r, so a moved row shows where it came from.
constexpr std::uint8_t lettered_attr(int row) { return static_cast<std::uint8_t>(0x40 + row); }

inline TextPage lettered_page() {
    TextPage page;
    for (int row = 0; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenCols; ++col) {
            page.cells[TextPage::offset(col, row)] = static_cast<std::uint8_t>('A' + row);
            page.cells[TextPage::offset(col, row) + 1] = lettered_attr(row);
        }
    }
    page.cursor_col = 33;
    page.cursor_row = 12;
    return page;
}

inline void put_cell(TextPage& page, int col, int row, std::uint8_t glyph, std::uint8_t attr) {
    page.cells[TextPage::offset(col, row)] = glyph;
    page.cells[TextPage::offset(col, row) + 1] = attr;
}

// Writes text on row from col, every cell in attr.
inline void put_span(TextPage& page, int col, int row, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        put_cell(page, col + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attr);
    }
}

struct Rect {
    int left, top, right, bottom;
};

// The lettered page after a rectangle's rows moved or were blanked: rows[i] is the letter that
// row top + i of the rectangle shows, with that letter's attribute, or ' ' for a row blank in
// blank_attr. The rows outside the rectangle and its other columns keep their letters.
inline TextPage lettered_with_rect(const Rect& rect, std::string_view rows, std::uint8_t blank_attr) {
    TextPage page = lettered_page();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = rect.top + static_cast<int>(i);
        const bool blank = rows[i] == ' ';
        const auto attr = blank ? blank_attr : lettered_attr(rows[i] - 'A');
        for (int col = rect.left; col <= rect.right; ++col)
            put_cell(page, col, row, static_cast<std::uint8_t>(rows[i]), attr);
    }
    return page;
}

// Compares glyphs and attributes row by row, so a failure names the rows that differ.
inline void expect_same_page(const TextPage& actual, const TextPage& expected) {
    for (int row = 0; row < kScreenRows; ++row) {
        EXPECT_EQ(row_text(actual, row), row_text(expected, row)) << "glyphs of row " << row;
        EXPECT_EQ(row_attrs(actual, row), row_attrs(expected, row)) << "attributes of row " << row;
    }
    EXPECT_EQ(actual.cursor_col, expected.cursor_col) << "cursor column";
    EXPECT_EQ(actual.cursor_row, expected.cursor_row) << "cursor row";
    EXPECT_EQ(actual.blink, expected.blink) << "blink";
}

// Names each case of a table after its name field.
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace vellori::test
