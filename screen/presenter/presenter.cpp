// Diffs a text page against what the terminal shows and writes the cheapest bytes that close
// the gap: one-row scrolls through a scroll region, short cursor moves, and SGR changes only.
#include "screen/presenter/presenter.h"

#include <algorithm>

#include "screen/presenter/colours.h"

namespace vellori {
namespace {

constexpr char ESC = '\x1b';
// Rewriting unchanged cells beats a cursor move only over a short gap: a move costs at most
// five bytes within a row, and every rewritten cell at least one.
constexpr int MAX_FILL = 6;
// The map view moves by up to ten rows between two key reads, in steps of five.
constexpr int MAX_SCROLL_LINES = 12;
constexpr int MAX_SCROLLS_PER_FRAME = 4;
// Below this many changed cells no scroll can pay for its own escape sequences.
constexpr int MIN_CHANGED_FOR_SCROLL = 16;
// Bytes a scroll costs beyond its indexes: margins, a move, the margin reset, and the absolute
// move the next cell needs because the cursor is unknown after margins are set.
constexpr int SCROLL_OVERHEAD = 8 + 5 + 3 + 8;
// Backspaces are a one-byte move left; beyond this many, CUB is shorter.
constexpr int MAX_BACKSPACES = 3;

constexpr std::uint8_t BLANK = 0x20;

int row_of(int index) { return index / SCREEN_COLS; }
int col_of(int index) { return index % SCREEN_COLS; }
int index_of(int row, int col) { return row * SCREEN_COLS + col; }

}  // namespace

void Presenter::Seq::put(std::string_view text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    length += text.size();
}

void Presenter::Seq::number(int value) {
    std::array<char, 12> digits{};
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) put(digits[--n]);
}

Presenter::Seq Presenter::Seq::csi_count(int count, char final_byte) {
    Seq seq;
    seq.put(ESC);
    seq.put('[');
    if (count != 1) seq.number(count);
    seq.put(final_byte);
    return seq;
}

Presenter::Presenter(ColourMode mode) : mode_(mode) {
    for (int cga = 0; cga < 16; ++cga) {
        Seq& fg = fg_params_[cga];
        Seq& bg = bg_params_[cga];
        const Rgb rgb = CGA_RGB[cga];
        const int sgr_number = sgr_colour_number(cga);
        switch (mode_) {
        case ColourMode::Basic16:
            fg.number(sgr_number < 8 ? 30 + sgr_number : 90 + sgr_number - 8);
            bg.number(sgr_number < 8 ? 40 + sgr_number : 100 + sgr_number - 8);
            break;
        case ColourMode::Palette256:
            fg.put("38;5;");
            fg.number(nearest_palette_index(cga));
            bg.put("48;5;");
            bg.number(nearest_palette_index(cga));
            break;
        case ColourMode::TrueColour:
            for (Seq* seq : {&fg, &bg}) {
                seq->put(seq == &fg ? "38;2;" : "48;2;");
                seq->number(rgb.r);
                seq->put(';');
                seq->number(rgb.g);
                seq->put(';');
                seq->number(rgb.b);
            }
            break;
        case ColourMode::None:
            break;
        }
    }
}

void Presenter::invalidate() { known_ = false; }

Presenter::CellKey Presenter::key_of(std::uint8_t glyph, std::uint8_t attr, bool blink) const {
    const bool high = (attr & 0x80) != 0;
    const int fg = attr & 0x0F;
    const int bg = ((attr >> 4) & 0x07) + (high && !blink ? 8 : 0);
    const std::uint8_t shown_glyph = (glyph == 0x00 || glyph == 0xFF) ? BLANK : glyph;
    Pen pen;
    pen.blink = high && blink;
    if (mode_ == ColourMode::None) {
        pen.reverse = luminance(bg) > luminance(fg);
    } else {
        pen.fg = shown_glyph == BLANK ? ANY_FG : static_cast<std::int8_t>(fg);
        pen.bg = static_cast<std::int8_t>(bg);
    }
    return key_of(shown_glyph, pen);
}

Presenter::CellKey Presenter::key_of(std::uint8_t glyph, const Pen& pen) {
    return glyph | static_cast<CellKey>(pen.fg + 1) << 8 | static_cast<CellKey>(pen.bg + 1) << 13 |
           static_cast<CellKey>(pen.blink) << 18 | static_cast<CellKey>(pen.reverse) << 19;
}

