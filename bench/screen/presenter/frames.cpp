// Bytes written to the terminal for typical editor frames, each from the same settled screen: in
// 256 colours (what most terminals are run with) ncurses (xterm-256color at its best settings,
// pairs of the same palette colours) beside the presenter, their ratio, the computed minimum and
// the presenter's ratio to it, and its extra bytes per changed cell over the minimum; then the
// same in 16 colours; then the presenter in 24-bit colour and without colour. Byte counts are
// exact.
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/screen/presenter/minimum.h"
#include "screen/presenter/colours.h"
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
        // ncurses finds scrolls by whole rows that match: it never finds the map view's, whose
        // rows move while the panel beside them stays. This one it can find.
        {"one-row scroll of whole rows",
         [](TextPage& p) {
             std::mt19937 rng(9);
             for (int row = 0; row < 23; ++row) {
                 for (int col = 0; col < kScreenCols; ++col)
                     put_cell(p, col, row, p.glyph_at(col, row + 1), p.attr_at(col, row + 1));
             }
             for (int col = 0; col < 64; ++col) random_map_cell(p, col, 23, rng);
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

// The colour ncurses is given for a CGA colour: in 16 colours its SGR number (the CGA swaps red
// and blue), in 256 the palette colour the presenter sends.
short curses_colour(ColourMode mode, int cga) {
    return static_cast<short>(mode == ColourMode::Palette256 ? nearest_palette_index(cga) : sgr_colour_number(cga));
}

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

std::size_t curses_bytes(ColourMode mode, const TextPage& settled, const TextPage& next) {
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    SCREEN* screen = newterm("xterm-256color", out, in);
    set_term(screen);
    start_color();
    // The terminal's own default colours stand for the default pair, as in a tuned curses program:
    // without this ncurses sends a colour reset it does not need with every frame.
    use_default_colors();
    // Its best settings for fewer bytes: scrolling and inserting or deleting lines where that is
    // shorter (off by default), and line feeds for moving down, which output processing would
    // otherwise turn into a return as well.
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    nonl();
    for (int bg = 0; bg < 16; ++bg) {
        for (int fg = 0; fg < 16; ++fg)
            init_pair(static_cast<short>(1 + fg + 16 * bg), curses_colour(mode, fg), curses_colour(mode, bg));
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

// The computed minimum for going from settled to next.
std::size_t minimum_bytes(ColourMode mode, const TextPage& settled, const TextPage& next) {
    bench::MinimumCost minimum(mode);
    minimum.frame(settled);
    return minimum.frame(next);
}

std::size_t changed_cells(const TextPage& a, const TextPage& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.cells.size(); i += 2)
        n += a.cells[i] != b.cells[i] || a.cells[i + 1] != b.cells[i + 1];
    return n;
}

}  // namespace
}  // namespace vellori

// With --show, also prints the presenter's bytes of every frame in 256 colours.
int main(int argc, char** argv) {
    const bool show_bytes = argc > 1 && std::string_view(argv[1]) == "--show";
    using namespace vellori;
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("TERM", "xterm-256color", 1);
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    const TextPage settled = settled_screen();
    std::printf("%-38s %5s | %-40s | %-20s | %-13s\n", "", "", "256 colours", "16 colours", "ours in");
    std::printf("%-38s %5s %7s %6s %5s %7s %6s %5s %7s %6s %5s %6s %6s\n", "frame (bytes)", "cells", "ncurses", "ours",
                "ratio", "minimum", "vs min", "extra", "ncurses", "ours", "ratio", "24bit", "none");
    for (const Frame& frame : frames()) {
        TextPage next = settled;
        frame.change(next);
        const std::size_t cells = changed_cells(settled, next);
        const auto ratio = [](std::size_t a, std::size_t b) { return static_cast<double>(a) / static_cast<double>(b); };
        const std::size_t curses = curses_bytes(ColourMode::Palette256, settled, next);
        const std::size_t ours = presenter_bytes(ColourMode::Palette256, settled, next);
        const std::size_t minimum = minimum_bytes(ColourMode::Palette256, settled, next);
        const std::size_t curses16 = curses_bytes(ColourMode::Basic16, settled, next);
        const std::size_t ours16 = presenter_bytes(ColourMode::Basic16, settled, next);
        std::printf("%-38s %5zu %7zu %6zu %5.3f %7zu %6.3f %5.2f %7zu %6zu %5.3f %6zu %6zu\n", frame.name, cells,
                    curses, ours, ratio(ours, curses), minimum, ratio(ours, minimum),
                    (static_cast<double>(ours) - static_cast<double>(minimum)) / static_cast<double>(cells), curses16,
                    ours16, ratio(ours16, curses16), presenter_bytes(ColourMode::TrueColour, settled, next),
                    presenter_bytes(ColourMode::None, settled, next));
        if (show_bytes) show(presenter_output(ColourMode::Palette256, settled, next));
    }
    std::printf(
        "minimum: the cheapest of no scroll and every scroll of whole rows, then each differing cell's glyph,\n"
        "the cheapest move to it and the shortest colour change (bench/screen/presenter/minimum.h)\n");
    return 0;
}
