// Bytes written to the terminal for typical editor frames, each from the same settled screen:
// ncurses (xterm-256color, 16-colour pairs, the terminal's default colours used) and the
// presenter in 16 colours for the same cells, their ratio, the bare minimum and the presenter's
// ratio to it, its extra bytes per changed cell over the minimum, and the presenter in the other
// colour modes. Byte counts are exact.
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "screen/presenter/presenter.h"

// After our headers: curses defines macros (KEY_END among them) that clash with our names.
#include <curses.h>

namespace vellori {
namespace {

void put_cell(TextPage& page, int col, int row, std::uint8_t glyph, std::uint8_t attr) {
    page.cells[TextPage::offset(col, row)] = glyph;
    page.cells[TextPage::offset(col, row) + 1] = attr;
}

void put_text(TextPage& page, int col, int row, const char* text, std::uint8_t attr) {
    for (; *text && col < kScreenCols; ++text, ++col) put_cell(page, col, row, static_cast<std::uint8_t>(*text), attr);
}

// A map cell as the code tables might give it: walls, floors, doors and objects in their colours.
void random_map_cell(TextPage& page, int col, int row, std::mt19937& rng) {
    struct Code {
        std::uint8_t glyph, attr;
    };
    const Code codes[] = {{0xDB, 0x06}, {0xB1, 0x08}, {0x2E, 0x07}, {0xB0, 0x02}, {0xDB, 0x0E}, {0x01, 0x0E},
                          {0x0F, 0x4E}, {0xFE, 0x0C}, {0x18, 0x1B}, {0xC4, 0x0A}, {0x20, 0x0F}, {0x2E, 0x07}};
    const Code c = codes[rng() % std::size(codes)];
    put_cell(page, col, row, c.glyph, c.attr);
}

// The editor's screen, settled: a level in the map view, the panel's text, the status line.
TextPage settled_screen() {
    std::mt19937 rng(2024);
    TextPage page;
    page.blink = false;
    for (int i = 0; i < kScreenCols * kScreenRows; ++i) put_cell(page, i % kScreenCols, i / kScreenCols, ' ', 0x0F);
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 64; ++col) random_map_cell(page, col, row, rng);
    }
    const char* panel[] = {"",
                           "",
                           "Vellori V2.0",
                           "",
                           "F1-F10: Level",
                           "<ESC> : Exit",
                           "",
                           "E - Edit",
                           "   Toggle",
                           "",
                           "G - get",
                           "S - save",
                           "C - Clear",
                           "    Level",
                           "",
                           "Made with care",
                           "by the team",
                           "in 2024"};
    for (int row = 0; row < 18; ++row) put_text(page, 65, row, panel[row], 0x0F);
    put_text(page, 65, 0, "Level : 3 ", 0x1F);
    put_text(page, 65, 1, "The Cold Cellar", 0x1F);
    put_text(page, 65, 19, "Map_Code:", 0x0F);
    put_text(page, 74, 19, "0x2e", 0x1F);
    put_cell(page, 79, 19, 0x2E, 0x07);
    put_text(page, 65, 20, "Stone floor", 0x1F);
    put_text(page, 65, 22, "Obj_Code:", 0x0F);
    put_text(page, 74, 22, "0x00", 0x1F);
    put_cell(page, 79, 22, 0x20, 0x0F);
    put_text(page, 65, 23, "Nothing", 0x1F);
    put_text(page, 1, 24, "Edit mode - Map: 0x2e      Stone floor [ ] <g>et map ", 0x0F);
    put_cell(page, 41, 24, 0x2E, 0x07);
    page.cursor_col = 20;
    page.cursor_row = 10;
    return page;
}

// The map view (columns 0-64, rows 0-23) moves one row, up or down, and the new map row is drawn.
void move_map_view(TextPage& page, bool up, std::mt19937& rng) {
    const int step = up ? 1 : -1;
    const int opened = up ? 23 : 0;
    for (int row = up ? 0 : 23; row != opened; row += step) {
        for (int col = 0; col <= 64; ++col)
            put_cell(page, col, row, page.glyph_at(col, row + step), page.attr_at(col, row + step));
    }
    for (int col = 0; col < 64; ++col) random_map_cell(page, col, opened, rng);
    put_cell(page, 64, opened, ' ', 0x0F);
}

struct Frame {
    const char* name;
    std::function<void(TextPage&)> change;
};