Presenter::Pen Presenter::pen_of(CellKey key) {
    Pen pen;
    pen.fg = static_cast<std::int8_t>(static_cast<int>((key >> 8) & 0x1F) - 1);
    pen.bg = static_cast<std::int8_t>(static_cast<int>((key >> 13) & 0x1F) - 1);
    pen.blink = ((key >> 18) & 1) != 0;
    pen.reverse = ((key >> 19) & 1) != 0;
    return pen;
}

Presenter::Pen Presenter::resolved(Pen wanted, const Pen& current) {
    if (wanted.fg == ANY_FG) wanted.fg = current.fg;
    return wanted;
}

void Presenter::compute_wanted(const TextPage& page) {
    for (int i = 0; i < CELLS; ++i) {
        const std::size_t at = 2 * static_cast<std::size_t>(i);
        wanted_[i] = key_of(page.cells[at], page.cells[at + 1], page.blink);
        // The glyph's bytes plus one for its share of moves and colour changes.
        weight_[i] = static_cast<std::uint8_t>(1 + cp437_utf8(page.cells[at]).size());
    }
}

// Default colours, full-screen margins, a visible cursor and a cleared screen: from here on the
// presenter knows every cell (blank in the default colours) but not the cursor.
void Presenter::reset_terminal(std::string& out) {
    out.append("\x1b[0m\x1b[r\x1b[?25h\x1b[2J");
    pen_ = Pen{};
    shown_.fill(key_of(BLANK, Pen{}));
    cursor_row_ = cursor_col_ = -1;
    known_ = true;
}

void Presenter::render(const TextPage& page, std::string& out) {
    compute_wanted(page);
    if (known_) {
        apply_scrolls(out);
    } else {
        reset_terminal(out);
    }
    for (int i = 0; i < CELLS; ++i) {
        if (wanted_[i] != shown_[i]) write_cell(i, out);
    }
    go_to(std::min<int>(page.cursor_row, SCREEN_ROWS - 1), std::min<int>(page.cursor_col, SCREEN_COLS - 1), nullptr, out);
}

void Presenter::write_cell(int index, std::string& out) {
    const int row = row_of(index);
    const int col = col_of(index);
    const Pen wanted = pen_of(wanted_[index]);
    go_to(row, col, &wanted, out);
    const Pen target = resolved(wanted, pen_);
    out.append(sgr(pen_, target).view());
    pen_ = target;
    // A terminal that wraps at once, rather than waiting at the last column, would scroll the
    // whole screen on the bottom right cell: autowrap is off while that one is written.
    const bool bottom_right = index == CELLS - 1;
    if (bottom_right) out.append("\x1b[?7l");
    out.append(cp437_utf8(static_cast<std::uint8_t>(wanted_[index] & 0xFF)));
    if (bottom_right) out.append("\x1b[?7h");
    shown_[index] = wanted_[index];
    // Writing the last column leaves some terminals waiting to wrap and others already on the
    // next row: the position is not known until an absolute move.
    if (col == SCREEN_COLS - 1) {
        cursor_row_ = cursor_col_ = -1;
    } else {
        cursor_col_ = col + 1;
    }
}

// --- SGR ---

void Presenter::append_sgr_params(Seq& seq, const Pen& from, const Pen& to, bool from_reset) const {
    bool first = true;
    auto param = [&seq, &first](std::string_view text) {
        if (!first) seq.put(';');
        seq.put(text);
        first = false;
    };
    const Pen base = from_reset ? Pen{} : from;
    if (from_reset && !(to == Pen{})) param("0");
    if (to.fg != base.fg) param(to.fg < 0 ? "39" : fg_params_[to.fg].view());
    if (to.bg != base.bg) param(to.bg < 0 ? "49" : bg_params_[to.bg].view());
    if (to.blink != base.blink) param(to.blink ? "5" : "25");
    if (to.reverse != base.reverse) param(to.reverse ? "7" : "27");
}

// The shorter of changing only what differs and resetting then setting what is not default.
Presenter::Seq Presenter::sgr(const Pen& from, const Pen& to) const {
    if (from == to) return {};
    Seq changed;
    Seq reset;
    for (Seq* seq : {&changed, &reset}) {
        seq->put(ESC);
        seq->put('[');
        append_sgr_params(*seq, from, to, seq == &reset);
        seq->put('m');
    }
    return Seq::shorter(changed, reset);
}

