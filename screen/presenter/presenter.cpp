// Diffs a text page against what the terminal shows and writes the cheapest bytes that close
// the gap: one-row scrolls through a scroll region, short cursor moves, and SGR changes only.
#include "screen/presenter/presenter.h"

#include <algorithm>
#include <numeric>

#include "screen/presenter/colours.h"

namespace vellori {
namespace {

// Rewriting unchanged cells beats a cursor move only over a short gap: a move costs at most
// five bytes within a row, and every rewritten cell at least one.
constexpr int kMaxFill = 6;
constexpr int kMaxScrollsPerFrame = 4;
// A scroll pays for its escape sequences only where stretches of rows moved: it is looked for
// when at least two rows each have this many changed cells. The panel's updates, at most 15
// cells a row, never set off the search.
constexpr int kMinRowChangesForScroll = 16;
constexpr int kMinRowsForScroll = 2;
// Bytes a scroll costs beyond its indexes: margins, a move, the margin reset, and the absolute
// move the next cell needs because the cursor is unknown after margins are set.
constexpr int kScrollOverhead = 8 + 5 + 3 + 8;
// Backspaces are a one-byte move left; beyond this many, CUB is shorter.
constexpr int kMaxBackspaces = 3;
// Erasing a run of blanks instead of writing them pays from these lengths: erasing to the end of
// the row costs three bytes, and an erase of characters four or five plus the move past the run.
constexpr int kMinEraseToEnd = 4;
constexpr int kMinEraseChars = 12;

constexpr std::uint8_t kBlank = 0x20;

int row_of(int index) { return index / kScreenCols; }
int col_of(int index) { return index % kScreenCols; }
int index_of(int row, int col) { return row * kScreenCols + col; }

// Hands put the decimal digits of a value that is not negative, the first digit first.
template <typename Put>
void put_digits(int value, Put put) {
    std::array<char, 12> digits{};
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) put(digits[--n]);
}

}  // namespace

void Presenter::Seq::put(std::string_view text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    length += text.size();
}

void Presenter::Seq::number(int value) {
    put_digits(value, [this](char c) { put(c); });
}

Presenter::Seq Presenter::Seq::csi_count(int count, char final_byte) {
    Seq seq;
    seq.put(kEsc);
    seq.put('[');
    if (count != 1) seq.number(count);
    seq.put(final_byte);
    return seq;
}

Presenter::Presenter(ColourMode mode) : Presenter(PresenterSettings{.colours = mode}) {}

