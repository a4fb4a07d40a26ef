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

}  // namespace vellori
