// The fewest bytes a frame could take: a model of the terminal's means (scrolls, cursor moves,
// colour changes, glyphs) priced at their cheapest, against which frames are judged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/page/text_screen.h"
#include "screen/presenter/presenter.h"

namespace vellori::bench {

// Frames one after another, each priced from the page shown before it, in 16 or 256 colours.
// For each frame the cheapest of these is taken, whatever scrolls the page recorded: no scroll,
// or one terminal scroll of whole rows (any rows top..bottom, up or down by any number of
// lines) at the cheapest bytes that make it, after which the rows it opened are unknown. Every
// cell that then differs costs its glyph's UTF-8 bytes, or a run of blanks an erase where that is
// fewer bytes; a cell not where the cursor stands costs the cheapest of an absolute move, a
// relative one, or rewriting the gap (up to six cells, their glyphs only); a colour change costs
// the shortest SGR that sets what changed (a blank keeps any foreground); the cursor's last move
// to where the page has it costs its cheapest too. The terminal's repeat (REP) is not priced.
// Colours are chosen cell by cell, and each frame starts with the colours the model's own last
// frame ended with: a presenter whose frame started with handier ones can come in under the
// model in that frame, by a few bytes.
class MinimumCost {
public:
    explicit MinimumCost(ColourMode mode = ColourMode::Basic16);

    // The bytes for going from the page last priced (a blank page at first) to page.
    std::size_t frame(const TextPage& page);

    // Frames priced so far for which a scroll was the cheapest.
    int scroll_frames() const { return scroll_frames_; }

    struct Cell {
        std::uint8_t glyph;
        int fg;  // -1 for a blank, which shows no foreground; -2 unknown
        int bg;
    };
    using Cells = std::array<Cell, kScreenCols * kScreenRows>;

private:
    struct Writer;
    int cells_cost(const Cells& shown, const Cells& wanted, const TextPage& page, bool cursor_known, int budget,
                   int& fg, int& bg) const;
    // A row of cells priced alone, from its first cell to write on, the cursor and colours there
    // taken as free.
    int row_cost(const Cell* shown, const Cell* wanted, int row) const;
    int sgr_cost(int fg_from, int bg_from, const Cell& to) const;
    int scroll_cost(int top, int bottom, int lines) const;

    std::array<int, 16> fg_length_{};  // the SGR parameters that set each colour
    std::array<int, 16> bg_length_{};
    TextPage shown_;
    int fg_ = -1;
    int bg_ = -1;
    int scroll_frames_ = 0;
};

}  // namespace vellori::bench
