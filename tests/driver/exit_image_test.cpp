// Tests of the exit screen image: its frame, its rule, where each line of text stands, the blanks.
#include "driver/exit_image.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vellori {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 10;

struct Cell {
    std::uint8_t glyph;
    std::uint8_t attr;
};

Cell cell_at(int column, int row) {
    const auto i = static_cast<std::size_t>((row * kColumns + column) * 2);
    return {kExitImage[i], kExitImage[i + 1]};
}

// A straight piece of frame or rule; along it the attribute depends on whether the column (on a
// row) or the row (on a column) is even or odd.
struct Line {
    int first_column, last_column, first_row, last_row;
    std::uint8_t glyph, attr_even, attr_odd;
};

constexpr Line kLines[] = {
    {3, 3, 1, 1, 0xDA, 0x8E, 0x8E},    // top-left corner
    {4, 71, 1, 1, 0xC4, 0x08, 0x8E},   // top edge
    {72, 72, 1, 1, 0xBF, 0x8E, 0x8E},  // top-right corner
    {3, 3, 2, 8, 0xB3, 0x8E, 0x08},    // left edge
    {72, 72, 2, 8, 0xB3, 0x08, 0x8E},  // right edge
    {3, 3, 9, 9, 0xC0, 0x8E, 0x8E},    // bottom-left corner
    {4, 71, 9, 9, 0xC4, 0x8E, 0x08},   // bottom edge
    {72, 72, 9, 9, 0xD9, 0x8E, 0x8E},  // bottom-right corner
    {5, 70, 3, 3, 0xC4, 0x04, 0x04},   // the red rule under the title line
};

struct TextRun {
    int row, first_column, last_column;
    std::uint8_t attr;
};

constexpr TextRun kRuns[] = {
    {2, 5, 11, 0x0C}, {2, 13, 51, 0x0F}, {2, 63, 70, 0x07}, {4, 5, 36, 0x0F},
    {5, 5, 52, 0x0F}, {6, 5, 48, 0x0F},  {8, 5, 62, 0x07},
};

// Attributes with a black background, so that a blank in any of them shows black.
constexpr std::string_view kBlackBlankAttrs = "\x0F\x07\x08\x0C\x04\x8E";

bool covered(int column, int row) {
    for (const Line& l : kLines) {
        if (column >= l.first_column && column <= l.last_column && row >= l.first_row && row <= l.last_row) {
            return true;
        }
    }
    for (const TextRun& r : kRuns) {
        if (row == r.row && column >= r.first_column && column <= r.last_column) return true;
    }
    return false;
}

TEST(ExitImage, FrameAndRuleAlternateAsLaidOut) {
    for (const Line& l : kLines) {
        for (int row = l.first_row; row <= l.last_row; ++row) {
            for (int column = l.first_column; column <= l.last_column; ++column) {
                const int position = l.first_row == l.last_row ? column : row;
                const Cell cell = cell_at(column, row);
                SCOPED_TRACE(::testing::Message() << "column " << column << " row " << row);
                EXPECT_EQ(cell.glyph, l.glyph);
                EXPECT_EQ(cell.attr, position % 2 == 0 ? l.attr_even : l.attr_odd);
            }
        }
    }
}

TEST(ExitImage, TextRunsFillTheirColumnsInTheirColours) {
    for (const TextRun& r : kRuns) {
        SCOPED_TRACE(::testing::Message() << "row " << r.row << " from column " << r.first_column);
        EXPECT_NE(cell_at(r.first_column, r.row).glyph, ' ');
        EXPECT_NE(cell_at(r.last_column, r.row).glyph, ' ');
        for (int column = r.first_column; column <= r.last_column; ++column) {
            const Cell cell = cell_at(column, r.row);
            EXPECT_GE(cell.glyph, 0x20) << column;
            EXPECT_LT(cell.glyph, 0x7F) << column;
            EXPECT_EQ(cell.attr, r.attr) << column;
        }
    }
}

TEST(ExitImage, EveryOtherCellIsABlankThatShowsBlack) {
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            if (covered(column, row)) continue;
            const Cell cell = cell_at(column, row);
            SCOPED_TRACE(::testing::Message() << "column " << column << " row " << row);
            EXPECT_EQ(cell.glyph, ' ');
            EXPECT_NE(kBlackBlankAttrs.find(static_cast<char>(cell.attr)), std::string_view::npos);
            const bool white_row = row == 0 || (row == 7 && column >= 4 && column <= 71);
            if (white_row) {
                EXPECT_EQ(cell.attr, 0x0F);
            }
        }
    }
}

TEST(Banner, CreditFitsTheLineAfterTitleAndThreeBlanks) {
    const std::string_view credit = kBannerCredit;
    const std::string_view title = "Vellori V2.0";
    ASSERT_FALSE(credit.empty());
    EXPECT_NE(credit.front(), ' ');
    EXPECT_LE(title.size() + 3 + credit.size(), 79u);
}

}  // namespace
}  // namespace vellori
