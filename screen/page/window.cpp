// Text windows and string output: clearing, one-row scrolls, pushed lines and cut strings.
#include "screen/page/window.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellori {
namespace {

constexpr int kLineMax = 80;

// The window's width in signed 16 bits, held to 0..80: a window with right < left has none.
int line_width(const TextWindow& window) {
    const auto width = static_cast<std::int16_t>(window.right - window.left + 1);
    return std::clamp<int>(width, 0, kLineMax);
}

// The cells of text (up to its NUL byte or text_max) from (col, row), then blanks up to cells in
// all, cut at column 79, in one pass, as placing the cursor on each and writing it would leave
// them (the key path shows a cell's information after every key); the cursor ends on the last.
void put_cells(Screen& screen, int col, int row, const char* text, int text_max, int cells, int attr) {
    const int first = col & 0xFF;
    const int fits = kScreenCols - first;  // 0 or less once col is 80 or more
    const int text_fits = std::min(fits, text_max);
    if (fits <= 0 || ((text_fits <= 0 || text[0] == '\0') && cells <= 0)) return;
    take_over_screen(screen);
    const auto cell_attr = static_cast<std::uint8_t>(attr & 0xFF);
    const int held_row = std::min(row & 0xFF, kScreenRows - 1);
    std::uint8_t* at = &screen.page.cells[TextPage::offset(first, held_row)];
    int count = 0;
    for (; count < text_fits && text[count] != '\0'; ++count) {
        at[2 * count] = static_cast<std::uint8_t>(text[count]);
        at[2 * count + 1] = cell_attr;
    }
    for (const int end = std::min(cells, fits); count < end; ++count) {
        at[2 * count] = ' ';
        at[2 * count + 1] = cell_attr;
    }
    set_cursor(screen, first + count - 1, row);
}

// Where a run of count cells from (col, row) begins on the page, with how many of them fit before
// column 80 (none: nothing to write, and the screen is not taken over).
struct CellRun {
    std::uint8_t* at = nullptr;
    int first = 0;
    int count = 0;
};
CellRun cell_run(Screen& screen, int col, int row, int count) {
    const int first = col & 0xFF;
    const int fits = std::min(kScreenCols - first, count);
    if (fits <= 0) return {};
    take_over_screen(screen);
    const int held_row = std::min(row & 0xFF, kScreenRows - 1);
    return {&screen.page.cells[TextPage::offset(first, held_row)], first, fits};
}

}  // namespace

void put_glyphs_at(Screen& screen, int col, int row, const std::uint8_t* glyphs, const std::uint8_t* attrs, int count) {
    const CellRun run = cell_run(screen, col, row, count);
    for (int i = 0; i < run.count; ++i) {
        run.at[2 * i] = glyphs[i];
        run.at[2 * i + 1] = attrs[i];
    }
    if (run.count > 0) set_cursor(screen, run.first + run.count - 1, row);
}

void put_cell_pairs_at(Screen& screen, int col, int row, const std::uint8_t* cells, int count) {
    const CellRun run = cell_run(screen, col, row, count);
    if (run.count <= 0) return;
    std::memcpy(run.at, cells, static_cast<std::size_t>(2 * run.count));
    set_cursor(screen, run.first + run.count - 1, row);
}

void clear_window(Screen& screen, const TextWindow& window) {
    scroll_up(screen, window.left, window.top, window.right, window.bottom, 0, window.attr);
}

void scroll_window(Screen& screen, const TextWindow& window, WindowScroll direction) {
    if (direction == WindowScroll::Up) {
        scroll_up(screen, window.left, window.top, window.right, window.bottom, 1, window.attr);
    } else {
        scroll_down(screen, window.left, window.top, window.right, window.bottom, 1, window.attr);
    }
}

void put_window_line(Screen& screen, const TextWindow& window, const char* text, AfterLine after) {
    std::array<char, kLineMax + 1> line{};  // zero-filled, so the copy is always terminated
    std::copy(text, std::find(text, text + line_width(window), '\0'), line.begin());
    put_string_at(screen, window.left, window.bottom, line.data(), window.attr);
    if (after == AfterLine::PushUp) scroll_window(screen, window, WindowScroll::Up);
    set_cursor(screen, window.left, window.bottom);
}

void put_string_at(Screen& screen, int col, int row, const char* text, int attr) {
    put_cells(screen, col, row, text, kScreenCols, 0, attr);
}

void put_field_at(Screen& screen, int col, int row, const char* text, int width, int attr) {
    put_cells(screen, col, row, text, width, width, attr);
}

}  // namespace vellori
