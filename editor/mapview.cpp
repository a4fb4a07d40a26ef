// The map view: composing cells from both planes and both code tables, drawing and scrolling.
#include "editor/mapview.h"

#include <algorithm>
#include <cstddef>

#include "screen/window.h"

namespace vellori {

std::int16_t VIEW_BOTTOM() { return view_window.bottom; }

std::int16_t VIEW_TOP_MAX() { return static_cast<std::int16_t>(LEVEL_SIDE - 1 - VIEW_BOTTOM()); }

namespace {

// Object code 0 is the empty object and lets the map code show; any other object hides it.
// The defined flag is not consulted: an undefined code shows its table's default look.
void compose(Editor& editor, int level, int cell) {
    const std::size_t plane_index = static_cast<std::size_t>(level * LEVEL_CELLS + cell);
    const std::uint8_t obj = editor.store.obj_plane[plane_index];
    const CODE_ENTRY& shown = obj != 0 ? editor.codes.obj_codes[obj]
                                       : editor.codes.map_codes[editor.store.map_plane[plane_index]];
    editor.view.cell_glyph[static_cast<std::size_t>(cell)] = shown.glyph;
    editor.view.cell_attr[static_cast<std::size_t>(cell)] = shown.attr;
}

}  // namespace

void BUILD_CELLS(Editor& editor, std::int16_t level) {
    for (int cell = 0; cell < LEVEL_CELLS; ++cell) {
        compose(editor, level, cell);
    }
}

void UPDATE_CELL(Editor& editor, std::int16_t level, std::int16_t x, std::int16_t y) {
    compose(editor, level, y * LEVEL_SIDE + x);
}

void DRAW_ROW(Editor& editor, std::int16_t map_row, std::int16_t screen_row) {
    const std::size_t first = static_cast<std::size_t>(map_row * LEVEL_SIDE);
    for (int x = 0; x < LEVEL_SIDE; ++x) {
        BIOS_GOTOXY(editor.screen, x, screen_row);
        BIOS_PUTCH(editor.screen, editor.view.cell_glyph[first + x], editor.view.cell_attr[first + x]);
    }
}

void DRAW_VIEW(Editor& editor) {
    for (std::int16_t r = 0; r <= VIEW_BOTTOM(); ++r) {
        DRAW_ROW(editor, static_cast<std::int16_t>(editor.view.view_top + r), r);
    }
}

void ENTRY_VIEW_TOP(Editor& editor) {
    editor.view.view_top = std::clamp<std::int16_t>(static_cast<std::int16_t>(editor.store.cursor_y - 10), 0,
                                                    VIEW_TOP_MAX());
}

void FOLLOW_CURSOR(Editor& editor) {
    std::int16_t& top = editor.view.view_top;
    const std::int16_t y = editor.store.cursor_y;
    while (y < top) {
        top = static_cast<std::int16_t>(top - 5);
    }
    top = std::max<std::int16_t>(top, 0);
    while (top + VIEW_BOTTOM() < y) {
        top = static_cast<std::int16_t>(top + 5);
    }
    top = std::min(top, VIEW_TOP_MAX());
}

void MOVE_VIEW(Editor& editor) {
    ViewState& view = editor.view;
    const int bottom = VIEW_BOTTOM();
    const int d = view.view_top - view.drawn_top;
    if (d > bottom || d < -bottom) {
        DRAW_VIEW(editor);
    } else if (d < 0) {
        // The view moved up: each scroll opens row 0 for the next higher map row.
        for (int r = view.drawn_top - 1; r >= view.view_top; --r) {
            WIN_SCROLL(editor.screen, view_window, 0);
            DRAW_ROW(editor, static_cast<std::int16_t>(r), 0);
        }
    } else {
        // The view moved down: each scroll opens the bottom row for the next lower map row.
        for (int r = view.drawn_top + 1; r <= view.view_top; ++r) {
            WIN_SCROLL(editor.screen, view_window, 1);
            DRAW_ROW(editor, static_cast<std::int16_t>(r + bottom), static_cast<std::int16_t>(bottom));
        }
    }
    view.drawn_top = view.view_top;
}

}  // namespace vellori