// --- cursor movement ---

Presenter::Seq Presenter::vertical(int row) const {
    const int distance = row - cursor_row_;
    if (distance == 0) return {};
    Seq best = Seq::csi_count(row + 1, 'd');  // VPA
    if (distance == 1 || distance == -1) {
        Seq index;  // IND or RI: never at a margin here, so they only move
        index.put(ESC);
        index.put(distance == 1 ? 'D' : 'M');
        return Seq::shorter(best, index);
    }
    return Seq::shorter(best, distance > 0 ? Seq::csi_count(distance, 'B') : Seq::csi_count(-distance, 'A'));
}

Presenter::Seq Presenter::horizontal(int col) const {
    const int distance = col - cursor_col_;
    if (distance == 0) return {};
    Seq best = Seq::csi_count(col + 1, 'G');  // CHA
    if (col == 0) {
        Seq cr;
        cr.put('\r');
        return cr;
    }
    if (distance < 0 && -distance <= MAX_BACKSPACES) {
        Seq backspaces;
        for (int i = 0; i < -distance; ++i) backspaces.put('\b');
        best = Seq::shorter(best, backspaces);
    }
    best = Seq::shorter(best, distance > 0 ? Seq::csi_count(distance, 'C') : Seq::csi_count(-distance, 'D'));
    Seq from_start;
    from_start.put('\r');
    from_start.put(Seq::csi_count(col, 'C').view());
    return Seq::shorter(best, from_start);
}

Presenter::Seq Presenter::move(int row, int col) const {
    Seq cup;
    cup.put(ESC);
    cup.put('[');
    if (row > 0) cup.number(row + 1);
    if (col > 0) {
        cup.put(';');
        cup.number(col + 1);
    }
    cup.put('H');
    if (cursor_row_ < 0) return cup;
    Seq relative = vertical(row);
    relative.put(horizontal(col).view());
    return Seq::shorter(cup, relative);
}

// Bytes for reaching (row, col) by rewriting the unchanged cells before it on the cursor's row,
// with the colour changes they need and the one to target; -1 when that is not possible.
int Presenter::fill_cost(int row, int col, const Pen* target) const {
    if (cursor_row_ != row || cursor_col_ < 0 || col <= cursor_col_ || col - cursor_col_ > MAX_FILL) return -1;
    int cost = 0;
    Pen pen = pen_;
    for (int c = cursor_col_; c < col; ++c) {
        const int i = index_of(row, c);
        if (shown_[i] != wanted_[i] || shown_[i] == UNKNOWN_CELL) return -1;
        const Pen cell_pen = resolved(pen_of(shown_[i]), pen);
        cost += static_cast<int>(sgr(pen, cell_pen).length + cp437_utf8(static_cast<std::uint8_t>(shown_[i] & 0xFF)).size());
        pen = cell_pen;
    }
    if (target) cost += static_cast<int>(sgr(pen, resolved(*target, pen)).length);
    return cost;
}

void Presenter::go_to(int row, int col, const Pen* target, std::string& out) {
    if (cursor_row_ == row && cursor_col_ == col) return;
    const Seq jump = move(row, col);
    const int jump_cost = static_cast<int>(jump.length + (target ? sgr(pen_, resolved(*target, pen_)).length : 0));
    const int fill = fill_cost(row, col, target);
    if (fill >= 0 && fill < jump_cost) {
        for (int c = cursor_col_; c < col; ++c) {
            const CellKey key = shown_[index_of(row, c)];
            const Pen cell_pen = resolved(pen_of(key), pen_);
            out.append(sgr(pen_, cell_pen).view());
            pen_ = cell_pen;
            out.append(cp437_utf8(static_cast<std::uint8_t>(key & 0xFF)));
        }
    } else {
        out.append(jump.view());
    }
    cursor_row_ = row;
    cursor_col_ = col;
}

// --- scrolling ---