Presenter::Presenter(const PresenterSettings& settings) : settings_(settings), mode_(settings.colours) {
    for (int attr = 0; attr < 256; ++attr) {
        for (bool blink : {false, true}) {
            for (bool blank : {false, true}) {
                pen_keys_[blink][blank][attr] = key_of(0, pen_for(static_cast<std::uint8_t>(attr), blink, blank));
            }
        }
    }
    for (int glyph = 0; glyph < 256; ++glyph) {
        glyph_weight_[glyph] = static_cast<std::uint8_t>(1 + this->glyph(static_cast<std::uint8_t>(glyph)).size());
    }
    for (int cga = 0; cga < 16; ++cga) {
        Seq& fg = fg_params_[cga];
        Seq& bg = bg_params_[cga];
        const Rgb rgb = kCgaRgb[cga];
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
    // CSI, the parameters and the final byte; without colour a switch of reverse video.
    pen_cost_ = static_cast<CellKey>(3 + (mode_ == ColourMode::None ? 1 : fg_params_[7].length));
}

void Presenter::invalidate() { known_ = false; }

Presenter::Pen Presenter::pen_for(std::uint8_t attr, bool blink, bool blank) const {
    const bool high = (attr & 0x80) != 0;
    const int fg = attr & 0x0F;
    const int bg = ((attr >> 4) & 0x07) + (high && !blink ? 8 : 0);
    Pen pen;
    pen.blink = high && blink;
    if (mode_ == ColourMode::None) {
        const bool lighter_ground = luminance(bg) > luminance(fg);
        pen.reverse = settings_.reverse_coloured_backgrounds ? bg != 0 : lighter_ground;
        pen.underline = settings_.reverse_coloured_backgrounds && lighter_ground;
    } else {
        pen.fg = blank ? kAnyFg : static_cast<std::int8_t>(fg);
        pen.bg = static_cast<std::int8_t>(bg);
    }
    return pen;
}

Presenter::CellKey Presenter::key_of(std::uint8_t glyph, std::uint8_t attr, bool blink) const {
    const std::uint8_t shown_glyph = (glyph == 0x00 || glyph == 0xFF) ? kBlank : glyph;
    return shown_glyph | pen_keys_[blink][shown_glyph == kBlank][attr];
}

Presenter::CellKey Presenter::key_of(std::uint8_t glyph, const Pen& pen) {
    return glyph | static_cast<CellKey>(pen.fg + 1) << 8 | static_cast<CellKey>(pen.bg + 1) << 13 |
           static_cast<CellKey>(pen.blink) << 18 | static_cast<CellKey>(pen.reverse) << 19 |
           static_cast<CellKey>(pen.underline) << 20;
}

Presenter::Pen Presenter::pen_of(CellKey key) {
    Pen pen;
    pen.fg = static_cast<std::int8_t>(static_cast<int>((key >> 8) & 0x1F) - 1);
    pen.bg = static_cast<std::int8_t>(static_cast<int>((key >> 13) & 0x1F) - 1);
    pen.blink = ((key >> 18) & 1) != 0;
    pen.reverse = ((key >> 19) & 1) != 0;
    pen.underline = ((key >> 20) & 1) != 0;
    return pen;
}

Presenter::Pen Presenter::resolved(Pen wanted, const Pen& current) {
    if (wanted.fg == kAnyFg) wanted.fg = current.fg;
    return wanted;
}

// Computes the row's cells again where the page changed them since wanted_ was computed, or all
// of them when every_cell is set.
void Presenter::compute_wanted_row(const TextPage& page, int row, bool every_cell) {
    int changed = 0;
    for (int i = index_of(row, 0); i < index_of(row + 1, 0); ++i) {
        const std::size_t at = 2 * static_cast<std::size_t>(i);
        if (every_cell || page.cells[at] != wanted_cells_[at] || page.cells[at + 1] != wanted_cells_[at + 1]) {
            wanted_[i] = key_of(page.cells[at], page.cells[at + 1], page.blink);
            // The glyph's bytes plus one for its share of moves and colour changes.
            weight_[i] = glyph_weight_[page.cells[at]];
        }
        changed += wanted_[i] != shown_[i];
    }
    changed_in_row_[row] = changed;
    // The glyph's bytes, and a colour change where the cell's pen differs from the one before it.
    CellKey pen_before = kUnknownCell;
    for (int i = index_of(row, 0); i < index_of(row + 1, 0); ++i) {
        const CellKey pen = wanted_[i] & ~CellKey{0xFF};
        write_cost_[i] = weight_[i] - 1 + (pen != pen_before ? pen_cost_ : 0);
        pen_before = pen;
    }
}

// Brings wanted_ up to page, computing again only the rows whose cells changed since the last
// page; true when any cell is now wanted differently from what the terminal shows.
bool Presenter::update_wanted(const TextPage& page) {
    const bool all_rows = !wanted_valid_ || wanted_blink_ != page.blink;
    bool any_change = false;
    for (int row = 0; row < kScreenRows; ++row) {
        const auto first = static_cast<std::ptrdiff_t>(TextPage::offset(0, row));
        const auto last = static_cast<std::ptrdiff_t>(TextPage::offset(0, row + 1));
        if (all_rows ||
            !std::equal(page.cells.begin() + first, page.cells.begin() + last, wanted_cells_.begin() + first)) {
            compute_wanted_row(page, row, all_rows);
            std::copy(page.cells.begin() + first, page.cells.begin() + last, wanted_cells_.begin() + first);
        } else {
            changed_in_row_[row] = 0;  // after a render the terminal shows what this row wants
        }
        any_change = any_change || changed_in_row_[row] > 0;
    }
    wanted_blink_ = page.blink;
    wanted_valid_ = true;
    return any_change;
}

// Default colours, full-screen margins, a visible cursor and a cleared screen: from here on the
// presenter knows every cell (blank in the default colours) but not the cursor.
void Presenter::reset_terminal(std::string& out) {
    out.append("\x1b[0m\x1b[r\x1b[?25h\x1b[2J");
    pen_ = Pen{};
    shown_.fill(key_of(kBlank, Pen{}));
    cursor_row_ = cursor_col_ = -1;
    known_ = true;
}

void Presenter::render(const TextPage& page, std::string& out) {
    const bool known_before = known_;
    const Hints hints = page_scrolls(page);
    const bool changed = update_wanted(page);  // rows with changes: changed_in_row_
    if (!known_before) {
        reset_terminal(out);
        write_changes(page, false, out);
        return;
    }
    if (!changed || (hints.count == 0 && !may_scroll())) {
        write_changes(page, true, out);
        return;
    }
    // Scrolls are chosen on estimates of what they save, and the estimate errs on the side of
    // writing: when it turned down the page's own scrolls, the frame is written in full both
    // ways and the shorter goes out. (Where it took a scroll, it has not been seen to be wrong
    // by more than a few bytes.)
    const std::size_t start = out.size();
    const Cursor before = cursor_state();
    if (hints.count > 0) unscrolled_shown_ = shown_;
    apply_scrolls(hints, out);
    const bool scrolled = std::find(scrolled_rows_.begin(), scrolled_rows_.end(), true) != scrolled_rows_.end();
    write_changes(page, true, out);
    if (scrolled || hints.count == 0) return;
    const Cursor first_way = cursor_state();
    std::swap(shown_, unscrolled_shown_);
    set_cursor_state(before);
    alternative_.clear();
    for (std::size_t i = 0; i < hints.count; ++i) {
        const Hint& hint = hints.hints[i];
        emit_scroll({hint.top, hint.bottom, hint.lines, hint.up, 0}, alternative_);
    }
    write_changes(page, true, alternative_);
    // Either way the terminal ends up showing every cell of the page; only where the cursor
    // stands and in which colours differs.
    if (alternative_.size() < out.size() - start) {
        out.resize(start);
        out.append(alternative_);
    } else {
        set_cursor_state(first_way);
    }
}

// Writes every cell that differs from what the terminal shows, in the rows that may hold one
// (all of them when only_changed_rows is false), then places the cursor.
void Presenter::write_changes(const TextPage& page, bool only_changed_rows, std::string& out) {
    for (int row = 0; row < kScreenRows; ++row) {
        if (only_changed_rows && changed_in_row_[row] == 0 && !scrolled_rows_[row]) continue;
        for (int i = index_of(row, 0); i < index_of(row + 1, 0);) {
            if (wanted_[i] == shown_[i]) {
                ++i;
            } else if (const int erased = erase_run(i, out); erased > 0) {
                i += erased;
            } else {
                write_cell(i++, out);
            }
        }
    }
    scrolled_rows_.fill(false);
    go_to(std::min<int>(page.cursor_row, kScreenRows - 1), std::min<int>(page.cursor_col, kScreenCols - 1), nullptr,
          out);
}

Presenter::Cursor Presenter::cursor_state() const { return {pen_, cursor_row_, cursor_col_}; }

void Presenter::set_cursor_state(const Cursor& state) {
    pen_ = state.pen;
    cursor_row_ = state.row;
    cursor_col_ = state.col;
}

void Presenter::write_cell(int index, std::string& out) {
    const int row = row_of(index);
    const int col = col_of(index);
    const Pen wanted = pen_of(wanted_[index]);
    go_to(row, col, &wanted, out);
    const Pen target = resolved(wanted, pen_);
    append_sgr(out, pen_, target);
    pen_ = target;
    // A terminal that wraps at once, rather than waiting at the last column, would scroll the
    // whole screen on the bottom right cell: autowrap is off while that one is written.
    const bool bottom_right = index == kCells - 1;
    if (bottom_right) out.append("\x1b[?7l");
    out.append(glyph(static_cast<std::uint8_t>(wanted_[index] & 0xFF)));
    if (bottom_right) out.append("\x1b[?7h");
    shown_[index] = wanted_[index];
    // Writing the last column leaves some terminals waiting to wrap and others already on the
    // next row: the position is not known until an absolute move.
    if (col == kScreenCols - 1) {
        cursor_row_ = cursor_col_ = -1;
    } else {
        cursor_col_ = col + 1;
    }
}

// Erases the run of like blanks that starts at index when that is shorter than writing them;
// returns the cells erased, 0 when they are to be written. Only a terminal that erases with the
// current background (bce) shows a coloured blank so; and no terminal erases in reverse video.
int Presenter::erase_run(int index, std::string& out) {
    if (!settings_.background_erase) return 0;
    const CellKey key = wanted_[index];
    const Pen wanted = pen_of(key);
    if ((key & 0xFF) != kBlank || wanted.reverse || wanted.blink || wanted.underline) return 0;
    const int row = row_of(index);
    const int col = col_of(index);
    int run = 1;
    while (col + run < kScreenCols && wanted_[index + run] == key) ++run;
    const bool to_end = col + run == kScreenCols;
    if (run < (to_end ? kMinEraseToEnd : kMinEraseChars)) return 0;
    go_to(row, col, &wanted, out);
    const Pen target = resolved(wanted, pen_);
    append_sgr(out, pen_, target);
    pen_ = target;
    out.append(to_end ? Seq::csi_count(1, 'K').view() : Seq::csi_count(run, 'X').view());
    std::fill_n(shown_.begin() + index, run, key);
    return run;  // the cursor stays where the erase began
}

// --- SGR ---

void Presenter::append_sgr_params(std::string& out, const Pen& from, const Pen& to, bool from_reset) const {
    bool first = true;
    auto param = [&out, &first](std::string_view text) {
        if (!first) out.push_back(';');
        out.append(text);
        first = false;
    };
    const Pen base = from_reset ? Pen{} : from;
    if (from_reset && !(to == Pen{})) param("0");
    if (to.fg != base.fg) param(to.fg < 0 ? "39" : fg_params_[to.fg].view());
    if (to.bg != base.bg) param(to.bg < 0 ? "49" : bg_params_[to.bg].view());
    if (to.blink != base.blink) param(to.blink ? "5" : "25");
    if (to.reverse != base.reverse) param(to.reverse ? "7" : "27");
    if (to.underline != base.underline) param(to.underline ? "4" : "24");
}

// The bytes of the parameters append_sgr_params would write, without writing them.
std::size_t Presenter::sgr_params_length(const Pen& from, const Pen& to, bool from_reset) const {
    std::size_t length = 0;
    int params = 0;
    const auto param = [&length, &params](std::size_t bytes) {
        length += bytes;
        ++params;
    };
    const Pen base = from_reset ? Pen{} : from;
    if (from_reset && !(to == Pen{})) param(1);
    if (to.fg != base.fg) param(to.fg < 0 ? 2 : fg_params_[to.fg].length);
    if (to.bg != base.bg) param(to.bg < 0 ? 2 : bg_params_[to.bg].length);
    if (to.blink != base.blink) param(to.blink ? 1 : 2);
    if (to.reverse != base.reverse) param(to.reverse ? 1 : 2);
    if (to.underline != base.underline) param(to.underline ? 1 : 2);
    return params == 0 ? 0 : length + static_cast<std::size_t>(params - 1);  // the semicolons
}

// Whether resetting and then setting what is not default is shorter than changing what differs.
bool Presenter::sgr_resets(const Pen& from, const Pen& to) const {
    return sgr_params_length(from, to, true) < sgr_params_length(from, to, false);
}

std::size_t Presenter::sgr_length(const Pen& from, const Pen& to) const {
    if (from == to) return 0;
    return 3 + std::min(sgr_params_length(from, to, true), sgr_params_length(from, to, false));
}

// The shorter of changing only what differs and resetting then setting what is not default,
// written straight into out.
void Presenter::append_sgr(std::string& out, const Pen& from, const Pen& to) const {
    if (from == to) return;
    out.push_back(kEsc);
    out.push_back('[');
    append_sgr_params(out, from, to, sgr_resets(from, to));
    out.push_back('m');
}

// --- cursor movement ---
// Each way of moving is weighed by its length alone; only the shortest is then written.

namespace {

int digits(int value) {
    int n = 1;
    for (; value >= 10; value /= 10) ++n;
    return n;
}

// CSI, a count (left out when it is the default 1) and the final byte.
int csi_count_length(int count) { return 3 + (count == 1 ? 0 : digits(count)); }

void append_number(std::string& out, int value) {
    put_digits(value, [&out](char c) { out.push_back(c); });
}

void append_csi_count(std::string& out, int count, char final_byte) {
    out.push_back(kEsc);
    out.push_back('[');
    if (count != 1) append_number(out, count);
    out.push_back(final_byte);
}

}  // namespace

int Presenter::Step::length() const {
    switch (kind) {
    case Kind::None:
        return 0;
    case Kind::Csi:
        return csi_count_length(count);
    case Kind::Escape:
        return 2;
    case Kind::Return:
        return 1;
    case Kind::Backspaces:
        return count;
    case Kind::ReturnThenRight:
        return 1 + csi_count_length(count);
    }
    return 0;
}

void Presenter::Step::append(std::string& out) const {
    switch (kind) {
    case Kind::None:
        return;
    case Kind::Csi:
        return append_csi_count(out, count, final_byte);
    case Kind::Escape:
        out.push_back(kEsc);
        out.push_back(final_byte);
        return;
    case Kind::Return:
        out.push_back('\r');
        return;
    case Kind::Backspaces:
        out.append(static_cast<std::size_t>(count), '\b');
        return;
    case Kind::ReturnThenRight:
        out.push_back('\r');
        return append_csi_count(out, count, 'C');
    }
}

// Of two steps the second only when it is strictly shorter.
Presenter::Step Presenter::Step::shorter(const Step& a, const Step& b) { return b.length() < a.length() ? b : a; }

Presenter::Step Presenter::vertical(int row) const {
    const int distance = row - cursor_row_;
    if (distance == 0) return {};
    const Step vpa{Step::Kind::Csi, 'd', row + 1};
    // IND or RI: never at a margin here, so they only move.
    if (distance == 1 || distance == -1) return Step::shorter(vpa, {Step::Kind::Escape, distance == 1 ? 'D' : 'M', 0});
    return Step::shorter(vpa, {Step::Kind::Csi, distance > 0 ? 'B' : 'A', distance > 0 ? distance : -distance});
}

Presenter::Step Presenter::horizontal(int col) const {
    const int distance = col - cursor_col_;
    if (distance == 0) return {};
    if (col == 0) return {Step::Kind::Return, 0, 0};
    Step best{Step::Kind::Csi, 'G', col + 1};  // CHA
    if (distance < 0 && -distance <= kMaxBackspaces) best = Step::shorter(best, {Step::Kind::Backspaces, 0, -distance});
    best = Step::shorter(best, {Step::Kind::Csi, distance > 0 ? 'C' : 'D', distance > 0 ? distance : -distance});
    return Step::shorter(best, {Step::Kind::ReturnThenRight, 'C', col});
}

// CUP to (row, col), or a vertical and a horizontal step when they are shorter together.
Presenter::Move Presenter::move(int row, int col) const {
    Move cup;
    cup.absolute = true;
    cup.length = 3 + (row > 0 ? digits(row + 1) : 0) + (col > 0 ? 1 + digits(col + 1) : 0);
    if (cursor_row_ < 0) return cup;
    Move relative;
    relative.vertical = vertical(row);
    relative.horizontal = horizontal(col);
    relative.length = relative.vertical.length() + relative.horizontal.length();
    return relative.length < cup.length ? relative : cup;
}

void Presenter::append_move(std::string& out, const Move& move, int row, int col) {
    if (!move.absolute) {
        move.vertical.append(out);
        move.horizontal.append(out);
        return;
    }
    out.push_back(kEsc);
    out.push_back('[');
    if (row > 0) append_number(out, row + 1);
    if (col > 0) {
        out.push_back(';');
        append_number(out, col + 1);
    }
    out.push_back('H');
}

// Bytes for reaching (row, col) by rewriting the unchanged cells before it on the cursor's row,
// with the colour changes they need and the one to target; -1 when that is not possible.
int Presenter::fill_cost(int row, int col, const Pen* target) const {
    if (cursor_row_ != row || cursor_col_ < 0 || col <= cursor_col_ || col - cursor_col_ > kMaxFill) return -1;
    int cost = 0;
    Pen pen = pen_;
    for (int c = cursor_col_; c < col; ++c) {
        const int i = index_of(row, c);
        if (shown_[i] != wanted_[i] || shown_[i] == kUnknownCell) return -1;
        const Pen cell_pen = resolved(pen_of(shown_[i]), pen);
        cost += static_cast<int>(sgr_length(pen, cell_pen) + glyph(static_cast<std::uint8_t>(shown_[i] & 0xFF)).size());
        pen = cell_pen;
    }
    if (target) cost += static_cast<int>(sgr_length(pen, resolved(*target, pen)));
    return cost;
}

void Presenter::go_to(int row, int col, const Pen* target, std::string& out) {
    if (cursor_row_ == row && cursor_col_ == col) return;
    const Move jump = move(row, col);
    const int jump_cost = jump.length + static_cast<int>(target ? sgr_length(pen_, resolved(*target, pen_)) : 0);
    const int fill = fill_cost(row, col, target);
    if (fill >= 0 && fill < jump_cost) {
        for (int c = cursor_col_; c < col; ++c) {
            const CellKey key = shown_[index_of(row, c)];
            const Pen cell_pen = resolved(pen_of(key), pen_);
            append_sgr(out, pen_, cell_pen);
            pen_ = cell_pen;
            out.append(glyph(static_cast<std::uint8_t>(key & 0xFF)));
        }
    } else {
        append_move(out, jump, row, col);
    }
    cursor_row_ = row;
    cursor_col_ = col;
}

// --- scrolling ---

// Scrolls whole terminal rows while that saves bytes: the map view's one-row moves shift most
// of the screen's rows by one, and a scroll region turns them into a few bytes plus the cells
// that still differ (the panel's part of those rows and the row that came in).
// The page's scrolls are tried first, each in a round of its own, and found at once; the
// search of likely scrolls is left for what they do not explain (a level drawn anew whose rows
// partly match the last one's, or scrolls lost from the page's record).
bool Presenter::may_scroll() const {
    const auto moved_rows = std::count_if(changed_in_row_.begin(), changed_in_row_.end(),
                                          [](int changed) { return changed >= kMinRowChangesForScroll; });
    return moved_rows >= kMinRowsForScroll;
}

void Presenter::apply_scrolls(const Hints& hints, std::string& out) {
    if (!may_scroll()) return;
    RowScores row_weight{};
    for (int row = 0; row < kScreenRows; ++row) {
        const auto first = weight_.begin() + index_of(row, 0);
        row_weight[row] = static_cast<int>(std::accumulate(first, first + kScreenCols, CellKey{0}));
    }
    RowScores full_cost{};
    for (int row = 0; row < kScreenRows; ++row) {
        const auto first = write_cost_.begin() + index_of(row, 0);
        full_cost[row] = static_cast<int>(std::accumulate(first, first + kScreenCols, kRunCost));
    }
    std::size_t next_hint = 0;
    for (int round = 0; round < kMaxScrollsPerFrame; ++round) {
        const RowScores in_place = rows_in_place();
        RowScores cost_now{};
        for (int row = 0; row < kScreenRows; ++row) cost_now[row] = static_cast<int>(row_cost(row, row));
        const RowCosts costs{cost_now, full_cost};
        Scroll best;
        if (next_hint < hints.count) {
            const Hint& hint = hints.hints[next_hint++];
            best = best_scroll(hint.up, hint.lines, costs);
        }
        if (best.gain <= 0) {
            best = Scroll{};
            for (const Candidate& candidate : likely_scrolls(most_changed_rows(row_weight, in_place), in_place)) {
                if (candidate.probe_gain <= 0) break;
                const Scroll scroll = best_scroll(candidate.up, candidate.lines, costs);
                if (scroll.gain > best.gain) best = scroll;
            }
        }
        if (best.gain <= 0) return;
        emit_scroll(best, out);
    }
}

// The page's scrolls since the last render, runs of scrolls of one rectangle summed into one.
// A page other than the last one rendered (a lower count) gives none.
Presenter::Hints Presenter::page_scrolls(const TextPage& page) {
    const ScrollRecord& record = page.scrolled;
    Hints hints;
    std::uint32_t n = std::max(scrolls_seen_, record.count - std::min(record.count, ScrollRecord::kSize));
    scrolls_seen_ = record.count;
    int net = 0;
    const PageScroll* run = nullptr;
    const auto end_run = [&] {
        const int height = run == nullptr ? 0 : run->bottom - run->top + 1;
        const int lines = net < 0 ? -net : net;
        if (lines > 0 && lines < height && hints.count < hints.hints.size()) {
            hints.hints[hints.count++] = {net > 0, lines, run->top, run->bottom};
        }
    };
    for (; n < record.count; ++n) {
        const PageScroll& scroll = record.at(n);
        if (run == nullptr || run->left != scroll.left || run->top != scroll.top || run->right != scroll.right ||
            run->bottom != scroll.bottom) {
            end_run();
            run = &scroll;
            net = 0;
        }
        net += scroll.up ? scroll.lines : -scroll.lines;
    }
    end_run();
    return hints;
}

// The rows with the most weight out of place: a scroll that pays moves some of them into place.
Presenter::ProbeRows Presenter::most_changed_rows(const RowScores& row_weight, const RowScores& in_place) {
    std::array<int, kScreenRows> rows{};
    for (int r = 0; r < kScreenRows; ++r) rows[r] = r;
    const auto out_of_place = [&](int r) { return row_weight[r] - in_place[r]; };
    std::partial_sort(rows.begin(), rows.begin() + kProbeRows, rows.end(),
                      [&](int a, int b) { return out_of_place(a) > out_of_place(b); });
    ProbeRows probes{};
    std::copy_n(rows.begin(), kProbeRows, probes.begin());
    return probes;
}

// The scrolls that bring most of the probe rows into place, best first. A full search of a
// scroll costs a comparison of every row, so only the few most promising ones get one: on a map
// whose rows look alike many scrolls match in part, and the one that moved matches best.
Presenter::Candidates Presenter::likely_scrolls(const ProbeRows& probes, const RowScores& in_place) const {
    std::array<Candidate, 2 * kMaxScrollLines> all{};
    std::size_t n = 0;
    for (int lines = 1; lines <= kMaxScrollLines; ++lines) {
        for (bool up : {true, false}) {
            Candidate& c = all[n++];
            c.up = up;
            c.lines = lines;
            for (int row : probes) {
                const int source = up ? row + lines : row - lines;
                if (source >= 0 && source < kScreenRows) {
                    c.probe_gain += static_cast<int>(matching_weight(source, row)) - in_place[row];
                }
            }
        }
    }
    std::partial_sort(all.begin(), all.begin() + kFullSearches, all.end(),
                      [](const Candidate& a, const Candidate& b) { return a.probe_gain > b.probe_gain; });
    Candidates best{};
    std::copy_n(all.begin(), kFullSearches, best.begin());
    return best;
}

// The weight of the cells of wanted row target that shown row source already holds.
Presenter::CellKey Presenter::matching_weight(int source, int target) const {
    const CellKey* shown = &shown_[static_cast<std::size_t>(index_of(source, 0))];
    const CellKey* wanted = &wanted_[static_cast<std::size_t>(index_of(target, 0))];
    const CellKey* weight = &weight_[static_cast<std::size_t>(index_of(target, 0))];
    CellKey sum = 0;
    // A mask rather than a branch, so that the compiler runs the loop a vector at a time: the
    // scroll search calls this for every row it considers.
    for (int c = 0; c < kScreenCols; ++c) sum += weight[c] & (0u - static_cast<CellKey>(shown[c] == wanted[c]));
    return sum;
}

// Per row, the weight of the cells the terminal already shows right.
Presenter::RowScores Presenter::rows_in_place() const {
    RowScores scores{};
    for (int row = 0; row < kScreenRows; ++row) scores[row] = static_cast<int>(matching_weight(row, row));
    return scores;
}

// What writing wanted row target would cost were the terminal to show shown row source there:
// each differing cell's weight and likely colour change, and a cursor move for each run of them.
// Masks rather than branches, so that the loop runs a vector at a time.
Presenter::CellKey Presenter::row_cost(int source, int target) const {
    const CellKey* shown = &shown_[static_cast<std::size_t>(index_of(source, 0))];
    const CellKey* wanted = &wanted_[static_cast<std::size_t>(index_of(target, 0))];
    const CellKey* cost = &write_cost_[static_cast<std::size_t>(index_of(target, 0))];
    std::array<CellKey, kScreenCols + 1> differs;
    differs[0] = 0;  // a run starts at the row's first cell
    for (int c = 0; c < kScreenCols; ++c) differs[c + 1] = 0u - static_cast<CellKey>(shown[c] != wanted[c]);
    CellKey sum = 0;
    for (int c = 0; c < kScreenCols; ++c) sum += (cost[c] & differs[c + 1]) + (kRunCost & differs[c + 1] & ~differs[c]);
    return sum;
}

// The region that a scroll by lines rows in one direction improves most, with its expected gain
// in bytes: what the rows it moves would cost to write after it, against what they cost now,
// and what the rows it opens would cost written whole.
Presenter::Scroll Presenter::best_scroll(bool up, int lines, const RowCosts& costs) const {
    const RowScores& now = costs.now;
    RowScores gain{};  // what row r would gain if it received row r +- lines
    for (int r = up ? 0 : lines; r < (up ? kScreenRows - lines : kScreenRows); ++r) {
        const int source = up ? r + lines : r - lines;
        gain[r] = now[r] - static_cast<int>(row_cost(source, r));
    }
    Scroll best;
    best.up = up;
    best.lines = lines;
    const int overhead = kScrollOverhead + 2 * lines;
    // Rows that receive content form one run; the opened rows lie below it (up) or above (down).
    // Kadane's scan finds the best run that ends (up) or starts (down) at each row.
    int run = 0;
    int run_edge = 0;
    for (int step = 0; step + lines < kScreenRows; ++step) {
        const int r = up ? step : kScreenRows - 1 - step;
        if (run <= 0) {
            run = 0;
            run_edge = r;
        }
        run += gain[r];
        int opened_loss = 0;
        for (int k = 1; k <= lines; ++k) opened_loss += costs.whole[up ? r + k : r - k] - now[up ? r + k : r - k];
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
    seq.put(kEsc);
    seq.put('[');
    seq.number(scroll.top + 1);
    seq.put(';');
    seq.number(scroll.bottom + 1);
    seq.put('r');
    seq.put(Seq::csi_count((scroll.up ? scroll.bottom : scroll.top) + 1, 'H').view());
    out.append(seq.view());
    for (int i = 0; i < scroll.lines; ++i)
        out.append(scroll.up ? "\x1b"
                               "D"
                             : "\x1b"
                               "M");
    out.append("\x1b[r");

    const auto row_begin = [this](int row) { return shown_.begin() + index_of(row, 0); };
    if (scroll.up) {
        std::copy(row_begin(scroll.top + scroll.lines), row_begin(scroll.bottom + 1), row_begin(scroll.top));
        std::fill(row_begin(scroll.bottom + 1 - scroll.lines), row_begin(scroll.bottom + 1), kUnknownCell);
    } else {
        std::copy_backward(row_begin(scroll.top), row_begin(scroll.bottom + 1 - scroll.lines),
                           row_begin(scroll.bottom + 1));
        std::fill(row_begin(scroll.top), row_begin(scroll.top + scroll.lines), kUnknownCell);
    }
    std::fill(scrolled_rows_.begin() + scroll.top, scrolled_rows_.begin() + scroll.bottom + 1, true);
    // Setting margins homes the cursor on some terminals and not on others.
    cursor_row_ = cursor_col_ = -1;
}

}  // namespace vellori
