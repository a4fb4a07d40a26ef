// The few page changes the presenter's tests need, written straight onto TextPage's cells.
#include "page_ops.h"

namespace vellori::test {

// Each cell is a glyph byte followed by its attribute byte, and the other helpers write through
// this layout. Positions are not checked here, so callers must stay on the page.
void put_cell(TextPage& page, int col, int row, std::uint8_t glyph, std::uint8_t attr) {
    page.cells[TextPage::offset(col, row)] = glyph;
    page.cells[TextPage::offset(col, row) + 1] = attr;
}

void put_text(TextPage& page, int col, int row, const char* text, std::uint8_t attr) {
    // Text past the right edge is dropped, not wrapped.
    for (; *text && col < kScreenCols; ++text, ++col) put_cell(page, col, row, static_cast<std::uint8_t>(*text), attr);
}

void fill_rect(TextPage& page, int left, int top, int right, int bottom, std::uint8_t attr) {
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) put_cell(page, col, row, ' ', attr);
    }
}

void scroll_rect(TextPage& page, int left, int top, int right, int bottom, bool up, std::uint8_t attr) {
    // Rows are copied starting at the edge they move towards, so each source is read before it is
    // overwritten. Going up over rows 0 to 23, row 0 takes row 1 first.
    const int step = up ? 1 : -1;
    const int first = up ? top : bottom;
    const int last = up ? bottom : top;
    for (int row = first; row != last; row += step) {
        for (int col = left; col <= right; ++col) {
            page.cells[TextPage::offset(col, row)] = page.glyph_at(col, row + step);
            page.cells[TextPage::offset(col, row) + 1] = page.attr_at(col, row + step);
        }
    }
    // A one-row rectangle skips the loop and is just blanked.
    fill_rect(page, left, last, right, last, attr);
}

}  // namespace vellori::test
