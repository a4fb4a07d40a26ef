// Builds the exit screen image at compile time from its frame, its red rule and its lines of text.
#include "driver/exit_image.h"

#include <algorithm>
#include <string_view>

namespace vellori {
namespace {

using Image = std::array<std::uint8_t, EXIT_IMAGE_BYTES>;

constexpr int COLUMNS = 80;
constexpr int ROWS = 10;

constexpr std::uint8_t WHITE = 0x0F;
constexpr std::uint8_t GREY = 0x07;
constexpr std::uint8_t DARK_GREY = 0x08;
constexpr std::uint8_t BRIGHT_RED = 0x0C;
constexpr std::uint8_t RED = 0x04;
constexpr std::uint8_t BLINKING_YELLOW = 0x8E;  // blinks: the shutdown turns blinking back on

constexpr std::uint8_t BLANK = 0x20;
constexpr std::uint8_t HORIZONTAL = 0xC4;
constexpr std::uint8_t VERTICAL = 0xB3;

constexpr int FRAME_LEFT = 3;
constexpr int FRAME_RIGHT = 72;
constexpr int FRAME_TOP = 1;
constexpr int FRAME_BOTTOM = 9;

constexpr int RULE_ROW = 3;
constexpr int RULE_FIRST = 5;
constexpr int RULE_LAST = 70;

struct Corner {
    int column;
    int row;
    std::uint8_t glyph;
};

constexpr std::array<Corner, 4> corners{{
    {FRAME_LEFT, FRAME_TOP, 0xDA},
    {FRAME_RIGHT, FRAME_TOP, 0xBF},
    {FRAME_LEFT, FRAME_BOTTOM, 0xC0},
    {FRAME_RIGHT, FRAME_BOTTOM, 0xD9},
}};

struct TextRun {
    int row;
    int first_column;
    int last_column;
    std::uint8_t attr;
    std::string_view text;
};

constexpr std::array<TextRun, 7> text_runs{{
    {2, 5, 11, BRIGHT_RED, "Vellori"},
    {2, 13, 51, WHITE, "A full-screen map editor for ten levels"},
    {2, 63, 70, GREY, "Ver. 2.0"},
    {4, 5, 36, WHITE, "Thank you for using this editor."},
    {5, 5, 52, WHITE, "Your levels live in maphead.wl1 and maptemp.wl1."},
    {6, 5, 48, WHITE, "Each save keeps the previous files as *.old."},
    {8, 5, 62, GREY, "Glyphs, colours and names of codes live in the .cdt files."},
}};

// Each text fills its columns exactly and starts and ends with a character that shows.
constexpr bool fills_its_columns(const TextRun& run) {
    return static_cast<int>(run.text.size()) == run.last_column - run.first_column + 1 &&
           run.text.front() != ' ' && run.text.back() != ' ';
}
static_assert(std::all_of(text_runs.begin(), text_runs.end(), fills_its_columns));

constexpr void put(Image& image, int column, int row, std::uint8_t glyph, std::uint8_t attr) {
    const auto cell = static_cast<std::size_t>((row * COLUMNS + column) * 2);
    image[cell] = glyph;
    image[cell + 1] = attr;
}

// Along each edge the frame alternates between dark grey and blinking yellow; the top and the
// right edge are dark grey where the column or row is even, the bottom and the left edge where
// it is odd.
constexpr std::uint8_t edge_attr(int position, bool dark_when_even) {
    return (position % 2 == 0) == dark_when_even ? DARK_GREY : BLINKING_YELLOW;
}

constexpr void draw_frame(Image& image) {
    for (int column = FRAME_LEFT + 1; column < FRAME_RIGHT; ++column) {
        put(image, column, FRAME_TOP, HORIZONTAL, edge_attr(column, true));
        put(image, column, FRAME_BOTTOM, HORIZONTAL, edge_attr(column, false));
    }
    for (int row = FRAME_TOP + 1; row < FRAME_BOTTOM; ++row) {
        put(image, FRAME_LEFT, row, VERTICAL, edge_attr(row, false));
        put(image, FRAME_RIGHT, row, VERTICAL, edge_attr(row, true));
    }
    for (const Corner& corner : corners) {
        put(image, corner.column, corner.row, corner.glyph, BLINKING_YELLOW);
    }
}

// Every cell not drawn over stays a white blank, which shows black like any blank.
constexpr Image build_exit_image() {
    Image image{};
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < COLUMNS; ++column) put(image, column, row, BLANK, WHITE);
    }
    draw_frame(image);
    for (int column = RULE_FIRST; column <= RULE_LAST; ++column) {
        put(image, column, RULE_ROW, HORIZONTAL, RED);
    }
    for (const TextRun& run : text_runs) {
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            put(image, run.first_column + static_cast<int>(i), run.row,
                static_cast<std::uint8_t>(run.text[i]), run.attr);
        }
    }
    return image;
}

}  // namespace

constexpr Image exit_image = build_exit_image();

}  // namespace vellori