// Scrolls whole terminal rows while that saves bytes: the map view's one-row moves shift most
// of the screen's rows by one, and a scroll region turns them into a few bytes plus the cells
// that still differ (the panel's part of those rows and the row that came in).
void Presenter::apply_scrolls(std::string& out) {
    int changed = 0;
    for (int i = 0; i < CELLS; ++i) changed += wanted_[i] != shown_[i];
    if (changed < MIN_CHANGED_FOR_SCROLL) return;
    for (int round = 0; round < MAX_SCROLLS_PER_FRAME; ++round) {
        const RowScores in_place = rows_in_place();
        Scroll best;
        for (int lines = 1; lines <= MAX_SCROLL_LINES; ++lines) {
            for (bool up : {true, false}) {
                const Scroll candidate = best_scroll(up, lines, in_place);
                if (candidate.gain > best.gain) best = candidate;
            }
        }
        if (best.gain <= 0) return;
        emit_scroll(best, out);
    }
}

// Per row, the weight of the cells the terminal already shows right.
Presenter::RowScores Presenter::rows_in_place() const {
    RowScores scores{};
    for (int i = 0; i < CELLS; ++i) {
        if (shown_[i] == wanted_[i]) scores[row_of(i)] += weight_[i];
    }
    return scores;
}

// The region that a scroll by lines rows in one direction improves most, with its expected gain
// in bytes: cells that would match after the scroll minus those that match now and those the
// scroll blanks, each weighted by the bytes it takes to write.
Presenter::Scroll Presenter::best_scroll(bool up, int lines, const RowScores& in_place) const {
    const RowScores& stay = in_place;
    RowScores gain{};  // what row r would gain if it received row r +- lines
    for (int r = up ? 0 : lines; r < (up ? SCREEN_ROWS - lines : SCREEN_ROWS); ++r) {
        const int source = up ? r + lines : r - lines;
        for (int c = 0; c < SCREEN_COLS; ++c) {
            if (shown_[index_of(source, c)] == wanted_[index_of(r, c)]) gain[r] += weight_[index_of(r, c)];
        }
        gain[r] -= stay[r];
    }
    Scroll best;
    best.up = up;
    best.lines = lines;
    const int overhead = SCROLL_OVERHEAD + 2 * lines;
    // Rows that receive content form one run; the opened rows lie below it (up) or above (down).
    // Kadane's scan finds the best run that ends (up) or starts (down) at each row.
    int run = 0;
    int run_edge = 0;
    for (int step = 0; step + lines < SCREEN_ROWS; ++step) {
        const int r = up ? step : SCREEN_ROWS - 1 - step;
        if (run <= 0) {
            run = 0;
            run_edge = r;
        }
        run += gain[r];
        int opened_loss = 0;
        for (int k = 1; k <= lines; ++k) opened_loss += stay[up ? r + k : r - k];
        const int total = run - opened_loss - overhead;
        if (total > best.gain) {
            best.gain = total;
            best.top = up ? run_edge : r - lines;
            best.bottom = up ? r + lines : run_edge;
        }
    }
    return best;
}

void Presenter::emit_scroll(const Scroll& scroll, std::string& out) {
    Seq seq;
    seq.put(ESC);
    seq.put('[');
    seq.number(scroll.top + 1);
    seq.put(';');
    seq.number(scroll.bottom + 1);
    seq.put('r');
    seq.put(Seq::csi_count((scroll.up ? scroll.bottom : scroll.top) + 1, 'H').view());
    out.append(seq.view());
    for (int i = 0; i < scroll.lines; ++i) out.append(scroll.up ? "\x1b" "D" : "\x1b" "M");
    out.append("\x1b[r");

    const auto row_begin = [this](int row) { return shown_.begin() + index_of(row, 0); };
    if (scroll.up) {
        std::copy(row_begin(scroll.top + scroll.lines), row_begin(scroll.bottom + 1), row_begin(scroll.top));
        std::fill(row_begin(scroll.bottom + 1 - scroll.lines), row_begin(scroll.bottom + 1), UNKNOWN_CELL);
    } else {
        std::copy_backward(row_begin(scroll.top), row_begin(scroll.bottom + 1 - scroll.lines), row_begin(scroll.bottom + 1));
        std::fill(row_begin(scroll.top), row_begin(scroll.top + scroll.lines), UNKNOWN_CELL);
    }
    // Setting margins homes the cursor on some terminals and not on others.
    cursor_row_ = cursor_col_ = -1;
}

}  // namespace vellori
