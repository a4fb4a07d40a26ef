// Builds the exit screen image at compile time from its frame, its red rule and its lines of text.
#include "driver/exit_image.h"

#include <algorithm>
#include <string_view>

namespace vellori {
namespace {

using Image = std::array<std::uint8_t, kExitImageBytes>;

constexpr int kColumns = 80;
constexpr int kRows = 10;

constexpr std::uint8_t kWhite = 0x0F;
constexpr std::uint8_t kGrey = 0x07;
constexpr std::uint8_t kDarkGrey = 0x08;
constexpr std::uint8_t kBrightRed = 0x0C;
constexpr std::uint8_t kRed = 0x04;
constexpr std::uint8_t kBlinkingYellow = 0x8E;  // blinks: the shutdown turns blinking back on

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kVertical = 0xB3;

constexpr int kFrameLeft = 3;
constexpr int kFrameRight = 72;
constexpr int kFrameTop = 1;
constexpr int kFrameBottom = 9;

constexpr int kRuleRow = 3;
constexpr int kRuleFirst = 5;
constexpr int kRuleLast = 70;

struct Corner {
    int column;
    int row;
    std::uint8_t glyph;
};

constexpr std::array<Corner, 4> kCorners{{
    {kFrameLeft, kFrameTop, 0xDA},
    {kFrameRight, kFrameTop, 0xBF},
    {kFrameLeft, kFrameBottom, 0xC0},
    {kFrameRight, kFrameBottom, 0xD9},
}};

struct TextRun {
    int row;
    int first_column;
    int last_column;
    std::uint8_t attr;
    std::string_view text;
};

constexpr std::array<TextRun, 7> kTextRuns{{
    {2, 5, 11, kBrightRed, "Vellori"},
    {2, 13, 51, kWhite, "A full-screen map editor for ten levels"},
    {2, 63, 70, kGrey, "Ver. 2.0"},
    {4, 5, 36, kWhite, "Thank you for using this editor."},
    {5, 5, 52, kWhite, "Your levels live in maphead.wl1 and maptemp.wl1."},
    {6, 5, 48, kWhite, "Each save keeps the previous files as *.old."},
    {8, 5, 62, kGrey, "Glyphs, colours and names of codes live in the .cdt files."},
}};

// Each text fills its columns exactly and starts and ends with a character that shows.
constexpr bool fills_its_columns(const TextRun& run) {
    return static_cast<int>(run.text.size()) == run.last_column - run.first_column + 1 && run.text.front() != ' ' &&
           run.text.back() != ' ';
}
static_assert(std::all_of(kTextRuns.begin(), kTextRuns.end(), fills_its_columns));

constexpr void put(Image& image, int column, int row, std::uint8_t glyph, std::uint8_t attr) {
    const auto cell = static_cast<std::size_t>((row * kColumns + column) * 2);
    image[cell] = glyph;
    image[cell + 1] = attr;
}

// Along each edge the frame alternates between dark grey and blinking yellow; the top and the
// right edge are dark grey where the column or row is even, the bottom and the left edge where
// it is odd.
constexpr std::uint8_t edge_attr(int position, bool dark_when_even) {
    return (position % 2 == 0) == dark_when_even ? kDarkGrey : kBlinkingYellow;
}

constexpr void draw_frame(Image& image) {
    for (int column = kFrameLeft + 1; column < kFrameRight; ++column) {
        put(image, column, kFrameTop, kHorizontal, edge_attr(column, true));
        put(image, column, kFrameBottom, kHorizontal, edge_attr(column, false));
    }
    for (int row = kFrameTop + 1; row < kFrameBottom; ++row) {
        put(image, kFrameLeft, row, kVertical, edge_attr(row, false));
        put(image, kFrameRight, row, kVertical, edge_attr(row, true));
    }
    for (const Corner& corner : kCorners) {
        put(image, corner.column, corner.row, corner.glyph, kBlinkingYellow);
    }
}

// Every cell not drawn over stays a white blank, which shows black like any blank.
constexpr Image build_exit_image() {
    Image image{};
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) put(image, column, row, kBlank, kWhite);
    }
    draw_frame(image);
    for (int column = kRuleFirst; column <= kRuleLast; ++column) {
        put(image, column, kRuleRow, kHorizontal, kRed);
    }
    for (const TextRun& run : kTextRuns) {
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            put(image, run.first_column + static_cast<int>(i), run.row, static_cast<std::uint8_t>(run.text[i]),
                run.attr);
        }
    }
    return image;
}

}  // namespace

constexpr Image kExitImage = build_exit_image();

}  // namespace vellori
