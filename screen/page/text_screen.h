// The PC text services the system draws and reads keys through: one 80x25 page of cells, its
// cursor and blink switch, console output onto it, and the keyboard. No I/O happens here: a
// ScreenSink shows the page (a terminal, or nothing in tests) and a KeySource supplies keys.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/page/console.h"
#include "screen/page/key.h"

namespace vellori {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kPageBytes = kScreenCols * kScreenRows * 2;  // 4000, 160 a row

// What a KeySource gives when no key will ever come (the terminal went away, a stop signal
// arrived, a test script ran out); read_key makes it Key::end().
constexpr int kKeyEnd = -1;

// What a KeySource gives for a report of the mouse; read_key makes it Key::mouse(), with the
// report in Screen::mouse. No PC key has this value.
constexpr int kKeyMouse = 0x100;

// What a KeySource gives for a scan code, after the 0 that says one follows.
constexpr int scan_value(ScanCode scan) { return static_cast<int>(scan); }

enum class MouseAction : std::uint8_t { None, Press, Drag, Release, WheelUp, WheelDown };
enum class MouseButton : std::uint8_t { Left, Middle, Right, None };

// One report of the mouse, on the page's cells (column 0..79, row 0..24).
struct MouseEvent {
    MouseAction action = MouseAction::None;
    MouseButton button = MouseButton::None;
    std::uint8_t col = 0;
    std::uint8_t row = 0;

    bool operator==(const MouseEvent&) const = default;
};

// One scroll of a rectangle of the page, both bounds included, by lines rows (up or down).
struct PageScroll {
    std::uint8_t left = 0;
    std::uint8_t top = 0;
    std::uint8_t right = 0;
    std::uint8_t bottom = 0;
    std::uint8_t lines = 0;
    bool up = true;
};

// The page's latest scrolls, for a presenter that would rather move what the terminal shows than
// write it again. Nothing is ever cleared: count goes on growing, so each reader remembers the
// count it has seen and takes the newer ones; when more than kSize came since, the oldest are lost.
struct ScrollRecord {
    static constexpr std::uint32_t kSize = 32;
    std::array<PageScroll, kSize> scrolls{};
    std::uint32_t count = 0;  // scrolls made so far; scroll n is at scrolls[n % kSize]

    void add(const PageScroll& scroll) { scrolls[count++ % kSize] = scroll; }
    const PageScroll& at(std::uint32_t n) const { return scrolls[n % kSize]; }
};

// Colour text video memory, page 0: character byte then attribute byte, row after row.
// A fresh page is blank in light grey on black with the cursor at the top left, blinking on.
struct TextPage {
    std::array<std::uint8_t, kPageBytes> cells = blank_cells();
    std::uint8_t cursor_col = 0;
    std::uint8_t cursor_row = 0;
    bool blink = true;      // bit 7 of an attribute: blinking when true, bright background when false
    ScrollRecord scrolled;  // what the scroll services and console output moved, newest last

    std::uint8_t glyph_at(int col, int row) const { return cells[offset(col, row)]; }
    std::uint8_t attr_at(int col, int row) const { return cells[offset(col, row) + 1]; }
    static constexpr std::size_t offset(int col, int row) {
        return static_cast<std::size_t>(2 * (kScreenCols * row + col));
    }

private:
    static constexpr std::array<std::uint8_t, kPageBytes> blank_cells() {
        std::array<std::uint8_t, kPageBytes> c{};
        for (std::size_t i = 0; i < c.size(); i += 2) {
            c[i] = 0x20;
            c[i + 1] = 0x07;
        }
        return c;
    }
};

// Shows the page to a person. Console text printed before the first full-screen operation goes
// out as ordinary text (console_text); that first operation calls take_over, after which the
// sink shows the page itself whenever present is called.
class ScreenSink {
public:
    virtual ~ScreenSink() = default;
    virtual void console_text(const char* bytes, std::size_t count) = 0;
    virtual void take_over() = 0;
    virtual void present(const TextPage& page) = 0;
    // The page as read_key is about to wait for a key. A sink that is also the key source may
    // hold it back while whole keys are already waiting, since they would replace it at once;
    // it then shows the latest such page before it waits for input, and page (the Screen's own)
    // must stay where it is until then. Others show it at once.
    virtual void present_before_key(const TextPage& page) { present(page); }
    // False while the page cannot be seen (a terminal too small for it shows a notice instead):
    // read_key then drops the keys that come, as nobody could see what they would do.
    virtual bool page_shown() const { return true; }
    // The title of the window the page is shown in, for a sink that can name it (a terminal that
    // keeps a stack of titles, its own title given back at the end); others leave it alone.
    virtual void show_title(std::string_view /*title*/) {}
};

// Told when the editor goes idle: the key source is about to wait for a key that has not come.
// The moment for work that must not hold up keys that are already there.
class IdleWatcher {
public:
    virtual ~IdleWatcher() = default;
    virtual void idle() = 0;
};

// Supplies keys as the PC keyboard gives them, one value a call: a character's byte, or 0 and
// then a scan code; kKeyMouse for a mouse report, kKeyEnd when no further key will come.
// read_key makes one Key of them. Waiting happens here.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual int next_key() = 0;
    // The report that the last kKeyMouse stood for.
    virtual MouseEvent last_mouse() const { return {}; }
    // Asked after next_key gave an Esc that is about to leave the editor (or ask whether to):
    // whether it was the Esc key alone. A terminal's source waits first for as long as the rest
    // of a key's sequence may come after its Esc over a slow link; false when that rest came,
    // and the key it belongs to is then the next. A source that never waits answers at once.
    virtual bool confirm_escape() { return true; }
    // Who is told each time next_key is about to wait (null: nobody). A source that never
    // waits, such as a test's script, tells nobody.
    void watch_idle(IdleWatcher* watcher) { idle_watcher_ = watcher; }
    IdleWatcher* idle_watcher() const { return idle_watcher_; }

private:
    IdleWatcher* idle_watcher_ = nullptr;
};