std::vector<Frame> frames() {
    return {
        {"one cell, new glyph and colour", [](TextPage& p) { put_cell(p, 40, 5, 0x02, 0x4E); }},
        {"eight scattered cells",
         [](TextPage& p) {
             const int at[8][2] = {{3, 1}, {50, 2}, {17, 6}, {33, 9}, {60, 13}, {8, 17}, {44, 20}, {25, 23}};
             for (int i = 0; i < 8; ++i)
                 put_cell(p, at[i][0], at[i][1], static_cast<std::uint8_t>(0x03 + i),
                          static_cast<std::uint8_t>(0x1A + i));
         }},
        {"panel cell information",
         [](TextPage& p) {
             put_text(p, 74, 19, "0xab", 0x1F);
             put_cell(p, 79, 19, 0xDB, 0x06);
             put_text(p, 65, 20, "Brown brick wal", 0x1F);
             put_text(p, 74, 22, "0x3c", 0x1F);
             put_cell(p, 79, 22, 0x01, 0x0E);
             put_text(p, 65, 23, "Guard, standing", 0x1F);
         }},
        {"status line",
         [](TextPage& p) {
             put_text(p, 1, 24, "Edit mode - Obj: 0x3c  Guard, standing [ ] <g>et obj ", 0x0F);
             put_cell(p, 41, 24, 0x01, 0x0E);
         }},
        {"status line, mode Off (one colour)",
         [](TextPage& p) {
             put_text(p, 1, 24, "Edit mode Off    <S> to save                                               ", 0x0F);
             put_cell(p, 41, 24, 0x2E, 0x07);
         }},
        {"one row of the map view",
         [](TextPage& p) {
             std::mt19937 rng(5);
             for (int col = 0; col < 64; ++col) random_map_cell(p, col, 7, rng);
         }},
        {"one-row scroll of the map view",
         [](TextPage& p) {
             std::mt19937 rng(6);
             move_map_view(p, true, rng);
             p.cursor_row = 9;
         }},
        {"five-row move of the map view",
         [](TextPage& p) {
             std::mt19937 rng(8);
             for (int step = 0; step < 5; ++step) move_map_view(p, false, rng);
             p.cursor_row = 15;
         }},
        {"full repaint, colours varying per cell",
         [](TextPage& p) {
             std::mt19937 rng(7);
             for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
                 const auto glyph = static_cast<std::uint8_t>(rng() % 3 ? 0x21 + rng() % 94 : 0xB0 + rng() % 48);
                 const auto attr = static_cast<std::uint8_t>(rng());
                 put_cell(p, i % kScreenCols, i / kScreenCols, glyph, attr);
             }
         }},
    };
}

std::string presenter_output(ColourMode mode, const TextPage& settled, const TextPage& next) {
    Presenter presenter(mode);
    std::string out;
    out.reserve(Presenter::kMaxFrameBytes);
    presenter.render(settled, out);
    out.clear();
    presenter.render(next, out);
    return out;
}

std::size_t presenter_bytes(ColourMode mode, const TextPage& settled, const TextPage& next) {
    return presenter_output(mode, settled, next).size();
}

// The frame's bytes with escapes and control bytes made visible, for looking at what was sent.
void show(const std::string& bytes) {
    for (const char c : bytes) {
        if (c == '\x1b') {
            std::fputs("\\e", stdout);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            std::printf("\\x%02x", c);
        } else {
            std::putchar(c);
        }
    }
    std::putchar('\n');
}

wchar_t code_point(std::uint8_t glyph) {
    const std::string_view s = cp437_utf8(glyph);
    const auto b = [&s](std::size_t i) { return static_cast<wchar_t>(static_cast<unsigned char>(s[i])); };
    if (s.size() == 1) return b(0);
    if (s.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
}

// ncurses numbers colours as SGR does, where the CGA swaps red and blue.
short curses_colour(int cga) { return static_cast<short>((cga & 0x8) | (cga & 1) << 2 | (cga & 2) | (cga & 4) >> 2); }

void curses_draw(const TextPage& page) {
    for (int row = 0; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenCols; ++col) {
            const std::uint8_t attr = page.attr_at(col, row);
            const bool high = (attr & 0x80) != 0;
            const int fg = attr & 0x0F;
            const int bg = ((attr >> 4) & 7) + (high && !page.blink ? 8 : 0);
            const wchar_t text[2] = {code_point(page.glyph_at(col, row)), 0};
            cchar_t cell;
            setcchar(&cell, text, high && page.blink ? A_BLINK : A_NORMAL, static_cast<short>(1 + fg + 16 * bg),
                     nullptr);
            mvwadd_wch(stdscr, row, col, &cell);  // the last cell reports an error, but is drawn
        }
    }
    wmove(stdscr, page.cursor_row, page.cursor_col);
    wrefresh(stdscr);
}

