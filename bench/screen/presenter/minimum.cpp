// The cheapest bytes for a frame: no scroll, or the cheapest of every scroll of whole rows.
#include "bench/screen/presenter/minimum.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "screen/presenter/colours.h"

namespace vellori::bench {
namespace {

constexpr int kMaxGapFill = 6;
constexpr int kRows = kScreenRows;
constexpr int kCols = kScreenCols;

using Cell = MinimumCost::Cell;
using Cells = MinimumCost::Cells;

constexpr Cell kUnknown{0, -2, -2};

int digits(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }
// CSI, a count left out when it is 1, the final byte.
int csi(int count) { return 3 + (count == 1 ? 0 : digits(count)); }

int absolute_move(int row, int col) {
    return 3 + (row > 0 ? digits(row + 1) : 0) + (col > 0 ? 1 + digits(col + 1) : 0);
}

// The cheapest of an absolute move and one made of a vertical and a horizontal step.
int move_cost(int from_row, int from_col, int row, int col) {
    const int absolute = absolute_move(row, col);
    if (from_row < 0) return absolute;
    const int down = row - from_row;
    const int vertical =
        down == 0 ? 0 : std::min(csi(row + 1), down == 1 || down == -1 ? 2 : csi(down < 0 ? -down : down));
    const int right = col - from_col;
    int horizontal = 0;
    if (right != 0) {
        horizontal = col == 0 ? 1 : std::min({csi(col + 1), csi(right < 0 ? -right : right), 1 + csi(col)});
        if (right < 0 && right >= -3) horizontal = std::min(horizontal, -right);
    }
    return std::min(absolute, vertical + horizontal);
}

bool is_blank(std::uint8_t glyph) { return glyph == 0x20 || glyph == 0x00 || glyph == 0xFF; }

Cell cell_at(const TextPage& page, int i) {
    const std::uint8_t glyph = page.cells[2 * static_cast<std::size_t>(i)];
    const std::uint8_t attr = page.cells[2 * static_cast<std::size_t>(i) + 1];
    const int bg = ((attr >> 4) & 7) + ((attr & 0x80) != 0 && !page.blink ? 8 : 0);
    return {is_blank(glyph) ? std::uint8_t{0x20} : glyph, is_blank(glyph) ? -1 : attr & 0x0F, bg};
}

bool same(const Cell& a, const Cell& b) { return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg; }

int glyph_bytes(std::uint8_t glyph) {
    static const std::array<std::uint8_t, 256> kGlyphLengths = [] {
        std::array<std::uint8_t, 256> table{};
        for (int g = 0; g < 256; ++g)
            table[g] = static_cast<std::uint8_t>(cp437_utf8(static_cast<std::uint8_t>(g)).size());
        return table;
    }();
    return kGlyphLengths[glyph];
}

// The rows as a scroll of top..bottom by lines (up when more than 0) leaves them: the rows it
// opened unknown.
void scroll_rows(Cells& cells, int top, int bottom, int lines) {
    const auto row = [&cells](int r) { return cells.begin() + r * kCols; };
    if (lines > 0) {
        std::copy(row(top + lines), row(bottom + 1), row(top));
        std::fill(row(bottom + 1 - lines), row(bottom + 1), kUnknown);
    } else {
        std::copy_backward(row(top), row(bottom + 1 + lines), row(bottom + 1));
        std::fill(row(top), row(top - lines), kUnknown);
    }
}

struct Candidate {
    int least;  // the scroll's bytes and the glyphs it leaves to write: no less can it cost
    int top, bottom, lines;
};

}  // namespace

MinimumCost::MinimumCost(ColourMode mode) {
    for (int c = 0; c < 16; ++c) {
        // 30-37 or 90-97, 40-47 or 100-107; or 38;5;N and 48;5;N.
        const bool palette = mode == ColourMode::Palette256;
        fg_length_[c] = palette ? 5 + digits(nearest_palette_index(c)) : 2;
        bg_length_[c] = palette ? 5 + digits(nearest_palette_index(c)) : c >= 8 ? 3 : 2;
    }
}

int MinimumCost::sgr_cost(int fg_from, int bg_from, const Cell& to) const {
    const bool fg = to.fg >= 0 && to.fg != fg_from;
    const bool bg = to.bg != bg_from;
    if (!fg && !bg) return 0;
    return 3 + (fg ? fg_length_[to.fg] : 0) + (bg ? bg_length_[to.bg] : 0) + (fg && bg ? 1 : 0);
}

// One scroll of whole rows top..bottom by lines (up when more than 0), at the cheapest of: SU or
// SD alone for the whole screen; margins set, SU or SD, margins reset; or lines deleted at one
// edge of the rows and as many inserted at the other (the insert not needed at the screen's last
// row), each after a move, without margins. Only the first move can start from a known cursor.
int MinimumCost::scroll_cost(int top, int bottom, int lines) const {
    const int n = lines > 0 ? lines : -lines;
    if (top == 0 && bottom == kRows - 1) return csi(n);
    const int margins = 3 + (top > 0 ? digits(top + 1) : 0) + (bottom < kRows - 1 ? 1 + digits(bottom + 1) : 0);
    const int with_margins = margins + csi(n) + 3;
    const bool last_row = bottom == kRows - 1;
    const int from_row = shown_.cursor_row;
    const int from_col = shown_.cursor_col;
    int edits = 0;
    if (lines > 0) {
        edits =
            move_cost(from_row, from_col, top, 0) + csi(n) + (last_row ? 0 : absolute_move(bottom - n + 1, 0) + csi(n));
    } else {
        edits = last_row ? move_cost(from_row, from_col, top, 0) + csi(n)
                         : move_cost(from_row, from_col, bottom - n + 1, 0) + csi(n) + absolute_move(top, 0) + csi(n);
    }
    return std::min(with_margins, edits);
}

// Cells written in order, their bytes counted: where the cursor stands (-1 unknown) and the
// colours the terminal has (-1 unknown), or kFree for a start taken as wherever and whatever the
// first cell needs, which prices a row alone at no more than it adds to any frame. A run of
// blanks of one background may be erased rather than written: to the end of the row (EL), or a
// count of cells (ECH), the cursor staying where it is; both erase in the current background.
struct MinimumCost::Writer {
    static constexpr int kFree = -3;

