// Keeping the page before an overlay and giving it back after.
#include "editor/overlays/overlay.h"

namespace vellori {

void save_page(const Screen& screen, PageSnapshot& snapshot) {
    snapshot.cells = screen.page.cells;
    snapshot.cursor_col = screen.page.cursor_col;
    snapshot.cursor_row = screen.page.cursor_row;
}

void restore_page(Screen& screen, const PageSnapshot& snapshot) {
    write_page_cells(screen, snapshot.cells.data(), kPageBytes);
    set_cursor(screen, snapshot.cursor_col, snapshot.cursor_row);
}

}  // namespace vellori