// The screen the rest of the program draws on: the page, plus what shows it and what feeds it.
// Either pointer may be null (tests without a terminal; a run with no keys gives kKeyEnd).
class Screen final : public Console {
public:
    TextPage page;
    ScreenSink* sink = nullptr;
    KeySource* keys = nullptr;
    bool taken_over = false;  // set by the first full-screen operation
    MouseEvent mouse;         // the report behind the last Key::mouse() that read_key returned

    // Console output: each byte into the cell under the cursor, keeping that cell's attribute,
    // the cursor moving on and wrapping after column 79; '\r' and '\n' move the cursor, and
    // moving down from row 24 scrolls the whole page up (the new bottom row blank, its
    // attributes kept). Shown at once through sink->console_text until the screen is taken over.
    void write(const char* bytes, std::size_t count) override;
};

// The services below are full-screen operations: the first of them takes the screen over (see
// ScreenSink) before changing the page. set_cursor, put_glyph and the scrolls take only the low 8
// bits of each argument.

// What each service does first: the first full-screen operation takes the screen over.
void take_over_screen(Screen& screen);

// Places the cursor; a position off the page is held at column 79 or row 24. Defined here, as
// put_glyph is: the views call both for every cell they draw.
inline void set_cursor(Screen& screen, int col, int row) {
    if (!screen.taken_over) take_over_screen(screen);
    screen.page.cursor_col = std::min(static_cast<std::uint8_t>(col & 0xFF), std::uint8_t{kScreenCols - 1});
    screen.page.cursor_row = std::min(static_cast<std::uint8_t>(row & 0xFF), std::uint8_t{kScreenRows - 1});
}
// Writes glyph (any byte, drawn as its glyph) in attr at the cursor; the cursor stays.
inline void put_glyph(Screen& screen, int glyph, int attr) {
    if (!screen.taken_over) take_over_screen(screen);
    TextPage& page = screen.page;
    // Held on the page here too: the page is plain data, and its cursor may have been set by hand.
    const int col = std::min<int>(page.cursor_col, kScreenCols - 1);
    const int row = std::min<int>(page.cursor_row, kScreenRows - 1);
    const std::size_t at = TextPage::offset(col, row);
    page.cells[at] = static_cast<std::uint8_t>(glyph & 0xFF);
    page.cells[at + 1] = static_cast<std::uint8_t>(attr & 0xFF);
}
// Moves the rectangle's rows, both bounds included, lines rows up or down; the rows that open are
// spaces in attr. Lines 0 blanks the whole rectangle. Nothing outside it changes, nor the cursor.
void scroll_up(Screen& screen, int left, int top, int right, int bottom, int lines, int attr);
void scroll_down(Screen& screen, int left, int top, int right, int bottom, int lines, int attr);
// Bit 7 of attributes blinks when blink is true, and gives a bright background when it is false.
void set_blink(Screen& screen, bool blink);
// The blink switch as the video service takes it, in the low byte of a word: any but 0 blinks.
// For a caller that holds such a word.
constexpr bool blink_from_byte(int value) { return (value & 0xFF) != 0; }
// Copies count bytes (held to 0..4000) over the page from its first byte; the cursor stays.
void write_page_cells(Screen& screen, const std::uint8_t* cells, int count);
// Shows every operation so far, then waits for and returns the next key (Key::end() once no key
// will come). Keys that come while the sink cannot show the page are dropped.
Key read_key(Screen& screen);
// Names the window the page is shown in, where the sink can (see ScreenSink::show_title). Not a
// full-screen operation: the screen is not taken over for it.
void set_window_title(Screen& screen, std::string_view title);
// After read_key gave Esc, for a command that leaves: whether it was the Esc key alone (see
// KeySource::confirm_escape). False: it began a key, which the next read_key gives.
bool confirm_escape(Screen& screen);
// Shows every operation so far without waiting: for the end of the run.
void flush_screen(Screen& screen);

}  // namespace vellori