// ncurses writes to the stream's file descriptor, so the output goes to a real (temporary) file.
std::size_t written(FILE* file) {
    std::fflush(file);
    struct stat info {};
    fstat(fileno(file), &info);
    return static_cast<std::size_t>(info.st_size);
}

std::size_t curses_bytes(const TextPage& settled, const TextPage& next) {
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    SCREEN* screen = newterm("xterm-256color", out, in);
    set_term(screen);
    start_color();
    // The terminal's own default colours stand for the default pair, as in a tuned curses program:
    // without this ncurses sends a colour reset it does not need with every frame.
    use_default_colors();
    for (int bg = 0; bg < 16; ++bg) {
        for (int fg = 0; fg < 16; ++fg)
            init_pair(static_cast<short>(1 + fg + 16 * bg), curses_colour(fg), curses_colour(bg));
    }
    curses_draw(settled);
    const std::size_t before = written(out);
    curses_draw(next);
    const std::size_t bytes = written(out) - before;
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
    return bytes;
}

// The least any terminal output could be: each changed cell's glyph bytes, plus one SGR (in
// 16-colour form, foreground and background together) wherever the colour differs from the
// previously written cell. Moves are free.
std::size_t bare_minimum(const TextPage& settled, const TextPage& next) {
    std::size_t bytes = 0;
    int previous = -1;
    for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
        const int col = i % kScreenCols;
        const int row = i / kScreenCols;
        if (settled.glyph_at(col, row) == next.glyph_at(col, row) &&
            settled.attr_at(col, row) == next.attr_at(col, row))
            continue;
        bytes += cp437_utf8(next.glyph_at(col, row)).size();
        const int attr = next.attr_at(col, row);
        if (attr != previous) {
            const bool fg_changes = previous < 0 || (attr & 0x0F) != (previous & 0x0F);
            const bool bg_changes = previous < 0 || (attr & 0xF0) != (previous & 0xF0);
            // "\x1b[" and "m", fg 30-37 or 90-97, bg 40-47 or 100-107 (bright), ";" between.
            const std::size_t bg_length = (attr & 0x80) && !next.blink ? 3 : 2;
            bytes += 3 + (fg_changes ? 2 : 0) + (bg_changes ? bg_length : 0) + (fg_changes && bg_changes ? 1 : 0);
            previous = attr;
        }
    }
    return bytes;
}

std::size_t changed_cells(const TextPage& a, const TextPage& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.cells.size(); i += 2)
        n += a.cells[i] != b.cells[i] || a.cells[i + 1] != b.cells[i + 1];
    return n;
}

}  // namespace
}  // namespace vellori

// With --show, also prints the presenter's Basic16 bytes of every frame.
int main(int argc, char** argv) {
    const bool show_bytes = argc > 1 && std::string_view(argv[1]) == "--show";
    using namespace vellori;
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("TERM", "xterm-256color", 1);
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    const TextPage settled = settled_screen();
    std::printf("%-40s %5s %7s %7s %6s %7s %6s %6s %6s %6s %6s\n", "frame (bytes)", "cells", "ncurses", "basic16",
                "ratio", "minimum", "vs min", "extra", "256col", "24bit", "none");
    for (const Frame& frame : frames()) {
        TextPage next = settled;
        frame.change(next);
        const std::size_t curses = curses_bytes(settled, next);
        const std::size_t ours = presenter_bytes(ColourMode::Basic16, settled, next);
        const std::size_t cells = changed_cells(settled, next);
        const std::size_t minimum = bare_minimum(settled, next);
        std::printf("%-40s %5zu %7zu %7zu %6.3f %7zu %6.3f %6.2f %6zu %6zu %6zu\n", frame.name, cells, curses, ours,
                    static_cast<double>(ours) / static_cast<double>(curses), minimum,
                    static_cast<double>(ours) / static_cast<double>(minimum),
                    (static_cast<double>(ours) - static_cast<double>(minimum)) / static_cast<double>(cells),
                    presenter_bytes(ColourMode::Palette256, settled, next),
                    presenter_bytes(ColourMode::TrueColour, settled, next),
                    presenter_bytes(ColourMode::None, settled, next));
        if (show_bytes) show(presenter_output(ColourMode::Basic16, settled, next));
    }
    return 0;
}
