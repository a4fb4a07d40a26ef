// A framed box drawn over the page, for the overlays: a double line around blank cells, a
// caption in its top line and a hint in its bottom line.
#pragma once

#include "screen/page/text_screen.h"

namespace vellori {

struct BoxPlace {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::uint8_t attr = 0x1F;
};

// Draws the frame and blanks its inside in the box's attribute; caption (after the top left
// corner) and hint (before the bottom right corner) are cut to fit. Either may be null.
void draw_box(Screen& screen, const BoxPlace& box, const char* caption, const char* hint);

// Writes text from (col, row) in attr, padded with blanks (or cut) to width cells.
void put_field(Screen& screen, int col, int row, const char* text, int width, std::uint8_t attr);

}  // namespace vellori
