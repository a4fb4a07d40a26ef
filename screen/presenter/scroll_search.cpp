// The scroll search: which scrolls of whole terminal rows save bytes, the page's own scrolls
// first, and the scroll region and index sequences that carry them out.
#include <algorithm>
#include <numeric>

#include "screen/presenter/escape_bytes.h"
#include "screen/presenter/presenter.h"

namespace vellori {
namespace {

using presenter_bytes::kEscape;

constexpr int kMaxScrollsPerFrame = 4;
// A scroll pays for its escape sequences only where stretches of rows moved: it is looked for
// when at least two rows each have this many changed cells. The panel's updates, at most 15
// cells a row, never set off the search.
constexpr int kMinRowChangesForScroll = 16;
constexpr int kMinRowsForScroll = 2;
// Bytes a scroll costs beyond its indexes: margins, a move, the margin reset, and the absolute
// move the next cell needs because the cursor is unknown after margins are set.
constexpr int kScrollOverhead = 8 + 5 + 3 + 8;
constexpr int kEdgeMove = 5;  // the move of kScrollOverhead

}  // namespace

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
    const int overhead = scroll_overhead(lines);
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

// The bytes a scroll of lines rows costs beyond the cells it saves writing: kScrollOverhead and
// an index a row, or with SU and SD the count in place of the move and the indexes.
int Presenter::scroll_overhead(int lines) const {
    if (settings_.scroll_by_count)
        return kScrollOverhead - kEdgeMove + static_cast<int>(Seq::csi_count(lines, 'S').length);
    return kScrollOverhead + (settings_.line_feed ? 1 : 2) * lines;
}

// Margins around the rows (even around all 25: the terminal may have more), then SU or SD by the
// count, or a move to the edge the rows leave by and an index (or, going up, a line feed) for
// each; then the margins reset.
void Presenter::emit_scroll(const Scroll& scroll, std::string& out) {
    Seq seq;
    seq.put(kEscape);
    seq.put('[');
    seq.number(scroll.top + 1);
    seq.put(';');
    seq.number(scroll.bottom + 1);
    seq.put('r');
    if (settings_.scroll_by_count) {
        seq.put(Seq::csi_count(scroll.lines, scroll.up ? 'S' : 'T').view());
    } else {
        seq.put(Seq::csi_count((scroll.up ? scroll.bottom : scroll.top) + 1, 'H').view());
    }
    out.append(seq.view());
    for (int i = 0; i < scroll.lines && !settings_.scroll_by_count; ++i) {
        if (scroll.up && settings_.line_feed) {
            out.push_back('\n');
        } else {
            out.append(scroll.up ? "\x1b"
                                   "D"
                                 : "\x1b"
                                   "M");
        }
    }
    out.append("\x1b[r");
    // Setting margins homes the cursor on some terminals and not on others.
    cursor_row_ = cursor_col_ = -1;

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
}

}  // namespace vellori
