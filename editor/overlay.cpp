// Keeping the page before an overlay and giving it back after.
#include "editor/overlay.h"

namespace vellori {

void SAVE_PAGE(const Screen& screen, PageSnapshot& snapshot) {
    snapshot.cells = screen.page.cells;
    snapshot.cursor_col = screen.page.cursor_col;
    snapshot.cursor_row = screen.page.cursor_row;
}

void RESTORE_PAGE(Screen& screen, const PageSnapshot& snapshot) {
    VIDEO_BLOCK_WRITE(screen, snapshot.cells.data(), PAGE_BYTES);
    BIOS_GOTOXY(screen, snapshot.cursor_col, snapshot.cursor_row);
}

}  // namespace vellori
