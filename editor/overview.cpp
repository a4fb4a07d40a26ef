// Drawing the overview from the composed cells and moving the cursor on it.
#include "editor/overview.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "editor/commands.h"
#include "editor/mapview.h"
#include "editor/overlay.h"
#include "editor/panel.h"
#include "screen/window.h"

namespace vellori {

namespace {

// Draws the level at two level rows to a screen row by packing two cells into each half-block
// character, and moves the cursor on that picture. OVERVIEW_COMMAND saves the page, then loops:
// draw everything, read one key through the tables, apply the step. The editor's own cursor and
// view_top change while the overview is open, so Back has to put the saved values back, while Go
// simply keeps them. Both ways out restore the page.
constexpr int ESC = 0x1B;
constexpr std::uint8_t TEXT_ATTR = 0x0F;
constexpr std::uint8_t FRAME_ATTR = 0x0E;  // yellow on black
constexpr std::uint8_t WHITE = 15;
constexpr std::uint8_t BLACK = 0;

enum class Step : std::uint8_t { None, Move, Go, Back };

struct OverviewKey {
    Step step = Step::None;
    std::int8_t dx = 0;
    std::int8_t dy = 0;
};

using KeyTable = std::array<OverviewKey, 256>;

constexpr OverviewKey move(const MoveKey& key) { return {Step::Move, key.dx, key.dy}; }

// The editor's moving keys move the cursor here too, the keypad digits included.
constexpr KeyTable character_keys() {
    // Entries not set below stay Step::None, which the command's loop ignores.
    KeyTable t{};
    for (const MoveKey& key : MOVE_KEYS) t[key.digit] = move(key);
    t['\r'] = t['v'] = {Step::Go};
    t[ESC] = {Step::Back};
    return t;
}

constexpr KeyTable scan_keys() {
    KeyTable t{};
    for (const MoveKey& key : MOVE_KEYS) t[key.scan] = move(key);
    return t;
}

constexpr KeyTable by_character = character_keys();
constexpr KeyTable by_scan_code = scan_keys();

// The next key; Back when no key will come, so the editor finds the page as it was.
OverviewKey read_key(Screen& screen) {
    int key = KEY_READ(screen);
    const KeyTable* table = &by_character;
    // A zero means a key without a character; its scan code comes with the next read and is looked
    // up in the other table.
    if (key == 0) {
        key = KEY_READ(screen);
        table = &by_scan_code;
    }
    // Covers an end at either read. It is tested before the range check, which would turn a
    // KEY_END outside the table into Step::None and leave the loop reading for ever.
    if (key == KEY_END) return {Step::Back};
    if (key < 0 || key >= static_cast<int>(table->size())) return {};
    return (*table)[static_cast<std::size_t>(key)];
}

// These three glyphs show no foreground in the PC character set, so only the background of such a
// cell is seen.
bool is_blank(std::uint8_t glyph) { return glyph == 0x00 || glyph == 0x20 || glyph == 0xFF; }

// The colour of level cell (x, y), or the cursor's mark.
std::uint8_t shown_colour(const Editor& editor, int x, int y) {
    const std::size_t cell = static_cast<std::size_t>(y * LEVEL_SIDE + x);
    const std::uint8_t colour = CELL_COLOUR(editor.view.cell_glyph[cell], editor.view.cell_attr[cell]);
    if (x != editor.store.cursor_x || y != editor.store.cursor_y) return colour;
    // A white cell is marked black, because a white mark on it would not show.
    return colour == WHITE ? BLACK : WHITE;
}

void draw_map(Editor& editor, int top) {
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int x = 0; x < LEVEL_SIDE; ++x) {
            std::uint8_t glyph = 0;
            std::uint8_t attr = 0;
            // With top 10, screen row 3 shows level row 16 in its upper half and 17 in its lower.
            HALF_BLOCKS(shown_colour(editor, x, top + 2 * row), shown_colour(editor, x, top + 2 * row + 1), glyph,
                        attr);
            BIOS_GOTOXY(editor.screen, x, row);
            BIOS_PUTCH(editor.screen, glyph, attr);
        }
    }
}

// A bracket beside the map over the rows the map view shows (open where they go on beyond the
// rows the overview shows).
void draw_frame(Editor& editor, int top) {
    const int first = editor.view.view_top;
    const int last = first + VIEW_BOTTOM();
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        const int upper = top + 2 * row;
        const int lower = upper + 1;
        if (lower < first || upper > last) continue;
        std::uint8_t glyph = 0xB3;
        // Either half may hold the view's edge: with top 0 and first 5, screen row 2 shows level
        // rows 4 and 5 and gets the upper corner.
        if (upper <= first && first <= lower) glyph = 0xBF;
        if (upper <= last && last <= lower) glyph = 0xD9;
        BIOS_GOTOXY(editor.screen, OVERVIEW_FRAME_COL, row);
        BIOS_PUTCH(editor.screen, glyph, FRAME_ATTR);
    }
}

