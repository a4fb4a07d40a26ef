// The cheapest bytes for a frame in 16 colours, with and without the page's own scrolls.
#include "bench/editor/minimum.h"

#include <algorithm>
#include <array>

#include "screen/presenter/presenter.h"

namespace vellori::bench {
namespace {

constexpr int kMaxGapFill = 6;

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

struct Cell {
    std::uint8_t glyph;
    int fg;  // -1 for a blank, which shows no foreground
    int bg;
};

bool is_blank(std::uint8_t glyph) { return glyph == 0x20 || glyph == 0x00 || glyph == 0xFF; }

Cell cell_at(const TextPage& page, int i) {
    const std::uint8_t glyph = page.cells[2 * static_cast<std::size_t>(i)];
    const std::uint8_t attr = page.cells[2 * static_cast<std::size_t>(i) + 1];
    const int bg = ((attr >> 4) & 7) + ((attr & 0x80) != 0 && !page.blink ? 8 : 0);
    return {is_blank(glyph) ? std::uint8_t{0x20} : glyph, is_blank(glyph) ? -1 : attr & 0x0F, bg};
}

bool same(const Cell& a, const Cell& b) { return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg; }

// The bytes of a colour change in 16 colours: 30-37 or 90-97, 40-47 or 100-107.
int sgr_cost(int fg_from, int bg_from, const Cell& to) {
    const bool fg = to.fg >= 0 && to.fg != fg_from;
    const bool bg = to.bg != bg_from;
    if (!fg && !bg) return 0;
    return 3 + (fg ? 2 : 0) + (bg ? (to.bg >= 8 ? 3 : 2) : 0) + (fg && bg ? 1 : 0);
}

using Cells = std::array<Cell, kScreenCols * kScreenRows>;

// One terminal scroll of whole rows top..bottom by lines (up or down): its bytes (margins, a
// move to the edge row, the indexes, the margins reset), and the rows opened made unknown.
int scroll_rows(Cells& cells, int top, int bottom, int net) {
    const bool up = net > 0;
    const int lines = up ? net : -net;
    if (lines == 0 || lines > bottom - top) return 0;
    const auto row = [&cells](int r) { return cells.begin() + r * kScreenCols; };
    if (up) {
        std::copy(row(top + lines), row(bottom + 1), row(top));
        std::fill(row(bottom + 1 - lines), row(bottom + 1), Cell{0, -2, -2});
    } else {
        std::copy_backward(row(top), row(bottom + 1 - lines), row(bottom + 1));
        std::fill(row(top), row(top + lines), Cell{0, -2, -2});
    }
    return 3 + digits(top + 1) + 1 + digits(bottom + 1) + 1 + absolute_move(up ? bottom : top, 0) + 2 * lines + 3;
}

// What the terminal shows after the page's scrolls since the last frame, each run of scrolls of
// one rectangle done as one scroll of its whole rows. Returns their bytes, or -1 for none.
int scrolled(const TextPage& page, std::uint32_t seen, Cells& cells) {
    const ScrollRecord& record = page.scrolled;
    std::uint32_t n = std::max(seen, record.count - std::min(record.count, ScrollRecord::kSize));
    if (n >= record.count) return -1;
    int bytes = 0;
    const PageScroll* run = nullptr;
    int net = 0;
    for (; n < record.count; ++n) {
        const PageScroll& s = record.at(n);
        if (run != nullptr &&
            (run->left != s.left || run->top != s.top || run->right != s.right || run->bottom != s.bottom)) {
            bytes += scroll_rows(cells, run->top, run->bottom, net);
            net = 0;
        }
        run = &s;
        net += s.up ? s.lines : -s.lines;
    }
    return bytes + scroll_rows(cells, run->top, run->bottom, net);
}

}  // namespace

std::size_t MinimumCost::frame(const TextPage& page) {
    Cells before{};
    Cells wanted{};
    for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
        before[i] = cell_at(shown_, i);
        wanted[i] = cell_at(page, i);
    }
    // The cursor stands where the last page had it, unless a scroll's margins lost it.
    const auto cells_cost = [&](const Cells& shown, bool cursor_known, int& fg_out, int& bg_out) {
        int bytes = 0;
        int row = cursor_known ? shown_.cursor_row : -1;
        int col = cursor_known ? shown_.cursor_col : -1;
        int fg = fg_;
        int bg = bg_;
        for (int i = 0; i < kScreenCols * kScreenRows; ++i) {
            if (same(shown[i], wanted[i])) continue;
            const int r = i / kScreenCols;
            const int c = i % kScreenCols;
            if (r != row || c != col) {
                int move = move_cost(row, col, r, c);
                if (r == row && c > col && c - col <= kMaxGapFill) {
                    int fill = 0;
                    for (int g = col; g < c; ++g)
                        fill += static_cast<int>(cp437_utf8(wanted[r * kScreenCols + g].glyph).size());
                    move = std::min(move, fill);
                }
                bytes += move;
            }
            bytes += sgr_cost(fg, bg, wanted[i]);
            if (wanted[i].fg >= 0) fg = wanted[i].fg;
            bg = wanted[i].bg;
            bytes += static_cast<int>(cp437_utf8(wanted[i].glyph).size());
            row = c == kScreenCols - 1 ? -1 : r;
            col = c == kScreenCols - 1 ? -1 : c + 1;
        }
        if (row != page.cursor_row || col != page.cursor_col)
            bytes += move_cost(row, col, page.cursor_row, page.cursor_col);
        fg_out = fg;
        bg_out = bg;
        return bytes;
    };
    int fg_plain = 0, bg_plain = 0;
    const int plain = cells_cost(before, true, fg_plain, bg_plain);
    int best = plain;
    Cells after_scrolls = before;
    const int scroll_bytes = scrolled(page, scrolls_seen_, after_scrolls);
    int fg_best = fg_plain, bg_best = bg_plain;
    if (scroll_bytes >= 0) {
        int fg_scroll = 0, bg_scroll = 0;
        const int with_scrolls = scroll_bytes + cells_cost(after_scrolls, false, fg_scroll, bg_scroll);
        if (with_scrolls < best) {
            best = with_scrolls;
            fg_best = fg_scroll;
            bg_best = bg_scroll;
        }
    }
    fg_ = fg_best;
    bg_ = bg_best;
    scrolls_seen_ = page.scrolled.count;
    shown_ = page;
    return static_cast<std::size_t>(best);
}

}  // namespace vellori::bench
