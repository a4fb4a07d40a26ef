// The text page's services: console output, cursor placing, character writes, rectangle scrolls,
// the blink switch, the block write and the keyboard read, all acting on Screen::page.
#include "screen/page/text_screen.h"

#include <algorithm>
#include <cstring>

namespace vellori {
namespace {

constexpr int kLastCol = kScreenCols - 1;
constexpr int kLastRow = kScreenRows - 1;
constexpr std::uint8_t kBlankGlyph = 0x20;
constexpr std::size_t kRowBytes = 2 * kScreenCols;

// The services take their arguments in 8-bit registers: higher bits never reach them.
constexpr std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// A rectangle of whole cells, both bounds included, lying on the page.
struct Rect {
    int left, top, right, bottom;
};

// The page is plain data that anyone may set; a cursor placed off it by hand must not let a write
// land outside the page, so writes first hold it to the last column and row.
void hold_cursor_on_page(TextPage& page) {
    page.cursor_col = std::min(page.cursor_col, static_cast<std::uint8_t>(kLastCol));
    page.cursor_row = std::min(page.cursor_row, static_cast<std::uint8_t>(kLastRow));
}

void copy_span(TextPage& page, int from_row, int to_row, int left, int right) {
    const auto span = static_cast<std::size_t>(2 * (right - left + 1));
    std::memmove(&page.cells[TextPage::offset(left, to_row)], &page.cells[TextPage::offset(left, from_row)], span);
}

void blank_span(TextPage& page, int row, int left, int right, std::uint8_t attr) {
    for (int col = left; col <= right; ++col) {
        page.cells[TextPage::offset(col, row)] = kBlankGlyph;
        page.cells[TextPage::offset(col, row) + 1] = attr;
    }
}

// Moves the rectangle's rows by lines towards its top (up) or its bottom, blanking the rows that
// open. Zero lines, or as many as the rectangle has rows, blank all of it.
void scroll_rect(TextPage& page, const Rect& rect, int lines, std::uint8_t attr, bool up) {
    const int height = rect.bottom - rect.top + 1;
    const int kept = (lines == 0 || lines >= height) ? 0 : height - lines;
    // Rows are filled from the edge the content moves towards, so no source is overwritten early.
    const auto row_at = [&](int i) { return up ? rect.top + i : rect.bottom - i; };
    const int shift = up ? lines : -lines;
    for (int i = 0; i < kept; ++i) copy_span(page, row_at(i) + shift, row_at(i), rect.left, rect.right);
    for (int i = kept; i < height; ++i) blank_span(page, row_at(i), rect.left, rect.right, attr);
    if (kept > 0) {
        page.scrolled.add({static_cast<std::uint8_t>(rect.left), static_cast<std::uint8_t>(rect.top),
                           static_cast<std::uint8_t>(rect.right), static_cast<std::uint8_t>(rect.bottom),
                           static_cast<std::uint8_t>(lines), up});
    }
}

// Console output scrolls the whole page: the rows move up and the new bottom row is blank in the
// attributes the bottom row had, cell by cell, since printing never changes attributes.
void scroll_page_for_console(TextPage& page) {
    std::memmove(&page.cells[0], &page.cells[kRowBytes], kRowBytes * kLastRow);
    for (int col = 0; col < kScreenCols; ++col) page.cells[TextPage::offset(col, kLastRow)] = kBlankGlyph;
    page.scrolled.add({0, 0, kLastCol, kLastRow, 1, true});
}

void console_new_line(TextPage& page) {
    page.cursor_col = 0;
    if (page.cursor_row < kLastRow) {
        ++page.cursor_row;
    } else {
        scroll_page_for_console(page);
    }
}

// Carriage return and newline move the cursor; every other byte is a glyph, written into the
// cell under the cursor with that cell's attribute left as it was.
void console_byte(TextPage& page, std::uint8_t byte) {
    switch (byte) {
    case '\r':
        page.cursor_col = 0;
        return;
    case '\n':
        console_new_line(page);
        return;
    default:
        break;
    }
    page.cells[TextPage::offset(page.cursor_col, page.cursor_row)] = byte;
    if (page.cursor_col < kLastCol) {
        ++page.cursor_col;
    } else {
        console_new_line(page);
    }
}

// The service sees the low bytes of the bounds and clips the rectangle to the page; a rectangle
// whose bounds are crossed covers nothing.
void scroll_service(Screen& screen, const Rect& asked, int lines, int attr, bool up) {
    take_over_screen(screen);
    const Rect rect{low_byte(asked.left), low_byte(asked.top), std::min<int>(low_byte(asked.right), kLastCol),
                    std::min<int>(low_byte(asked.bottom), kLastRow)};
    if (rect.left > rect.right || rect.top > rect.bottom) return;
    scroll_rect(screen.page, rect, low_byte(lines), low_byte(attr), up);
}

void present_if_taken_over(Screen& screen) {
    if (screen.taken_over && screen.sink != nullptr) screen.sink->present(screen.page);
}

}  // namespace

void Screen::write(const char* bytes, std::size_t count) {
    hold_cursor_on_page(page);
    for (std::size_t i = 0; i < count; ++i) console_byte(page, static_cast<std::uint8_t>(bytes[i]));
    // Until the program owns the screen, what it prints is shown at once as ordinary text.
    if (!taken_over && sink != nullptr && count > 0) sink->console_text(bytes, count);
}

// Every service but console output and the keyboard means the program now owns the whole
// screen; the sink must know before the page changes, so it can stop showing plain text.
void take_over_screen(Screen& screen) {
    if (screen.taken_over) return;
    screen.taken_over = true;
    if (screen.sink != nullptr) screen.sink->take_over();
}

void scroll_up(Screen& screen, int left, int top, int right, int bottom, int lines, int attr) {
    scroll_service(screen, {left, top, right, bottom}, lines, attr, true);
}

void scroll_down(Screen& screen, int left, int top, int right, int bottom, int lines, int attr) {
    scroll_service(screen, {left, top, right, bottom}, lines, attr, false);
}

void set_blink(Screen& screen, bool blink) {
    take_over_screen(screen);
    screen.page.blink = blink;
}

// The count is held to the page's 4000 bytes: nothing is ever written past the page.
void write_page_cells(Screen& screen, const std::uint8_t* cells, int count) {
    take_over_screen(screen);
    const int bytes = std::clamp(count, 0, kPageBytes);
    std::copy_n(cells, bytes, screen.page.cells.begin());
}

namespace {

// The source's next key: one value, or two for a key without a character (0, then its scan code).
Key next_whole_key(KeySource& keys) {
    const int value = keys.next_key();
    if (value == kKeyEnd) return Key::end();
    if (value == kKeyMouse) return Key::mouse();
    if (value != 0) return Key::character(static_cast<std::uint8_t>(value));
    const int scan = keys.next_key();
    if (scan == kKeyEnd) return Key::end();
    return Key::special(static_cast<ScanCode>(scan));
}

}  // namespace

Key read_key(Screen& screen) {
    if (screen.taken_over && screen.sink != nullptr) screen.sink->present_before_key(screen.page);
    if (screen.keys == nullptr) return Key::end();
    for (;;) {
        const Key key = next_whole_key(*screen.keys);
        if (key.is_end() || screen.sink == nullptr || screen.sink->page_shown()) {
            if (key.is_mouse()) screen.mouse = screen.keys->last_mouse();
            return key;
        }
    }
}

void set_window_title(Screen& screen, std::string_view title) {
    if (screen.sink != nullptr) screen.sink->show_title(title);
}

bool confirm_escape(Screen& screen) { return screen.keys == nullptr || screen.keys->confirm_escape(); }

void flush_screen(Screen& screen) { present_if_taken_over(screen); }

}  // namespace vellori
