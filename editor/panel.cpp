// The side panel and the status line: the fixed help text, and the values that change with keys.
#include "editor/panel.h"

#include <array>
#include <cstdio>

#include "screen/window.h"

namespace vellori {

namespace {

// The panel's fixed text, pushed up line by line from the panel's bottom row; a null text is
// an empty line. Step k ends on panel row k + 1.
constexpr std::array<const char*, 17> panel_text = {
    program_title, nullptr,  "F1-F10: Level", "<ESC> : Exit",   nullptr,          "E - Edit",
    "   Toggle",   nullptr,  "G - get",       "S - save",       "C - Clear",      "    Level",
    nullptr,       "Map set editor", "for ten levels", "Vellori team", nullptr,
};

constexpr int MAP_INFO_ROW = 19;  // "Map_Code:", then the map code and its glyph
constexpr int OBJ_INFO_ROW = 22;  // "Obj_Code:", then the object code and its glyph
constexpr int CODE_COLUMN = 74;
constexpr int GLYPH_COLUMN = 79;
constexpr int STATUS_GLYPH_COLUMN = 41;

// Every status text is this long, so any one of them covers what another left on the row.
constexpr int STATUS_COLUMNS = 75;

// Writes text on the panel from column 65 in white on blue, padded with blanks to the panel's
// width (and cut to it), so that nothing of a longer text shown there before remains.
void put_panel_value(Editor& editor, int row, const char* text) {
    char line[PANEL_COLUMNS + 1];
    int n = 0;
    for (; n < PANEL_COLUMNS && text[n] != '\0'; ++n) line[n] = text[n];
    for (; n < PANEL_COLUMNS; ++n) line[n] = ' ';
    line[PANEL_COLUMNS] = '\0';
    PUT_STRING_AT(editor.screen, PANEL_LEFT, static_cast<std::uint8_t>(row), line, VALUE_ATTR);
}

void show_code(Editor& editor, int row, std::uint8_t code, const CODE_ENTRY& entry) {
    // Formatted by hand: this runs after every key, and a printf costs more than all the rest.
    constexpr char DIGITS[] = "0123456789abcdef";
    const char hex[] = {'0', 'x', DIGITS[code >> 4], DIGITS[code & 0x0F], '\0'};
    PUT_STRING_AT(editor.screen, CODE_COLUMN, static_cast<std::uint8_t>(row), hex, VALUE_ATTR);
    BIOS_GOTOXY(editor.screen, GLYPH_COLUMN, row);
    BIOS_PUTCH(editor.screen, entry.glyph, entry.attr);
}

void print_status(Editor& editor, const char* text) {
    BIOS_GOTOXY(editor.screen, 1, STATUS_ROW);
    print(editor.screen, text);
}

}  // namespace

void DRAW_SCREEN(Screen& screen) {
    BIOS_SET_BLINK(screen, 0);
    WIN_CLEAR(screen, screen_window);
    WIN_CLEAR(screen, view_window);
    WIN_CLEAR(screen, panel_window);
    for (const char* line : panel_text) {
        if (line != nullptr) {
            WIN_PUTLINE(screen, panel_window, line, 1);
        } else {
            WIN_SCROLL(screen, panel_window, 1);
        }
    }
    BIOS_GOTOXY(screen, PANEL_LEFT, MAP_INFO_ROW);
    print(screen, "Map_Code:");
    BIOS_GOTOXY(screen, PANEL_LEFT, OBJ_INFO_ROW);
    print(screen, "Obj_Code:");
}

void SHOW_LEVEL_TITLE(Editor& editor, std::int16_t level) {
    char line[16];
    std::snprintf(line, sizeof line, "Level : %d ", level + 1);
    PUT_STRING_AT(editor.screen, PANEL_LEFT, 0, line, VALUE_ATTR);
    // The title field may fill all 16 bytes with no zero byte after it.
    const auto& title = editor.store.level_headers[static_cast<std::size_t>(level)].title;
    std::array<char, 17> text{};
    for (std::size_t i = 0; i < title.size() && title[i] != 0; ++i) {
        text[i] = static_cast<char>(title[i]);
    }
    put_panel_value(editor, 1, text.data());
}

void SHOW_CELL_INFO(Editor& editor, std::int16_t level, std::int16_t x, std::int16_t y) {
    const std::size_t cell = static_cast<std::size_t>(cell_index(level, x, y));
    const std::uint8_t map = editor.store.map_plane[cell];
    const std::uint8_t obj = editor.store.obj_plane[cell];
    const CODE_ENTRY& map_entry = editor.codes.map_codes[map];
    const CODE_ENTRY& obj_entry = editor.codes.obj_codes[obj];
    show_code(editor, MAP_INFO_ROW, map, map_entry);
    show_code(editor, OBJ_INFO_ROW, obj, obj_entry);
    put_panel_value(editor, MAP_INFO_ROW + 1, map_entry.name.data());
    put_panel_value(editor, OBJ_INFO_ROW + 1, obj_entry.name.data());
}

void SHOW_EDIT_MODE(Editor& editor) {
    const EditorState& state = editor.state;
    const bool obj_mode = state.edit_mode == 1;
    const bool map_mode = state.edit_mode == 2;
    char text[STATUS_COLUMNS + 8];
    if (obj_mode || map_mode) {
        const std::uint8_t code = obj_mode ? state.cur_obj_code : state.cur_map_code;
        const CODE_ENTRY& entry = obj_mode ? editor.codes.obj_codes[code] : editor.codes.map_codes[code];
        std::snprintf(text, sizeof text,
                      obj_mode ? "Edit mode - Obj: 0x%02x %16.16s [ ] <g>et obj "
                               : "Edit mode - Map: 0x%02x %16.16s [ ] <g>et map ",
                      code, entry.name.data());
    } else {
        std::snprintf(text, sizeof text, "%-*s", STATUS_COLUMNS, "Edit mode Off    <S> to save");
    }
    print_status(editor, text);
    const CODE_ENTRY& shown = obj_mode ? editor.codes.obj_codes[state.cur_obj_code]
                                       : editor.codes.map_codes[state.cur_map_code];
    BIOS_GOTOXY(editor.screen, STATUS_GLYPH_COLUMN, STATUS_ROW);
    BIOS_PUTCH(editor.screen, shown.glyph, shown.attr);
}

void SHOW_SAVE_FAILED(Editor& editor) {
    const char* said = editor.store.last_save.message.data();
    SHOW_SAVE_STATUS(editor, said[0] != '\0' ? said : "Save failed - map set not saved");
}

void SHOW_SAVE_STATUS(Editor& editor, const char* message) {
    char text[STATUS_COLUMNS + 1];
    std::snprintf(text, sizeof text, "%-*s", STATUS_COLUMNS, message);
    print_status(editor, text);
    // Printing keeps attributes, and the current code's glyph had its own colour there: the
    // text's own character goes there again in the row's colour.
    BIOS_GOTOXY(editor.screen, STATUS_GLYPH_COLUMN, STATUS_ROW);
    BIOS_PUTCH(editor.screen, static_cast<std::uint8_t>(text[STATUS_GLYPH_COLUMN - 1]), screen_window.attr);
}

}  // namespace vellori
