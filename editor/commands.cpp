// Helpers the editor's commands share: the mode's plane and code, writing and redrawing cells.
#include "editor/commands.h"

#include <algorithm>
#include <cstdio>

#include "editor/mapview.h"
#include "editor/message.h"
#include "mapset/store_edit.h"

namespace vellori {

CellRect RECT_BETWEEN(std::int16_t ax, std::int16_t ay, std::int16_t bx, std::int16_t by) {
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

ModeTarget MODE_TARGET(Editor& editor) {
    switch (editor.state.edit_mode) {
    case 1:
        return {&editor.state.cur_obj_code, Plane::Obj};
    case 2:
        return {&editor.state.cur_map_code, Plane::Map};
    default:
        return {};
    }
}

ModeTarget NEED_EDIT_MODE(Editor& editor) {
    const ModeTarget target = MODE_TARGET(editor);
    if (target.code == nullptr) SHOW_MESSAGE(editor, "Choose Obj/Map mode with E");
    return target;
}

std::size_t CURSOR_CELL(const Editor& editor, std::int16_t level) {
    return static_cast<std::size_t>(cell_index(level, editor.store.cursor_x, editor.store.cursor_y));
}

void PLACE_VIEW_CURSOR(Editor& editor) {
    BIOS_GOTOXY(editor.screen, editor.store.cursor_x, editor.store.cursor_y - editor.view.view_top);
}

bool PUT_CELL(Editor& editor, Plane plane, std::size_t index, std::uint8_t code) {
    if (plane_cells(editor.store, plane)[index] == code) return false;
    WRITE_CELL(editor.store, plane, index, code);
    return true;
}

void REDRAW_CELLS(Editor& editor, std::int16_t level, const CellRect& rect) {
    const int top = editor.view.drawn_top;
    const int bottom = top + VIEW_BOTTOM();
    for (std::int16_t y = rect.y0; y <= rect.y1; ++y) {
        for (std::int16_t x = rect.x0; x <= rect.x1; ++x) UPDATE_CELL(editor, level, x, y);
        if (y < top || y > bottom) continue;
        for (std::int16_t x = rect.x0; x <= rect.x1; ++x) {
            const auto cell = static_cast<std::size_t>(y * LEVEL_SIDE + x);
            BIOS_GOTOXY(editor.screen, x, y - top);
            BIOS_PUTCH(editor.screen, editor.view.cell_glyph[cell], editor.view.cell_attr[cell]);
        }
    }
}

void COUNT_MESSAGE(Editor& editor, const char* verb, int count) {
    char text[MESSAGE_COLUMNS + 1];
    std::snprintf(text, sizeof text, "%s: %d cell%s", verb, count, count == 1 ? "" : "s");
    SHOW_MESSAGE(editor, text);
}

void EDITED(Editor& editor, std::int16_t level, const CellRect& rect, const char* verb, int changed) {
    if (changed > 0) {
        REDRAW_CELLS(editor, level, rect);
        editor.state.map_altered = 1;
    }
    COUNT_MESSAGE(editor, verb, changed);
}

}  // namespace vellori
