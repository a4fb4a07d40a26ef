// The map view: composing cells from both planes and both code tables, drawing and scrolling.
#include "editor/view/mapview.h"

#include <algorithm>
#include <cstddef>

#include "editor/view/message.h"
#include "screen/page/window.h"

namespace vellori {

namespace {

// Object code 0 is the empty object and lets the map code show; any other object hides it,
// unless the objects are hidden. The defined flag is not consulted: an undefined code shows its
// table's default look.
void compose(Editor& editor, int level, int cell) {
    const std::size_t plane_index = static_cast<std::size_t>(level * kLevelCells + cell);
    const std::uint8_t obj = editor.store.obj_plane[plane_index];
    const CodeEntry& shown = obj != 0 && !editor.state.objects_hidden
                                 ? editor.codes.obj_codes[obj]
                                 : editor.codes.map_codes[editor.store.map_plane[plane_index]];
    editor.view.cell_glyph[static_cast<std::size_t>(cell)] = shown.glyph;
    editor.view.cell_attr[static_cast<std::size_t>(cell)] = shown.attr;
}

}  // namespace

void build_cells(Editor& editor, std::int16_t level) {
    for (int cell = 0; cell < kLevelCells; ++cell) {
        compose(editor, level, cell);
    }
}

void update_cell(Editor& editor, std::int16_t level, std::int16_t x, std::int16_t y) {
    compose(editor, level, y * kLevelSide + x);
}

void draw_row(Editor& editor, std::int16_t map_row, std::int16_t screen_row) {
    const std::size_t first = static_cast<std::size_t>(map_row * kLevelSide);
    for (int x = 0; x < kLevelSide; ++x) {
        set_cursor(editor.screen, x, screen_row);
        put_glyph(editor.screen, editor.view.cell_glyph[first + x], editor.view.cell_attr[first + x]);
    }
}

void draw_view(Editor& editor) {
    for (std::int16_t r = 0; r <= kViewBottom; ++r) {
        draw_row(editor, static_cast<std::int16_t>(editor.view.view_top + r), r);
    }
}

void entry_view_top(Editor& editor) {
    editor.view.view_top =
        std::clamp<std::int16_t>(static_cast<std::int16_t>(editor.view.cursor_y - 10), 0, kViewTopMax);
}

void follow_cursor(Editor& editor) {
    std::int16_t& top = editor.view.view_top;
    const std::int16_t y = editor.view.cursor_y;
    while (y < top) {
        top = static_cast<std::int16_t>(top - 5);
    }
    top = std::max<std::int16_t>(top, 0);
    while (top + kViewBottom < y) {
        top = static_cast<std::int16_t>(top + 5);
    }
    top = std::min(top, kViewTopMax);
}

void move_view(Editor& editor) {
    ViewState& view = editor.view;
    const int bottom = kViewBottom;
    const int d = view.view_top - view.drawn_top;
    if (d > bottom || d < -bottom) {
        draw_view(editor);
    } else if (d < 0) {
        // The view moved up: each scroll opens row 0 for the next higher map row.
        for (int r = view.drawn_top - 1; r >= view.view_top; --r) {
            scroll_window(editor.screen, kViewWindow, WindowScroll::Down);
            draw_row(editor, static_cast<std::int16_t>(r), 0);
        }
    } else {
        // The view moved down: each scroll opens the bottom row for the next lower map row.
        for (int r = view.drawn_top + 1; r <= view.view_top; ++r) {
            scroll_window(editor.screen, kViewWindow, WindowScroll::Up);
            draw_row(editor, static_cast<std::int16_t>(r + bottom), static_cast<std::int16_t>(bottom));
        }
    }
    view.drawn_top = view.view_top;
}

CommandResult objects_command(Editor& editor, std::int16_t level, const EditCommand&) {
    editor.state.objects_hidden = !editor.state.objects_hidden;
    build_cells(editor, level);
    draw_view(editor);
    show_message(editor, editor.state.objects_hidden ? kObjectsHidden : "Objects shown");
    return CommandResult::stay();
}

}  // namespace vellori
