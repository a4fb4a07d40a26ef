// A demo of the text screen in a real terminal: every glyph, every colour, a box the arrows move,
// and the read_key values of each key pressed. Esc leaves and restores the terminal.
#include <cstdio>
#include <string>

#include "screen/page/text_screen.h"
#include "screen/page/window.h"
#include "screen/terminal/terminal.h"

namespace {

using namespace vellori;

constexpr int kGlyphsLeft = 2;
constexpr int kColoursLeft = 40;
constexpr int kGridTop = 2;
constexpr int kBoxTop = 19;
constexpr int kBoxWidth = 6;
constexpr int kBoxHeight = 3;
constexpr int kKeysRow = 24;
constexpr int kTextAttr = 0x0F;
constexpr int kEsc = 0x1B;

struct Scan {
    static constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
};

char hex_digit(int value) { return "0123456789ABCDEF"[value & 15]; }

// All 256 characters, sixteen to a row, with the high and low hex digit along the edges.
void draw_glyphs(Screen& screen) {
    put_string_at(screen, kGlyphsLeft, kGridTop - 2, "code page 437", kTextAttr);
    for (int i = 0; i < 16; ++i) {
        const char digit[2] = {hex_digit(i), '\0'};
        put_string_at(screen, kGlyphsLeft + 2 + 2 * i, kGridTop - 1, digit, 0x08);
        put_string_at(screen, kGlyphsLeft, kGridTop + i, digit, 0x08);
    }
    for (int code = 0; code < 256; ++code) {
        set_cursor(screen, kGlyphsLeft + 2 + 2 * (code % 16), kGridTop + code / 16);
        put_glyph(screen, code, 0x07);
    }
}

// Every attribute: background down, foreground across, each cell showing its own hex value.
void draw_colours(Screen& screen) {
    put_string_at(screen, kColoursLeft, kGridTop - 2, "attributes (B toggles blink)", kTextAttr);
    for (int attr = 0; attr < 256; ++attr) {
        const int col = kColoursLeft + 2 * (attr % 16);
        const int row = kGridTop + attr / 16;
        const char value[3] = {hex_digit(attr >> 4), hex_digit(attr), '\0'};
        put_string_at(screen, col, row, value, attr);
    }
}

void draw_box(Screen& screen, int left, int attr) {
    const char* const rows[kBoxHeight] = {"\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA\xB0\xB1\xB2\xDB\xBA",
                                          "\xC8\xCD\xCD\xCD\xCD\xBC"};
    for (int r = 0; r < kBoxHeight; ++r) put_string_at(screen, left, kBoxTop + r, rows[r], attr);
}

void show_help(Screen& screen) {
    put_string_at(screen, 0, kKeysRow - 1, "Left/Right move the box, Up/Down colour it, B toggles blink, Esc leaves",
                  kTextAttr);
}

void show_key(Screen& screen, int first, int second) {
    char text[64];
    if (first == 0) {
        std::snprintf(text, sizeof text, "KEY_READ: 0, then %d (0x%02X)", second, second);
    } else {
        std::snprintf(text, sizeof text, "KEY_READ: %d (0x%02X)", first, first);
    }
    scroll_up(screen, 0, kKeysRow, 79, kKeysRow, 0, 0x1F);
    put_string_at(screen, 1, kKeysRow, text, 0x1F);
}

struct Box {
    int left = 0;
    int background = 0;
    int attr() const { return background << 4 | 0x0E; }
};

// Left and Right move the box along its rows; Up and Down step through its background colours.
void move_box(Screen& screen, Box& box, int scan) {
    scroll_up(screen, box.left, kBoxTop, box.left + kBoxWidth - 1, kBoxTop + kBoxHeight - 1, 0, 0x07);
    if (scan == Scan::kLeft && box.left > 0) --box.left;
    if (scan == Scan::kRight && box.left < kScreenCols - kBoxWidth) ++box.left;
    if (scan == Scan::kUp) box.background = (box.background + 1) % 16;
    if (scan == Scan::kDown) box.background = (box.background + 15) % 16;
    draw_box(screen, box.left, box.attr());
}

void leave(Screen& screen) {
    set_blink(screen, 1);
    scroll_up(screen, 0, 0, 79, 24, 0, 0x07);
    set_cursor(screen, 0, 0);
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

    set_blink(screen, 0);
    scroll_up(screen, 0, 0, 79, 24, 0, 0x07);
    draw_glyphs(screen);
    draw_colours(screen);
    Box box;
    draw_box(screen, box.left, box.attr());
    show_help(screen);
    bool blink = false;
    while (true) {
        set_cursor(screen, box.left + 1, kBoxTop + 1);
        const int first = read_key(screen);
        if (first == kKeyEnd || first == kEsc) break;
        const int second = first == 0 ? read_key(screen) : 0;
        if (second == kKeyEnd) break;
        show_key(screen, first, second);
        if (first == 0) move_box(screen, box, second);
        if (first == 'b' || first == 'B') set_blink(screen, blink = !blink);
    }
    leave(screen);
    terminal.finish(screen.page);
    return terminal.ended_by_signal() != 0 ? 128 + terminal.ended_by_signal() : 0;
}
