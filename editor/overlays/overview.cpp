// Drawing the overview from the composed cells and moving the cursor on it.
#include "editor/overlays/overview.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "editor/commands.h"
#include "editor/keymap.h"
#include "editor/level_commands.h"
#include "editor/overlays/overlay.h"
#include "editor/view/mapview.h"
#include "editor/view/panel.h"
#include "screen/page/window.h"

namespace vellori {

namespace {

constexpr std::uint8_t kTextAttr = 0x0F;
constexpr std::uint8_t kFrameAttr = 0x0E;  // yellow on black
constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kBlack = 0;

enum class Step : std::uint8_t { None, Move, Go, Back };

struct OverviewKey {
    Step step = Step::None;
    std::int8_t dx = 0;
    std::int8_t dy = 0;
};

// The next key; Back when no key will come, so the editor finds the page as it was. The
// editor's moving keys move the cursor here too, the keypad digits included.
OverviewKey read_overview_key(Screen& screen) {
    const Key key = read_key(screen);
    if (key.is_end() || key.is(kEsc)) return {Step::Back};
    if (key.is(kEnter) || key.is('v')) return {Step::Go};
    const EditCommand& command = command_for(key);
    if (command.run == &move_command) return {Step::Move, command.arg, command.arg2};
    return {};
}

// The glyphs whose ink covers most of their cell, or reads as a whole cell of it: the full block,
// the three shades and the four half blocks of code page 437, and the two glyphs drawn inverse
// (a bullet and a ring cut out of a full cell). Dots, lines, letters and blanks leave most of
// their cell to the background.
constexpr std::array<std::uint8_t, 10> kSolidGlyphs = {0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDD, 0xDE, 0xDF, 0x08, 0x0A};

constexpr std::array<bool, 256> solid_glyph_table() {
    std::array<bool, 256> solid{};
    for (const std::uint8_t glyph : kSolidGlyphs) solid[glyph] = true;
    return solid;
}
constexpr std::array<bool, 256> kSolid = solid_glyph_table();

// The colour of level cell (x, y), or the cursor's mark.
std::uint8_t shown_colour(const Editor& editor, int x, int y) {
    const std::size_t cell = static_cast<std::size_t>(y * kLevelSide + x);
    const std::uint8_t colour = cell_colour(editor.view.cell_glyph[cell], editor.view.cell_attr[cell]);
    if (x != editor.view.cursor_x || y != editor.view.cursor_y) return colour;
    return colour == kWhite ? kBlack : kWhite;
}

void draw_map(Editor& editor, int top) {
    for (int row = 0; row < kScreenRows; ++row) {
        for (int x = 0; x < kLevelSide; ++x) {
            std::uint8_t glyph = 0;
            std::uint8_t attr = 0;
            half_blocks(shown_colour(editor, x, top + 2 * row), shown_colour(editor, x, top + 2 * row + 1), glyph,
                        attr);
            set_cursor(editor.screen, x, row);
            put_glyph(editor.screen, glyph, attr);
        }
    }
}

// A bracket beside the map over the rows the map view shows (open where they go on beyond the
// rows the overview shows).
void draw_frame(Editor& editor, int top) {
    const int first = editor.view.view_top;
    const int last = first + kViewBottom;
    for (int row = 0; row < kScreenRows; ++row) {
        const int upper = top + 2 * row;
        const int lower = upper + 1;
        if (lower < first || upper > last) continue;
        std::uint8_t glyph = 0xB3;
        if (upper <= first && first <= lower) glyph = 0xBF;
        if (upper <= last && last <= lower) glyph = 0xD9;
        set_cursor(editor.screen, kOverviewFrameCol, row);
        put_glyph(editor.screen, glyph, kFrameAttr);
    }
}

void draw_panel(Editor& editor, std::int16_t level, int top) {
    scroll_up(editor.screen, kOverviewFrameCol, 0, kScreenCols - 1, kScreenRows - 1, 0, kTextAttr);
    char text[32];
    put_string_at(editor.screen, kPanelLeft, 0, "Overview", kValueAttr);
    std::snprintf(text, sizeof text, "Level %d", level + 1);
    put_string_at(editor.screen, kPanelLeft, 1, text, kValueAttr);
    std::snprintf(text, sizeof text, "Col %d Row %d", editor.view.cursor_x, editor.view.cursor_y);
    put_string_at(editor.screen, kPanelLeft, 3, text, kTextAttr);
    std::snprintf(text, sizeof text, "Rows %d-%d", top, top + kOverviewRows - 1);
    put_string_at(editor.screen, kPanelLeft, 4, text, kTextAttr);
    put_string_at(editor.screen, kPanelLeft, 6, "\xB3 the view", kTextAttr);
    set_cursor(editor.screen, kPanelLeft, 6);
    put_glyph(editor.screen, 0xB3, kFrameAttr);
    put_string_at(editor.screen, kPanelLeft, 8, "Arrows, PgUp,", kTextAttr);
    put_string_at(editor.screen, kPanelLeft, 9, "PgDn: move", kTextAttr);
    put_string_at(editor.screen, kPanelLeft, 10, "Enter, v: go", kTextAttr);
    put_string_at(editor.screen, kPanelLeft, 11, "Esc: back", kTextAttr);
}

void draw(Editor& editor, std::int16_t level, int top) {
    draw_map(editor, top);
    draw_panel(editor, level, top);
    draw_frame(editor, top);
    set_cursor(editor.screen, editor.view.cursor_x, (editor.view.cursor_y - top) / 2);
}

}  // namespace

std::uint8_t cell_colour(std::uint8_t glyph, std::uint8_t attr) {
    return kSolid[glyph] ? static_cast<std::uint8_t>(attr & 0x0F) : static_cast<std::uint8_t>(attr >> 4);
}

void half_blocks(std::uint8_t upper, std::uint8_t lower, std::uint8_t& glyph, std::uint8_t& attr) {
    const bool upper_in_front = upper >= 8 || lower < 8;
    glyph = upper_in_front ? kUpperHalf : kLowerHalf;
    const std::uint8_t front = upper_in_front ? upper : lower;
    const std::uint8_t back = upper_in_front ? lower : upper;
    attr = static_cast<std::uint8_t>(back << 4 | front);
}

int overview_top(int top, int y) {
    if (y < top) top = y;
    if (y >= top + kOverviewRows) top = y - kOverviewRows + 1;
    return std::clamp(top, 0, kOverviewTopMax);
}

CommandResult overview_command(Editor& editor, std::int16_t level, const EditCommand&) {
    PageSnapshot page;
    save_page(editor.screen, page);
    const std::int16_t from_x = editor.view.cursor_x;
    const std::int16_t from_y = editor.view.cursor_y;
    const std::int16_t from_top = editor.view.view_top;
    // The cursor stands in the middle when it can.
    int top = overview_top(editor.view.cursor_y - kOverviewRows / 2, editor.view.cursor_y);
    for (;;) {
        draw(editor, level, top);
        const OverviewKey key = read_overview_key(editor.screen);
        if (key.step == Step::Go) break;
        if (key.step == Step::Back) {
            editor.view.cursor_x = from_x;
            editor.view.cursor_y = from_y;
            editor.view.view_top = from_top;
            break;
        }
        if (key.step != Step::Move) continue;
        editor.view.cursor_x = static_cast<std::int16_t>(std::clamp(editor.view.cursor_x + key.dx, 0, kLevelSide - 1));
        editor.view.cursor_y = static_cast<std::int16_t>(std::clamp(editor.view.cursor_y + key.dy, 0, kLevelSide - 1));
        top = overview_top(top, editor.view.cursor_y);
        // The frame shows where the view will be when the overview closes here.
        follow_cursor(editor);
    }
    restore_page(editor.screen, page);
    return CommandResult::stay();
}

}  // namespace vellori
