// Helpers the editor's commands share: the mode's plane and code, writing and redrawing cells.
#include "editor/commands.h"

#include <algorithm>

#include "editor/view/mapview.h"
#include "editor/view/message.h"
#include "mapset/store_edit.h"

namespace vellori {

// Small steps that a command chains: it takes the plane and a pointer to the current code from the
// edit mode, writes cells one at a time while counting real changes, then hands the count and a
// bounding rectangle to edited. That redraws, marks the set altered and reports. Drawing goes by
// drawn_top, the rows now on screen, while the terminal's cursor is placed by view_top, so the two
// agree only once the view has been moved.
CellRect rect_between(std::int16_t ax, std::int16_t ay, std::int16_t bx, std::int16_t by) {
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

ModeTarget mode_target(Editor& editor) {
    switch (editor.state.edit_mode) {
    case EditMode::Obj:
        return {&editor.state.cur_obj_code, Plane::Obj};
    case EditMode::Map:
        return {&editor.state.cur_map_code, Plane::Map};
    case EditMode::Off:
        break;
    }
    // Off yields a null code, but plane still reads Map by default, so test code before using
    // plane.
    return {};
}

ModeTarget need_edit_mode(Editor& editor) {
    const ModeTarget target = mode_target(editor);
    if (target.code == nullptr) show_message(editor, "Choose Obj/Map mode with E");
    return target;
}

std::size_t cursor_cell(const Editor& editor, std::int16_t level) {
    return static_cast<std::size_t>(cell_index(level, editor.view.cursor_x, editor.view.cursor_y));
}

void place_view_cursor(Editor& editor) {
    set_cursor(editor.screen, editor.view.cursor_x, editor.view.cursor_y - editor.view.view_top);
}

bool put_cell(Editor& editor, Plane plane, std::size_t index, std::uint8_t code) {
    // An equal cell is neither written nor counted, which keeps the reported number to true
    // changes.
    if (plane_cells(editor.store, plane)[index] == code) return false;
    write_cell(editor.store, plane, index, code);
    return true;
}

void redraw_cells(Editor& editor, std::int16_t level, const CellRect& rect) {
    const int top = editor.view.drawn_top;
    const int bottom = top + kViewBottom;
    for (std::int16_t y = rect.y0; y <= rect.y1; ++y) {
        // Rows outside the view are composed too, before the check that skips drawing them, so
        // that scrolling to them later finds current cells.
        for (std::int16_t x = rect.x0; x <= rect.x1; ++x) update_cell(editor, level, x, y);
        if (y < top || y > bottom) continue;
        const auto cell = static_cast<std::size_t>(y * kLevelSide + rect.x0);
        put_glyphs_at(editor.screen, rect.x0, y - top, &editor.view.cell_glyph[cell], &editor.view.cell_attr[cell],
                      rect.x1 - rect.x0 + 1);
    }
}

void count_message(Editor& editor, const char* verb, int count) {
    show_message(editor, MessageText().add(verb).add(": ").add(count).add(count == 1 ? " cell" : " cells").c_str());
}

void edited(Editor& editor, std::int16_t level, const CellRect& rect, const char* verb, int changed) {
    // With no change map_altered stays as it was, since earlier unsaved edits may have set it.
    if (changed > 0) {
        redraw_cells(editor, level, rect);
        editor.state.map_altered = true;
    }
    count_message(editor, verb, changed);
}

}  // namespace vellori
