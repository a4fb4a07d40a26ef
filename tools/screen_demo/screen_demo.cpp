// A demo of the text screen in a real terminal: every glyph, every colour, a box the arrows move,
// and the values the keyboard gives for each key pressed. Esc leaves and restores the terminal.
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

// The key as the values the keyboard gave for it: a character's byte, or 0 and then a scan code.
void show_key(Screen& screen, Key key) {
    char text[64];
    if (key.is_special()) {
        std::snprintf(text, sizeof text, "KEY_READ: 0, then %d (0x%02X)", key.code(), key.code());
    } else {
        const int value = key.is_mouse() ? kKeyMouse : key.code();
        std::snprintf(text, sizeof text, "KEY_READ: %d (0x%02X)", value, value);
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
void move_box(Screen& screen, Box& box, Key key) {
    scroll_up(screen, box.left, kBoxTop, box.left + kBoxWidth - 1, kBoxTop + kBoxHeight - 1, 0, 0x07);
    if (key.is(ScanCode::Left) && box.left > 0) --box.left;
    if (key.is(ScanCode::Right) && box.left < kScreenCols - kBoxWidth) ++box.left;
    if (key.is(ScanCode::Up)) box.background = (box.background + 1) % 16;
    if (key.is(ScanCode::Down)) box.background = (box.background + 15) % 16;
    draw_box(screen, box.left, box.attr());
}

void leave(Screen& screen) {
    set_blink(screen, true);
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

    set_blink(screen, false);
    scroll_up(screen, 0, 0, 79, 24, 0, 0x07);
    draw_glyphs(screen);
    draw_colours(screen);
    Box box;
    draw_box(screen, box.left, box.attr());
    show_help(screen);
    bool blink = false;
    while (true) {
        set_cursor(screen, box.left + 1, kBoxTop + 1);
        const Key key = read_key(screen);
        if (key.is_end() || key.is(kEsc)) break;
        show_key(screen, key);
        if (key.is_special()) move_box(screen, box, key);
        if (key.is('b') || key.is('B')) set_blink(screen, blink = !blink);
    }
    leave(screen);
    terminal.finish(screen.page);
    return terminal.ended_by_signal() != 0 ? 128 + terminal.ended_by_signal() : 0;
}