void draw_panel(Editor& editor, std::int16_t level, int top) {
    // Blanks the bracket's column along with the panel, so no piece of an earlier bracket remains
    // when the view moves. For the same reason draw_frame must run after this.
    BIOS_SCROLL_UP(editor.screen, OVERVIEW_FRAME_COL, 0, SCREEN_COLS - 1, SCREEN_ROWS - 1, 0, TEXT_ATTR);
    char text[32];
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 0, "Overview", VALUE_ATTR);
    // Levels count from 0 inside and from 1 on the screen.
    std::snprintf(text, sizeof text, "Level %d", level + 1);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 1, text, VALUE_ATTR);
    std::snprintf(text, sizeof text, "Col %d Row %d", editor.store.cursor_x, editor.store.cursor_y);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 3, text, TEXT_ATTR);
    std::snprintf(text, sizeof text, "Rows %d-%d", top, top + OVERVIEW_ROWS - 1);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 4, text, TEXT_ATTR);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 6, "\xB3 the view", TEXT_ATTR);
    // The string above has one attribute throughout, so its bar is printed again in the bracket's
    // colour.
    BIOS_GOTOXY(editor.screen, PANEL_LEFT, 6);
    BIOS_PUTCH(editor.screen, 0xB3, FRAME_ATTR);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 8, "Arrows, PgUp,", TEXT_ATTR);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 9, "PgDn: move", TEXT_ATTR);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 10, "Enter, v: go", TEXT_ATTR);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 11, "Esc: back", TEXT_ATTR);
}

void draw(Editor& editor, std::int16_t level, int top) {
    draw_map(editor, top);
    draw_panel(editor, level, top);
    draw_frame(editor, top);
    // Comes last because the drawing moves the terminal's cursor. OVERVIEW_TOP has kept cursor_y
    // within the shown rows; with top 10 and cursor_y 15 this is screen row 2.
    BIOS_GOTOXY(editor.screen, editor.store.cursor_x, (editor.store.cursor_y - top) / 2);
}

}  // namespace

// A background other than black stands for the cell; on black, a visible glyph gives its
// foreground. So 0x1F gives 1, and 0x0E gives 14 with a letter but 0 with a space.
std::uint8_t CELL_COLOUR(std::uint8_t glyph, std::uint8_t attr) {
    const std::uint8_t background = static_cast<std::uint8_t>(attr >> 4);
    return background != 0 || is_blank(glyph) ? background : static_cast<std::uint8_t>(attr & 0x0F);
}

// Puts a bright colour (8 or more) in front where it can, since the background's top bit is also
// the blink bit. Upper 3 and lower 12 give the lower half block with attr 0x3C. When both are
// bright the upper goes in front and bit 7 of attr is set, a bright background only while blinking
// is off.
void HALF_BLOCKS(std::uint8_t upper, std::uint8_t lower, std::uint8_t& glyph, std::uint8_t& attr) {
    const bool upper_in_front = upper >= 8 || lower < 8;
    glyph = upper_in_front ? UPPER_HALF : LOWER_HALF;
    const std::uint8_t front = upper_in_front ? upper : lower;
    const std::uint8_t back = upper_in_front ? lower : upper;
    attr = static_cast<std::uint8_t>(back << 4 | front);
}

// Scrolls no farther than it takes to show y: one row below the last shown row moves top by one.
// The clamp then keeps the shown rows within the level.
int OVERVIEW_TOP(int top, int y) {
    if (y < top) top = y;
    if (y >= top + OVERVIEW_ROWS) top = y - OVERVIEW_ROWS + 1;
    return std::clamp(top, 0, OVERVIEW_TOP_MAX);
}

std::optional<std::int16_t> OVERVIEW_COMMAND(Editor& editor, std::int16_t level, const EditCommand&) {
    PageSnapshot page;
    SAVE_PAGE(editor.screen, page);
    const std::int16_t from_x = editor.store.cursor_x;
    const std::int16_t from_y = editor.store.cursor_y;
    // Needed for Back, since FOLLOW_CURSOR below may move the view.
    const std::int16_t from_top = editor.view.view_top;
    // The cursor stands in the middle when it can.
    int top = OVERVIEW_TOP(editor.store.cursor_y - OVERVIEW_ROWS / 2, editor.store.cursor_y);
    for (;;) {
        draw(editor, level, top);
        const OverviewKey key = read_key(editor.screen);
        if (key.step == Step::Go) break;
        if (key.step == Step::Back) {
            editor.store.cursor_x = from_x;
            editor.store.cursor_y = from_y;
            editor.view.view_top = from_top;
            break;
        }
        if (key.step != Step::Move) continue;
        // The sum is an int and is clamped before it is narrowed, so a long step stops at the
        // level's edge and does not wrap.
        editor.store.cursor_x = static_cast<std::int16_t>(std::clamp(editor.store.cursor_x + key.dx, 0, LEVEL_SIDE - 1));
        editor.store.cursor_y = static_cast<std::int16_t>(std::clamp(editor.store.cursor_y + key.dy, 0, LEVEL_SIDE - 1));
        top = OVERVIEW_TOP(top, editor.store.cursor_y);
        // The frame shows where the view will be when the overview closes here.
        FOLLOW_CURSOR(editor);
    }
    RESTORE_PAGE(editor.screen, page);
    return std::nullopt;
}

}  // namespace vellori
