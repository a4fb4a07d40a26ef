// A demo of the text screen in a real terminal: every glyph, every colour, a box the arrows move,
// and the KEY_READ values of each key pressed. Esc leaves and restores the terminal.
#include <cstdio>
#include <string>

#include "screen/bios.h"
#include "screen/window.h"
#include "screen/terminal/terminal.h"

namespace {

using namespace vellori;

constexpr int GLYPHS_LEFT = 2;
constexpr int COLOURS_LEFT = 40;
constexpr int GRID_TOP = 2;
constexpr int BOX_TOP = 19;
constexpr int BOX_WIDTH = 6;
constexpr int BOX_HEIGHT = 3;
constexpr int KEYS_ROW = 24;
constexpr int TEXT_ATTR = 0x0F;
constexpr int ESC = 0x1B;

struct Scan {
    static constexpr int UP = 72, DOWN = 80, LEFT = 75, RIGHT = 77;
};

char hex_digit(int value) { return "0123456789ABCDEF"[value & 15]; }

// All 256 characters, sixteen to a row, with the high and low hex digit along the edges.
void draw_glyphs(Screen& screen) {
    PUT_STRING_AT(screen, GLYPHS_LEFT, GRID_TOP - 2, "code page 437", TEXT_ATTR);
    for (int i = 0; i < 16; ++i) {
        const char digit[2] = {hex_digit(i), '\0'};
        PUT_STRING_AT(screen, GLYPHS_LEFT + 2 + 2 * i, GRID_TOP - 1, digit, 0x08);
        PUT_STRING_AT(screen, GLYPHS_LEFT, GRID_TOP + i, digit, 0x08);
    }
    for (int code = 0; code < 256; ++code) {
        BIOS_GOTOXY(screen, GLYPHS_LEFT + 2 + 2 * (code % 16), GRID_TOP + code / 16);
        BIOS_PUTCH(screen, code, 0x07);
    }
}

// Every attribute: background down, foreground across, each cell showing its own hex value.
void draw_colours(Screen& screen) {
    PUT_STRING_AT(screen, COLOURS_LEFT, GRID_TOP - 2, "attributes (B toggles blink)", TEXT_ATTR);
    for (int attr = 0; attr < 256; ++attr) {
        const int col = COLOURS_LEFT + 2 * (attr % 16);
        const int row = GRID_TOP + attr / 16;
        const char value[3] = {hex_digit(attr >> 4), hex_digit(attr), '\0'};
        PUT_STRING_AT(screen, col, row, value, attr);
    }
}

void draw_box(Screen& screen, int left, int attr) {
    const char* const rows[BOX_HEIGHT] = {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA\xB0\xB1\xB2\xDB\xBA",
                                               "\xC8\xCD\xCD\xCD\xCD\xBC"};
    for (int r = 0; r < BOX_HEIGHT; ++r) PUT_STRING_AT(screen, left, BOX_TOP + r, rows[r], attr);
}

void show_help(Screen& screen) {
    PUT_STRING_AT(screen, 0, KEYS_ROW - 1, "Left/Right move the box, Up/Down colour it, B toggles blink, Esc leaves", TEXT_ATTR);
}

void show_key(Screen& screen, int first, int second) {
    char text[64];
    if (first == 0) {
        std::snprintf(text, sizeof text, "KEY_READ: 0, then %d (0x%02X)", second, second);
    } else {
        std::snprintf(text, sizeof text, "KEY_READ: %d (0x%02X)", first, first);
    }
    BIOS_SCROLL_UP(screen, 0, KEYS_ROW, 79, KEYS_ROW, 0, 0x1F);
    PUT_STRING_AT(screen, 1, KEYS_ROW, text, 0x1F);
}

struct Box {
    int left = 0;
    int background = 0;
    int attr() const { return background << 4 | 0x0E; }
};

// Left and Right move the box along its rows; Up and Down step through its background colours.
void move_box(Screen& screen, Box& box, int scan) {
    BIOS_SCROLL_UP(screen, box.left, BOX_TOP, box.left + BOX_WIDTH - 1, BOX_TOP + BOX_HEIGHT - 1, 0, 0x07);
    if (scan == Scan::LEFT && box.left > 0) --box.left;
    if (scan == Scan::RIGHT && box.left < SCREEN_COLS - BOX_WIDTH) ++box.left;
    if (scan == Scan::UP) box.background = (box.background + 1) % 16;
    if (scan == Scan::DOWN) box.background = (box.background + 15) % 16;
    draw_box(screen, box.left, box.attr());
}

void leave(Screen& screen) {
    BIOS_SET_BLINK(screen, 1);
    BIOS_SCROLL_UP(screen, 0, 0, 79, 24, 0, 0x07);
    BIOS_GOTOXY(screen, 0, 0);
    print(screen, "Screen demo finished.\n");
}

}  // namespace

int main() {
    TerminalProfile profile;
    std::string error;
    if (!read_terminal_profile(current_terminal_env(), profile, error)) {
        std::fprintf(stderr, "screen_demo: %s\n", error.c_str());
        return 1;
    }
    if (!profile.notice.empty()) std::fprintf(stderr, "screen_demo: %s\n", profile.notice.c_str());
    Terminal terminal(profile);
    if (!terminal.start(error)) {
        std::fprintf(stderr, "screen_demo: %s\n", error.c_str());
        return 1;
    }
    Screen screen;
    screen.sink = &terminal;
    screen.keys = &terminal;
    print(screen, "Screen demo: line mode text first, with a shade: \xB1\xB1\xB1\n");

    BIOS_SET_BLINK(screen, 0);
    BIOS_SCROLL_UP(screen, 0, 0, 79, 24, 0, 0x07);
    draw_glyphs(screen);
    draw_colours(screen);
    Box box;
    draw_box(screen, box.left, box.attr());
    show_help(screen);
    bool blink = false;
    while (true) {
        BIOS_GOTOXY(screen, box.left + 1, BOX_TOP + 1);
        const int first = KEY_READ(screen);
        if (first == KEY_END || first == ESC) break;
        const int second = first == 0 ? KEY_READ(screen) : 0;
        if (second == KEY_END) break;
        show_key(screen, first, second);
        if (first == 0) move_box(screen, box, second);
        if (first == 'b' || first == 'B') BIOS_SET_BLINK(screen, blink = !blink);
    }
    leave(screen);
    terminal.finish(screen.page);
    return terminal.ended_by_signal() != 0 ? 128 + terminal.ended_by_signal() : 0;
}