    const MinimumCost& model;
    int row, col, fg, bg;
    int bytes = 0;

    // To (r, c): a move, or the glyphs of the gap rewritten.
    void reach(const Cell* wanted_row, int r, int c) {
        if (row == kFree) return;
        int move = move_cost(row, col, r, c);
        if (r == row && c > col && c - col <= kMaxGapFill) {
            int fill = 0;
            for (int g = col; g < c; ++g) fill += glyph_bytes(wanted_row[g].glyph);
            move = std::min(move, fill);
        }
        bytes += move;
    }

    void colours(const Cell& to) {
        bytes += model.sgr_cost(fg == kFree && to.fg >= 0 ? to.fg : fg, bg == kFree ? to.bg : bg, to);
        if (to.fg >= 0) fg = to.fg;
        bg = to.bg;
    }

    // Row r, shown as shown and wanted as wanted (a row's cells each).
    void write_row(const Cell* shown, const Cell* wanted, int r) {
        for (int c = 0; c < kCols; ++c) {
            if (same(shown[c], wanted[c])) continue;
            if (r != row || c != col) reach(wanted, r, c);
            if (wanted[c].fg == -1) {
                int end = c;
                int differing = 0;
                for (; end < kCols && wanted[end].fg == -1 && wanted[end].bg == wanted[c].bg; ++end)
                    differing += same(shown[end], wanted[end]) ? 0 : 1;
                const int erase = end == kCols ? 3 : csi(end - c);
                if (erase < differing) {
                    colours(wanted[c]);
                    bytes += erase;
                    row = r;
                    col = c;
                    c = end - 1;
                    continue;
                }
            }
            colours(wanted[c]);
            bytes += glyph_bytes(wanted[c].glyph);
            row = c == kCols - 1 ? -1 : r;
            col = c == kCols - 1 ? -1 : c + 1;
        }
    }
};

// The cursor stands where the last page had it, unless a scroll lost it. Stops counting once
// the bytes reach budget.
int MinimumCost::cells_cost(const Cells& shown, const Cells& wanted, const TextPage& page, bool cursor_known,
                            int budget, int& fg, int& bg) const {
    Writer writer{*this, cursor_known ? shown_.cursor_row : -1, cursor_known ? shown_.cursor_col : -1, fg_, bg_};
    for (int r = 0; r < kRows && writer.bytes < budget; ++r) writer.write_row(&shown[r * kCols], &wanted[r * kCols], r);
    if (writer.row != page.cursor_row || writer.col != page.cursor_col)
        writer.reach(&wanted[page.cursor_row * kCols], page.cursor_row, page.cursor_col);
    fg = writer.fg;
    bg = writer.bg;
    return writer.bytes;
}

int MinimumCost::row_cost(const Cell* shown, const Cell* wanted, int r) const {
    Writer writer{*this, Writer::kFree, Writer::kFree, Writer::kFree, Writer::kFree};
    writer.write_row(shown, wanted, r);
    return writer.bytes;
}

std::size_t MinimumCost::frame(const TextPage& page) {
    Cells before{};
    Cells wanted{};
    for (int i = 0; i < kCols * kRows; ++i) {
        before[i] = cell_at(shown_, i);
        wanted[i] = cell_at(page, i);
    }
    int fg = 0, bg = 0;
    int best = cells_cost(before, wanted, page, true, INT_MAX, fg, bg);
    int best_fg = fg, best_bg = bg;

    // What each wanted row adds where it shows a given row of before, or an unknown row, priced
    // alone; summed down each diagonal (row r showing row r + shift): no scroll can cost less than
    // its own bytes and these sums over the rows it leaves.
    std::array<int, kRows + 1> unknown_sum{};
    std::array<std::array<int, kRows + 1>, 2 * kRows - 1> shifted_sum{};
    std::array<Cell, kCols> unknown_row;
    unknown_row.fill(kUnknown);
    for (int r = 0; r < kRows; ++r) {
        const Cell* want = &wanted[r * kCols];
        unknown_sum[r + 1] = unknown_sum[r] + row_cost(unknown_row.data(), want, r);
        for (int shift = -(kRows - 1); shift < kRows; ++shift) {
            const int from = r + shift;
            auto& sums = shifted_sum[static_cast<std::size_t>(shift + kRows - 1)];
            sums[r + 1] = sums[r] + (from >= 0 && from < kRows ? row_cost(&before[from * kCols], want, r) : 0);
        }
    }
    const auto rows_showing = [&shifted_sum](int shift, int first, int last) {
        const auto& sums = shifted_sum[static_cast<std::size_t>(shift + kRows - 1)];
        return last < first ? 0 : sums[last + 1] - sums[first];
    };
    std::vector<Candidate> candidates;
    for (int top = 0; top < kRows; ++top) {
        for (int bottom = top + 1; bottom < kRows; ++bottom) {
            const int outside = rows_showing(0, 0, top - 1) + rows_showing(0, bottom + 1, kRows - 1);
            for (int n = 1; n <= bottom - top; ++n) {
                const int opened_up = unknown_sum[bottom + 1] - unknown_sum[bottom + 1 - n];
                const int opened_down = unknown_sum[top + n] - unknown_sum[top];
                const int up = scroll_cost(top, bottom, n) + outside + rows_showing(n, top, bottom - n) + opened_up;
                const int down =
                    scroll_cost(top, bottom, -n) + outside + rows_showing(-n, top + n, bottom) + opened_down;
                if (up < best) candidates.push_back({up, top, bottom, n});
                if (down < best) candidates.push_back({down, top, bottom, -n});
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.least < b.least; });
    bool scrolled = false;
    for (const Candidate& candidate : candidates) {
        if (candidate.least >= best) break;
        Cells after = before;
        scroll_rows(after, candidate.top, candidate.bottom, candidate.lines);
        // Without margins the whole screen's SU or SD leaves the cursor where it was.
        const bool cursor_known = candidate.top == 0 && candidate.bottom == kRows - 1;
        const int cost = scroll_cost(candidate.top, candidate.bottom, candidate.lines) +
                         cells_cost(after, wanted, page, cursor_known, best, fg, bg);
        if (cost < best) {
            best = cost;
            best_fg = fg;
            best_bg = bg;
            scrolled = true;
        }
    }
    scroll_frames_ += scrolled ? 1 : 0;
    fg_ = best_fg;
    bg_ = best_bg;
    shown_ = page;
    return static_cast<std::size_t>(best);
}

}  // namespace vellori::bench
