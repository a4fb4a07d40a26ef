// Cursor moves: each way of reaching a cell (CUP, one-axis steps, backspaces, a return, or
// rewriting the cells on the way) weighed by its length alone; only the shortest is written.
#include <cstdlib>

#include "screen/presenter/escape_bytes.h"
#include "screen/presenter/presenter.h"

namespace vellori {
namespace {

using presenter_bytes::kEscape;
using presenter_bytes::put_digits;

// Rewriting unchanged cells beats a cursor move only over a short gap: a move costs at most
// five bytes within a row, and every rewritten cell at least one.
constexpr int kMaxFill = 6;
// Backspaces are a one-byte move left; beyond this many, CUB is shorter.
constexpr int kMaxBackspaces = 3;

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
    out.push_back(kEscape);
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
    case Kind::LineFeeds:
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
        out.push_back(kEscape);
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
    case Kind::LineFeeds:
        out.append(static_cast<std::size_t>(count), '\n');
        return;
    }
}

// Of two steps the second only when it is strictly shorter.
Presenter::Step Presenter::Step::shorter(const Step& a, const Step& b) { return b.length() < a.length() ? b : a; }

Presenter::Step Presenter::vertical(int row) const {
    const int distance = row - cursor_row_;
    if (distance == 0) return {};
    const Step vpa{Step::Kind::Csi, 'd', row + 1};
    // IND, RI and line feeds: never at a margin here, so they only move.
    const Step step = distance == 1 || distance == -1
                          ? Step::shorter(vpa, {Step::Kind::Escape, distance == 1 ? 'D' : 'M', 0})
                          : Step::shorter(vpa, {Step::Kind::Csi, distance > 0 ? 'B' : 'A', std::abs(distance)});
    if (!settings_.line_feed || distance < 0) return step;
    return Step::shorter(step, {Step::Kind::LineFeeds, 0, distance});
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
    out.push_back(kEscape);
    out.push_back('[');
    if (row > 0) append_number(out, row + 1);
    if (col > 0) {
        out.push_back(';');
        append_number(out, col + 1);
    }
    out.push_back('H');
}

// Bytes for reaching (row, col) by rewriting the unchanged cells before it on the cursor's row,
// with the colour changes they need and the one to target; nothing when that is not possible.
std::optional<int> Presenter::fill_cost(int row, int col, const Pen* target) const {
    if (cursor_row_ != row || cursor_col_ < 0 || col <= cursor_col_ || col - cursor_col_ > kMaxFill)
        return std::nullopt;
    int cost = 0;
    Pen pen = pen_;
    for (int c = cursor_col_; c < col; ++c) {
        const int i = index_of(row, c);
        if (shown_[i] != wanted_[i] || shown_[i] == kUnknownCell) return std::nullopt;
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
    const std::optional<int> fill = fill_cost(row, col, target);
    if (fill && *fill < jump_cost) {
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

}  // namespace vellori
