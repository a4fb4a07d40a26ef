// The code picker: the list of codes, its keys as data, and drawing the list page by page.
#include "editor/picker.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "editor/box.h"
#include "editor/mouse.h"
#include "editor/panel.h"

namespace vellori {

namespace {

constexpr int ENTER = 0x0D;
constexpr int ESC = 0x1B;
constexpr std::uint8_t CHOSEN_ATTR = 0x70;  // black on light grey: the line of the chosen code
constexpr int FIRST_ROW = 1;
constexpr int LAST = 1000;  // a step past either end: Home and End
constexpr char HEX_DIGITS[] = "0123456789abcdef";

// What a key without a character does in the picker: a step of the choice.
struct ScanMove {
    std::uint8_t scan;
    int step;
};
constexpr ScanMove SCAN_MOVES[] = {
    {72, -1},           {80, 1},           // Up, Down
    {75, -PICKER_ROWS}, {77, PICKER_ROWS},  // Left, Right: the other column
    {73, -PICKER_PAGE}, {81, PICKER_PAGE},  // PgUp, PgDn
    {71, -LAST},        {79, LAST},         // Home, End
};

// The value of a hex digit, or -1.
int hex_value(int key) {
    const int lower = key >= 'A' && key <= 'F' ? key - 'A' + 'a' : key;
    for (int i = 0; i < 16; ++i) {
        if (HEX_DIGITS[i] == lower) return i;
    }
    return -1;
}

const CodeTable& mode_table(const Editor& editor) {
    return editor.state.edit_mode == 1 ? editor.codes.obj_codes : editor.codes.map_codes;
}

std::uint8_t& mode_code(Editor& editor) { return *MODE_TARGET(editor).code; }

// The defined codes in order, with the current code among them whether defined or not.
void make_list(Editor& editor) {
    PickerState& p = editor.state.picker;
    const CodeTable& table = mode_table(editor);
    const std::uint8_t current = mode_code(editor);
    p.count = 0;
    for (int code = 0; code < CODES; ++code) {
        if (table[static_cast<std::size_t>(code)].defined == 0 && code != current) continue;
        if (code == current) p.chosen = p.count;
        p.codes[static_cast<std::size_t>(p.count++)] = static_cast<std::uint8_t>(code);
    }
    p.typed_digit = -1;
}

void draw_code(Editor& editor, int index, bool chosen) {
    const PickerState& p = editor.state.picker;
    const int on_page = index % PICKER_PAGE;
    const int col = PICKER_LEFT + 1 + (on_page / PICKER_ROWS) * PICKER_COLUMN_WIDTH;
    const int row = FIRST_ROW + on_page % PICKER_ROWS;
    const std::uint8_t code = p.codes[static_cast<std::size_t>(index)];
    const CODE_ENTRY& entry = mode_table(editor)[code];
    const std::uint8_t attr = chosen ? CHOSEN_ATTR : VALUE_ATTR;
    const char number[] = {' ', HEX_DIGITS[code >> 4], HEX_DIGITS[code & 0x0F], ' ', '\0'};
    PUT_FIELD(editor.screen, col, row, number, 4, attr);
    BIOS_GOTOXY(editor.screen, col + 4, row);
    BIOS_PUTCH(editor.screen, entry.glyph, entry.attr);
    PUT_FIELD(editor.screen, col + 5, row, " ", 1, attr);
    PUT_FIELD(editor.screen, col + 6, row, entry.name.data(), NAME_CHARS, attr);
    PUT_FIELD(editor.screen, col + 6 + NAME_CHARS, row, " ", 1, attr);
}

// The frame with the mode, the typed digit and the page number, and the page's codes.
void draw_page(Editor& editor) {
    const PickerState& p = editor.state.picker;
    const int page = p.chosen / PICKER_PAGE;
    const int pages = (p.count + PICKER_PAGE - 1) / PICKER_PAGE;
    char caption[32];
    std::snprintf(caption, sizeof caption, "%s codes%s%c", editor.state.edit_mode == 1 ? "Obj" : "Map",
                  p.typed_digit >= 0 ? ": " : "", p.typed_digit >= 0 ? HEX_DIGITS[p.typed_digit] : '\0');
    char hint[48];
    std::snprintf(hint, sizeof hint, "Enter choose  Esc close  %d/%d", page + 1, pages);
    DRAW_BOX(editor.screen, {PICKER_LEFT, 0, PICKER_RIGHT, FIRST_ROW + PICKER_ROWS, VALUE_ATTR}, caption, hint);
    const int last = std::min<int>(p.count, (page + 1) * PICKER_PAGE);
    for (int i = page * PICKER_PAGE; i < last; ++i) draw_code(editor, i, i == p.chosen);
}

void choose(Editor& editor, int index) {
    PickerState& p = editor.state.picker;
    p.chosen = static_cast<std::int16_t>(std::clamp(index, 0, p.count - 1));
}

// The first listed code at or after code, or the last one.
int index_of_code(const PickerState& p, int code) {
    const auto* begin = p.codes.data();
    const auto* end = begin + p.count;
    const auto* at = std::lower_bound(begin, end, code);
    return at == end ? p.count - 1 : static_cast<int>(at - begin);
}

// The code under a click on the page, or -1.
int index_at(const PickerState& p, const MouseEvent& m) {
    const int left = PICKER_LEFT + 1;
    if (m.row < FIRST_ROW || m.row >= FIRST_ROW + PICKER_ROWS || m.col < left ||
        m.col >= left + 2 * PICKER_COLUMN_WIDTH) {
        return -1;
    }
    const int index = (p.chosen / PICKER_PAGE) * PICKER_PAGE + (m.col - left) / PICKER_COLUMN_WIDTH * PICKER_ROWS +
                      (m.row - FIRST_ROW);
    return index < p.count ? index : -1;
}

enum class Outcome { Open, Chosen, Closed, Ended };

// One key's effect on the open picker.
Outcome take_key(Editor& editor) {
    PickerState& p = editor.state.picker;
    const int key = KEY_READ(editor.screen);
    if (key == KEY_END) return Outcome::Ended;
    if (key == 0) {
        const int scan = KEY_READ(editor.screen);
        if (scan == KEY_END) return Outcome::Ended;
        p.typed_digit = -1;
        for (const ScanMove& move : SCAN_MOVES) {
            if (move.scan == scan) choose(editor, p.chosen + move.step);
        }
        return Outcome::Open;
    }
    if (key == ENTER || key == ' ') return Outcome::Chosen;
    if (key == ESC) return Outcome::Closed;
    if (key == KEY_MOUSE) {
        const MouseEvent& m = editor.screen.mouse;
        if (m.action == MouseAction::WheelUp || m.action == MouseAction::WheelDown) {
            choose(editor, p.chosen + (m.action == MouseAction::WheelUp ? -WHEEL_ROWS : WHEEL_ROWS));
            return Outcome::Open;
        }
        const int index = index_at(p, m);
        if (m.action != MouseAction::Press || m.button != MouseButton::Left || index < 0) return Outcome::Open;
        choose(editor, index);
        return Outcome::Chosen;
    }
    const int digit = hex_value(key);
    if (digit < 0) {
        p.typed_digit = -1;
    } else if (p.typed_digit < 0) {
        p.typed_digit = static_cast<std::int16_t>(digit);
    } else {
        choose(editor, index_of_code(p, p.typed_digit * 16 + digit));
        p.typed_digit = -1;
    }
    return Outcome::Open;
}

}  // namespace

bool RUN_CODE_PICKER(Editor& editor) {
    if (NEED_EDIT_MODE(editor).code == nullptr) return true;
    make_list(editor);
    SAVE_PAGE(editor.screen, editor.state.under_overlay);
    Outcome outcome = Outcome::Open;
    while (outcome == Outcome::Open) {
        draw_page(editor);
        // The terminal's cursor on the chosen code's number, where a reader's eye is.
        const int on_page = editor.state.picker.chosen % PICKER_PAGE;
        BIOS_GOTOXY(editor.screen, PICKER_LEFT + 2 + on_page / PICKER_ROWS * PICKER_COLUMN_WIDTH,
                    FIRST_ROW + on_page % PICKER_ROWS);
        outcome = take_key(editor);
    }
    RESTORE_PAGE(editor.screen, editor.state.under_overlay);
    if (outcome == Outcome::Chosen) {
        mode_code(editor) = editor.state.picker.codes[static_cast<std::size_t>(editor.state.picker.chosen)];
        SHOW_EDIT_MODE(editor);
    }
    return outcome != Outcome::Ended;
}

std::optional<std::int16_t> PICKER_COMMAND(Editor& editor, std::int16_t, const EditCommand&) {
    if (!RUN_CODE_PICKER(editor)) return -1;
    return std::nullopt;
}

}  // namespace vellori
