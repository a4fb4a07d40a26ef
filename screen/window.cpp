// Text windows and string output: clearing, one-row scrolls, pushed lines and cut strings.
#include "screen/window.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellori {
namespace {

// Flags are 16-bit values: only their low 16 bits say yes or no.
constexpr bool flag_set(int flag) { return static_cast<std::int16_t>(flag) != 0; }

constexpr int LINE_MAX = 80;

// The window's width in signed 16 bits, held to 0..80: a window with right < left has none.
int line_width(const TEXT_WINDOW& window) {
    const auto width = static_cast<std::int16_t>(window.right - window.left + 1);
    return std::clamp<int>(width, 0, LINE_MAX);
}

}  // namespace

void WIN_CLEAR(Screen& screen, const TEXT_WINDOW& window) {
    BIOS_SCROLL_UP(screen, window.left, window.top, window.right, window.bottom, 0, window.attr);
}

void WIN_SCROLL(Screen& screen, const TEXT_WINDOW& window, int up) {
    if (flag_set(up)) {
        BIOS_SCROLL_UP(screen, window.left, window.top, window.right, window.bottom, 1, window.attr);
    } else {
        BIOS_SCROLL_DOWN(screen, window.left, window.top, window.right, window.bottom, 1, window.attr);
    }
}

void WIN_PUTLINE(Screen& screen, const TEXT_WINDOW& window, const char* text, int scroll) {
    std::array<char, LINE_MAX + 1> line{};  // zero-filled, so the copy is always terminated
    std::copy(text, std::find(text, text + line_width(window), '\0'), line.begin());
    PUT_STRING_AT(screen, window.left, window.bottom, line.data(), window.attr);
    if (flag_set(scroll)) WIN_SCROLL(screen, window, 1);
    BIOS_GOTOXY(screen, window.left, window.bottom);
}

void PUT_STRING_AT(Screen& screen, int col, int row, const char* text, int attr) {
    const int first = col & 0xFF;
    const int fits = SCREEN_COLS - first;  // 0 or less once col is 80 or more
    const int length = static_cast<int>(std::strlen(text));
    const int count = std::min(length, fits);
    for (int i = 0; i < count; ++i) {
        BIOS_GOTOXY(screen, first + i, row);
        BIOS_PUTCH(screen, static_cast<std::uint8_t>(text[i]), attr);
    }
}

}  // namespace vellori
