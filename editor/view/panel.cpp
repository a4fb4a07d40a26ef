// The side panel and the status line: the fixed help text, and the values that change with keys.
#include "editor/view/panel.h"

#include <array>
#include <cstdio>

#include "screen/page/window.h"
#include "version.h"

namespace vellori {

namespace {

// The panel's fixed text, pushed up line by line from the panel's bottom row; a null text is
// an empty line. Step k ends on panel row k + 1.
constexpr std::array<const char*, 17> kPanelText = {
    kVersionLine, nullptr,          "F1-F10: Level",  "<ESC> : Exit", nullptr,     "E - Edit",
    "   Toggle",  nullptr,          "G - get",        "S - save",     "C - Clear", "    Level",
    nullptr,      "Map set editor", "for ten levels", "Vellori team", nullptr,
};
static_assert(sizeof kVersionLine - 1 <= kPanelColumns, "the version line fits the panel");

constexpr int kMapInfoRow = 19;  // "Map_Code:", then the map code and its glyph
constexpr int kObjInfoRow = 22;  // "Obj_Code:", then the object code and its glyph
constexpr int kCodeColumn = 74;
constexpr int kGlyphColumn = 79;
constexpr int kStatusGlyphColumn = 41;

// Every status text is this long, so any one of them covers what another left on the row.
constexpr int kStatusColumns = 75;

// Writes text on the panel from column 65 in white on blue, padded with blanks to the panel's
// width (and cut to it), so that nothing of a longer text shown there before remains.
void put_panel_value(Editor& editor, int row, const char* text) {
    put_field_at(editor.screen, kPanelLeft, static_cast<std::uint8_t>(row), text, kPanelColumns, kValueAttr);
}

void show_code(Editor& editor, int row, std::uint8_t code, const CodeEntry& entry) {
    // Formatted by hand: this runs after every key, and a printf costs more than all the rest.
    constexpr char kDigits[] = "0123456789abcdef";
    const char hex[] = {'0', 'x', kDigits[code >> 4], kDigits[code & 0x0F], '\0'};
    put_string_at(editor.screen, kCodeColumn, static_cast<std::uint8_t>(row), hex, kValueAttr);
    set_cursor(editor.screen, kGlyphColumn, row);
    put_glyph(editor.screen, entry.glyph, entry.attr);
}

void print_status(Editor& editor, const char* text) {
    set_cursor(editor.screen, 1, kStatusRow);
    print(editor.screen, text);
}

}  // namespace

void draw_screen(Screen& screen) {
    set_blink(screen, false);
    clear_window(screen, kScreenWindow);
    clear_window(screen, kViewWindow);
    clear_window(screen, kPanelWindow);
    for (const char* line : kPanelText) {
        if (line != nullptr) {
            put_window_line(screen, kPanelWindow, line, AfterLine::PushUp);
        } else {
            scroll_window(screen, kPanelWindow, WindowScroll::Up);
        }
    }
    set_cursor(screen, kPanelLeft, kMapInfoRow);
    print(screen, "Map_Code:");
    set_cursor(screen, kPanelLeft, kObjInfoRow);
    print(screen, "Obj_Code:");
}

void show_level_title(Editor& editor, std::int16_t level) {
    char line[16];
    std::snprintf(line, sizeof line, "Level : %d ", level + 1);
    put_string_at(editor.screen, kPanelLeft, 0, line, kValueAttr);
    // The title field may fill all 16 bytes with no zero byte after it.
    const auto& title = editor.store.level_headers[static_cast<std::size_t>(level)].title;
    std::array<char, 17> text{};
    for (std::size_t i = 0; i < title.size() && title[i] != 0; ++i) {
        text[i] = static_cast<char>(title[i]);
    }
    put_panel_value(editor, 1, text.data());
}

void show_cell_info(Editor& editor, std::int16_t level, std::int16_t x, std::int16_t y) {
    const std::size_t cell = static_cast<std::size_t>(cell_index(level, x, y));
    const std::uint8_t map = editor.store.map_plane[cell];
    const std::uint8_t obj = editor.store.obj_plane[cell];
    const CodeEntry& map_entry = editor.codes.map_codes[map];
    const CodeEntry& obj_entry = editor.codes.obj_codes[obj];
    show_code(editor, kMapInfoRow, map, map_entry);
    show_code(editor, kObjInfoRow, obj, obj_entry);
    put_panel_value(editor, kMapInfoRow + 1, map_entry.name.data());
    put_panel_value(editor, kObjInfoRow + 1, obj_entry.name.data());
}

void show_edit_mode(Editor& editor) {
    const EditorState& state = editor.state;
    const bool obj_mode = state.edit_mode == EditMode::Obj;
    const bool map_mode = state.edit_mode == EditMode::Map;
    char text[kStatusColumns + 8];
    if (obj_mode || map_mode) {
        const std::uint8_t code = obj_mode ? state.cur_obj_code : state.cur_map_code;
        const CodeEntry& entry = obj_mode ? editor.codes.obj_codes[code] : editor.codes.map_codes[code];
        std::snprintf(text, sizeof text,
                      obj_mode ? "Edit mode - Obj: 0x%02x %16.16s [ ] <g>et obj "
                               : "Edit mode - Map: 0x%02x %16.16s [ ] <g>et map ",
                      code, entry.name.data());
    } else {
        std::snprintf(text, sizeof text, "%-*s", kStatusColumns, "Edit mode Off    <S> to save");
    }
    print_status(editor, text);
    const CodeEntry& shown =
        obj_mode ? editor.codes.obj_codes[state.cur_obj_code] : editor.codes.map_codes[state.cur_map_code];
    set_cursor(editor.screen, kStatusGlyphColumn, kStatusRow);
    put_glyph(editor.screen, shown.glyph, shown.attr);
}

void show_save_failed(Editor& editor) {
    const char* said = editor.files->save_message();
    show_save_status(editor, said[0] != '\0' ? said : "Save failed - map set not saved");
}

void show_save_status(Editor& editor, const char* message) {
    char text[kStatusColumns + 1];
    std::snprintf(text, sizeof text, "%-*s", kStatusColumns, message);
    print_status(editor, text);
    // Printing keeps attributes, and the current code's glyph had its own colour there: the
    // text's own character goes there again in the row's colour.
    set_cursor(editor.screen, kStatusGlyphColumn, kStatusRow);
    put_glyph(editor.screen, static_cast<std::uint8_t>(text[kStatusGlyphColumn - 1]), kScreenWindow.attr);
}

}  // namespace vellori
