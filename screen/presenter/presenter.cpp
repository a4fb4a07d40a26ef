// Diffs a text page against what the terminal shows and writes the cheapest bytes that close
// the gap, through the scroll search, the cursor moves and the colour changes beside this file.
#include "screen/presenter/presenter.h"

#include <algorithm>

#include "screen/presenter/colours.h"
#include "screen/presenter/escape_bytes.h"

namespace vellori {
namespace {

// Erasing a run of blanks instead of writing them pays from these lengths: erasing to the end of
// the row costs three bytes, and an erase of characters four or five plus the move past the run.
constexpr int kMinEraseToEnd = 4;
constexpr int kMinEraseChars = 12;

constexpr std::uint8_t kBlank = 0x20;

// A repeat writes over at most this many cells between two of its own, to write them afterwards.
constexpr int kMaxWrittenOver = 2;

int row_of(int index) { return index / kScreenCols; }
int col_of(int index) { return index % kScreenCols; }

}  // namespace

void Presenter::Seq::put(std::string_view text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    length += text.size();
}

void Presenter::Seq::number(int value) {
    presenter_bytes::put_digits(value, [this](char c) { put(c); });
}

Presenter::Seq Presenter::Seq::csi_count(int count, char final_byte) {
    Seq seq;
    seq.put(presenter_bytes::kEscape);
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
    name_colours();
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
    const auto to_write = [&](int row) {
        return !only_changed_rows || changed_in_row_[row] != 0 || scrolled_rows_[row];
    };
    int last_row = kScreenRows - 1;
    while (last_row > 0 && !to_write(last_row)) --last_row;
    for (int row = 0; row <= last_row; ++row) {
        if (!to_write(row)) continue;
        // Cells a repeat wrote over are written right in a second pass. Never in the frame's last
        // row: the second pass would leave other colours set for the next frame to start from.
        if (write_row(row, settings_.repeat != Repeats::None && row != last_row, out)) write_row(row, false, out);
    }
    scrolled_rows_.fill(false);
    go_to(std::min<int>(page.cursor_row, kScreenRows - 1), std::min<int>(page.cursor_col, kScreenCols - 1), nullptr,
          out);
}

// Writes the row's cells that differ from what the terminal shows, left to right; true when a
// repeat wrote over cells (only when may_write_over) that are still to be written.
bool Presenter::write_row(int row, bool may_write_over, std::string& out) {
    bool wrote_over = false;
    for (int i = index_of(row, 0); i < index_of(row + 1, 0);) {
        if (wanted_[i] == shown_[i]) {
            ++i;
        } else if (const int erased = erase_run(i, out); erased > 0) {
            i += erased;
        } else {
            write_cell(i, out);
            i += 1 + (settings_.repeat != Repeats::None ? repeat_run(i, may_write_over, wrote_over, out) : 0);
        }
    }
    return wrote_over;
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

// What writing the cells from..to in order costs from pen: the colour changes and glyphs of those
// that differ from what the terminal shows, and a move (or the glyphs rewritten, when they are
// few and in that pen) over each stretch that does not.
int Presenter::in_order_cost(int from, int to, Pen pen) const {
    int cost = 0;
    int gap = 0;
    int gap_bytes = 0;  // the gap's glyphs, while they are all in pen
    for (int j = from; j < to; ++j) {
        const CellKey key = wanted_[j];
        const int glyph_bytes = static_cast<int>(glyph(static_cast<std::uint8_t>(key & 0xFF)).size());
        if (key == shown_[j]) {
            ++gap;
            gap_bytes = resolved(pen_of(key), pen) == pen && gap_bytes >= 0 ? gap_bytes + glyph_bytes : -1;
            continue;
        }
        if (gap > 0) {
            const int move = static_cast<int>(Seq::csi_count(gap, 'C').length);
            cost += gap_bytes >= 0 ? std::min(move, gap_bytes) : move;
            gap = gap_bytes = 0;
        }
        const Pen want = resolved(pen_of(key), pen);
        cost += static_cast<int>(sgr_length(pen, want)) + glyph_bytes;
        pen = want;
    }
    return cost;
}

// After the glyph at index, the cells after it on the row that want the same glyph in the same
// pen, repeated by REP where that is shorter than writing them in order; returns the cells the
// repeat covered. With may_write_over, a stretch of a cell or two that want something else but
// lie between such cells may be repeated over too (wrote_over is then set), to be written
// afterwards: a move and their own colours and glyphs, where that costs less than writing them
// in order, with the colour change back and the glyph to start the repeat again.
int Presenter::repeat_run(int index, bool may_write_over, bool& wrote_over, std::string& out) {
    // Never into the bottom right cell, which goes out with autowrap off, nor onto the next row.
    const int end = std::min(index_of(row_of(index) + 1, 0), kCells - 1);
    if (index + 1 >= end || cursor_col_ != col_of(index) + 1) return 0;
    const CellKey key = wanted_[index];
    const Pen pen = pen_;
    const std::string_view glyph_bytes = glyph(static_cast<std::uint8_t>(key & 0xFF));
    if (glyph_bytes.size() > 1 && settings_.repeat == Repeats::Ascii) return 0;
    // libvterm (0.1) takes a repeat that ends just before the last column as having written that
    // column too, and wraps the next glyph: the cell before the last column is written as a glyph.
    const auto glyph_after = [](int run_end) { return col_of(run_end) == kScreenCols - 1; };
    const auto rep_cost = [&](int run_end) {
        const int count = run_end - index - 1 - (glyph_after(run_end) ? 1 : 0);
        return (count > 0 ? static_cast<int>(Seq::csi_count(count, 'b').length) : 0) +
               (glyph_after(run_end) ? static_cast<int>(glyph_bytes.size()) : 0);
    };
    // The repeat up to the last cell that needs it, without writing over (plain) and with.
    int plain_end = index + 1;
    int over_end = index + 1;
    int over_cost = 0;     // writing the cells written over, once over_end reaches past them
    int pending_cost = 0;  // the same for stretches not yet followed by a cell the repeat needs
    for (int j = index + 1; j < end;) {
        if (wanted_[j] == key) {
            if (shown_[j] != key) {
                if (over_end == plain_end && pending_cost == 0) plain_end = j + 1;
                over_end = j + 1;
                over_cost += pending_cost;
                pending_cost = 0;
            }
            ++j;
            continue;
        }
        if (!may_write_over) break;
        int k = j;
        while (k < end && k - j < kMaxWrittenOver && wanted_[k] != key && wanted_[k] != shown_[k]) ++k;
        if (k == j || k == end || wanted_[k] != key) break;
        // Afterwards: a move to the stretch and its cells; in order: its cells, the colours back
        // and the glyph again.
        const int afterwards = static_cast<int>(Seq::csi_count(col_of(j) + 1, 'G').length) + in_order_cost(j, k, pen);
        const int in_order = in_order_cost(j, k, pen) +
                             static_cast<int>(sgr_length(resolved(pen_of(wanted_[k - 1]), pen), pen)) +
                             static_cast<int>(glyph_bytes.size());
        if (afterwards >= in_order) break;
        pending_cost += afterwards;
        j = k;
    }
    const int in_order_plain = in_order_cost(index + 1, plain_end, pen);
    const int plain = plain_end > index + 1 ? rep_cost(plain_end) : 0;
    const bool over =
        over_end > plain_end &&
        rep_cost(over_end) + over_cost < std::min(plain, in_order_plain) + in_order_cost(plain_end, over_end, pen);
    if (!over && (plain_end == index + 1 || plain >= in_order_plain)) return 0;
    const int covered_end = over ? over_end : plain_end;
    const int count = covered_end - index - 1;
    if (count > 1 || !glyph_after(covered_end)) {
        out.append(Seq::csi_count(count - (glyph_after(covered_end) ? 1 : 0), 'b').view());
    }
    if (glyph_after(covered_end)) out.append(glyph_bytes);
    std::fill(shown_.begin() + index + 1, shown_.begin() + covered_end, key);
    wrote_over = wrote_over || over;
    // Like a glyph in the last column, a repeat that reaches it leaves the cursor unknown.
    if (col_of(covered_end - 1) == kScreenCols - 1) {
        cursor_row_ = cursor_col_ = -1;
    } else {
        cursor_col_ = col_of(covered_end);
    }
    return count;
}

// Erases the run of like blanks that starts at index when that is shorter than writing them;
// returns the cells erased, 0 when they are to be written. Only a terminal that erases with the
// current background (bce) shows a coloured blank so, though any terminal with ECH erases in its
// default background; and no terminal erases in reverse video.
int Presenter::erase_run(int index, std::string& out) {
    if (!settings_.background_erase && !settings_.erase_characters) return 0;
    const CellKey key = wanted_[index];
    const Pen wanted = pen_of(key);
    if ((key & 0xFF) != kBlank || wanted.reverse || wanted.blink || wanted.underline) return 0;
    if (!settings_.background_erase && wanted.bg != -1) return 0;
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

}  // namespace vellori
