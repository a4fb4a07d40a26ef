// The map view: composing cells from both planes and both code tables, drawing and scrolling.
#include "editor/view/mapview.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "editor/view/message.h"
#include "screen/page/window.h"

namespace vellori {

namespace {

// Object code 0 is the empty object and lets the map code show; any other object hides it,
// unless the objects are hidden. The defined flag is not consulted: an undefined code shows its
// table's default look.
const CodeEntry& shown_entry(const Editor& editor, std::uint8_t obj, std::uint8_t map) {
    return obj != 0 && !editor.state.objects_hidden ? editor.codes.obj_codes[obj] : editor.codes.map_codes[map];
}

void compose(Editor& editor, int level, int cell) {
    const std::size_t plane_index = static_cast<std::size_t>(level * kLevelCells + cell);
    const CodeEntry& shown =
        shown_entry(editor, editor.store.obj_plane[plane_index], editor.store.map_plane[plane_index]);
    editor.view.cell_glyph[static_cast<std::size_t>(cell)] = shown.glyph;
    editor.view.cell_attr[static_cast<std::size_t>(cell)] = shown.attr;
}

}  // namespace

void build_cells(Editor& editor, std::int16_t level) {
    // Every level switch composes the level: the cells composed before are taken up again where
    // nothing a cell's look depends on has changed, row by row.
    ComposedLevels& composed = editor.view.composed;
    std::array<std::uint8_t, 2 * kCodes> glyphs, attrs;
    for (std::size_t code = 0; code < kCodes; ++code) {
        glyphs[code] = editor.codes.map_codes[code].glyph;
        attrs[code] = editor.codes.map_codes[code].attr;
        glyphs[kCodes + code] = editor.codes.obj_codes[code].glyph;
        attrs[kCodes + code] = editor.codes.obj_codes[code].attr;
    }
    if (glyphs != composed.looks_glyph || attrs != composed.looks_attr ||
        editor.state.objects_hidden != composed.objects_hidden) {
        composed.looks_glyph = glyphs;
        composed.looks_attr = attrs;
        composed.objects_hidden = editor.state.objects_hidden;
        composed.levels = 0;
    }
    const auto at = static_cast<std::size_t>(level);
    const std::size_t first = at * kLevelCells;
    const std::uint8_t* obj = &editor.store.obj_plane[first];
    const std::uint8_t* map = &editor.store.map_plane[first];
    std::uint8_t* obj_was = composed.obj[at].data();
    std::uint8_t* map_was = composed.map[at].data();
    std::uint8_t* glyph = composed.glyph[at].data();
    std::uint8_t* attr = composed.attr[at].data();
    const bool known = (composed.levels & (1u << at)) != 0;
    // Which plane shows varies from cell to cell: each cell picks its entry of the looks, map
    // codes then object codes, without a branch.
    const std::size_t objects_shown = composed.objects_hidden ? 0 : 1;
    constexpr auto kRow = static_cast<std::size_t>(kLevelSide);
    for (std::size_t row = 0; row < kLevelCells; row += kRow) {
        if (known && std::memcmp(obj + row, obj_was + row, kRow) == 0 &&
            std::memcmp(map + row, map_was + row, kRow) == 0) {
            continue;
        }
        std::memcpy(obj_was + row, obj + row, kRow);
        std::memcpy(map_was + row, map + row, kRow);
        for (std::size_t cell = row; cell < row + kRow; ++cell) {
            const std::size_t o = obj[cell];
            const std::size_t m = map[cell];
            const std::size_t object = static_cast<std::size_t>(o != 0) & objects_shown;  // as shown_entry picks
            const std::size_t pick = m + object * (kCodes + o - m);
            glyph[cell] = glyphs[pick];
            attr[cell] = attrs[pick];
        }
    }
    composed.levels = static_cast<std::uint16_t>(composed.levels | (1u << at));
    editor.view.cell_glyph = composed.glyph[at];
    editor.view.cell_attr = composed.attr[at];
}

void update_cell(Editor& editor, std::int16_t level, std::int16_t x, std::int16_t y) {
    compose(editor, level, y * kLevelSide + x);
}

void draw_row(Editor& editor, std::int16_t map_row, std::int16_t screen_row) {
    const std::size_t first = static_cast<std::size_t>(map_row * kLevelSide);
    put_glyphs_at(editor.screen, 0, screen_row, &editor.view.cell_glyph[first], &editor.view.cell_attr[first],
                  kLevelSide);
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
