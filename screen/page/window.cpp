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

}  // namespace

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
    const int first = col & 0xFF;
    const int fits = kScreenCols - first;  // 0 or less once col is 80 or more
    const int length = static_cast<int>(std::strlen(text));
    const int count = std::min(length, fits);
    for (int i = 0; i < count; ++i) {
        set_cursor(screen, first + i, row);
        put_glyph(screen, static_cast<std::uint8_t>(text[i]), attr);
    }
}

}  // namespace vellori
