// The fewest bytes a frame could take in 16 colours: a model of the terminal's means (scrolls,
// cursor moves, colour changes, glyphs) priced at their cheapest, against which frames are judged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/page/text_screen.h"

namespace vellori::bench {

// Frames one after another, each priced from the page shown before it. For each frame the
// cheaper of two ways is taken: no scroll, or the page's own scrolls since the last frame done
// as terminal scrolls of whole rows. Either way every cell that still differs costs its glyph's
// UTF-8 bytes; a cell not where the cursor stands costs the cheapest of an absolute move, a
// relative one, or rewriting the gap (up to six cells, their glyphs only); a colour change costs
// the shortest SGR that sets what changed (a blank keeps any foreground); the cursor's last move
// to where the page has it costs its cheapest too. The pen is taken as known at the start.
class MinimumCost {
public:
    // The bytes for going from the page last priced (a blank page at first) to page.
    std::size_t frame(const TextPage& page);

private:
    TextPage shown_;
    std::uint32_t scrolls_seen_ = 0;
    int fg_ = -1;
    int bg_ = -1;
};

}  // namespace vellori::bench
