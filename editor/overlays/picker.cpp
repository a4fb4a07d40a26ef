// The code picker: the list of codes, its keys as data, and drawing the list page by page.
#include "editor/overlays/picker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "editor/overlays/box.h"
#include "editor/tools/mouse.h"
#include "editor/view/message.h"
#include "editor/view/panel.h"

namespace vellori {

namespace {

constexpr std::uint8_t kChosenAttr = 0x70;  // black on light grey: the line of the chosen code
constexpr int kFirstRow = 1;
constexpr int kLast = 1000;  // a step past either end: Home and End
constexpr char kHexDigits[] = "0123456789abcdef";

// What a key without a character does in the picker: a step of the choice.
struct ScanMove {
    ScanCode scan;
    int step;
};
constexpr ScanMove kScanMoves[] = {
    {ScanCode::Up, -1},
    {ScanCode::Down, 1},
    {ScanCode::Left, -kPickerRows},  // the other column
    {ScanCode::Right, kPickerRows},
    {ScanCode::PgUp, -kPickerPage},
    {ScanCode::PgDn, kPickerPage},
    {ScanCode::Home, -kLast},
    {ScanCode::End, kLast},
};

// The value of a hex digit; none for any other key.
std::optional<std::uint8_t> hex_value(std::uint8_t key) {
    const int lower = key >= 'A' && key <= 'F' ? key - 'A' + 'a' : key;
    for (std::uint8_t i = 0; i < 16; ++i) {
        if (kHexDigits[i] == lower) return i;
    }
    return std::nullopt;
}

const CodeTable& mode_table(const Editor& editor) {
    return editor.state.edit_mode == EditMode::Obj ? editor.codes.obj_codes : editor.codes.map_codes;
}

std::uint8_t& mode_code(Editor& editor) { return *mode_target(editor).code; }

// The defined codes in order, with the current code among them whether defined or not.
void make_list(Editor& editor) {
    PickerState& p = editor.state.picker;
    const CodeTable& table = mode_table(editor);
    const std::uint8_t current = mode_code(editor);
    p.count = 0;
    for (int code = 0; code < kCodes; ++code) {
        if (!table[static_cast<std::size_t>(code)].defined && code != current) continue;
        if (code == current) p.chosen = p.count;
        p.codes[static_cast<std::size_t>(p.count++)] = static_cast<std::uint8_t>(code);
    }
    p.typed_digit.reset();
}

void draw_code(Editor& editor, int index, bool chosen) {
    const PickerState& p = editor.state.picker;
    const int on_page = index % kPickerPage;
    const int col = kPickerLeft + 1 + (on_page / kPickerRows) * kPickerColumnWidth;
    const int row = kFirstRow + on_page % kPickerRows;
    const std::uint8_t code = p.codes[static_cast<std::size_t>(index)];
    const CodeEntry& entry = mode_table(editor)[code];
    const std::uint8_t attr = chosen ? kChosenAttr : kValueAttr;
    const char number[] = {' ', kHexDigits[code >> 4], kHexDigits[code & 0x0F], ' ', '\0'};
    put_field(editor.screen, col, row, number, 4, attr);
    set_cursor(editor.screen, col + 4, row);
    put_glyph(editor.screen, entry.glyph, entry.attr);
    put_field(editor.screen, col + 5, row, " ", 1, attr);
    put_field(editor.screen, col + 6, row, entry.name.data(), kNameChars, attr);
    put_field(editor.screen, col + 6 + kNameChars, row, " ", 1, attr);
}

// The frame with the mode, the typed digit and the page number, and the page's codes.
void draw_page(Editor& editor) {
    const PickerState& p = editor.state.picker;
    const int page = p.chosen / kPickerPage;
    const int pages = (p.count + kPickerPage - 1) / kPickerPage;
    char caption[32];
    std::snprintf(caption, sizeof caption, "%s codes%s%c", editor.state.edit_mode == EditMode::Obj ? "Obj" : "Map",
                  p.typed_digit ? ": " : "", p.typed_digit ? kHexDigits[*p.typed_digit] : '\0');
    char hint[48];
    std::snprintf(hint, sizeof hint, "Enter choose  Esc close  %d/%d", page + 1, pages);
    draw_box(editor.screen, {kPickerLeft, 0, kPickerRight, kFirstRow + kPickerRows, kValueAttr}, caption, hint);
    const int last = std::min<int>(p.count, (page + 1) * kPickerPage);
    for (int i = page * kPickerPage; i < last; ++i) draw_code(editor, i, i == p.chosen);
}

void choose(Editor& editor, int index) {
    PickerState& p = editor.state.picker;
    p.chosen = static_cast<std::int16_t>(std::clamp(index, 0, p.count - 1));
}

// The code's place in the list, where it is put in order when it is not listed (a code no code
// file defines, typed as two digits): so every code can be chosen.
int list_code(PickerState& p, std::uint8_t code) {
    auto* begin = p.codes.data();
    auto* end = begin + p.count;
    auto* at = std::lower_bound(begin, end, code);
    if (at == end || *at != code) {
        std::copy_backward(at, end, end + 1);
        *at = code;
        ++p.count;
    }
    return static_cast<int>(at - begin);
}

// The code under a click on the page, if any.
std::optional<int> index_at(const PickerState& p, const MouseEvent& m) {
    const int left = kPickerLeft + 1;
    if (m.row < kFirstRow || m.row >= kFirstRow + kPickerRows || m.col < left ||
        m.col >= left + 2 * kPickerColumnWidth) {
        return std::nullopt;
    }
    const int index = (p.chosen / kPickerPage) * kPickerPage + (m.col - left) / kPickerColumnWidth * kPickerRows +
                      (m.row - kFirstRow);
    if (index >= p.count) return std::nullopt;
    return index;
}

enum class Outcome { Open, Chosen, Closed, Ended };

// One key's effect on the open picker.
Outcome take_key(Editor& editor) {
    PickerState& p = editor.state.picker;
    const Key key = read_key(editor.screen);
    if (key.is_end()) return Outcome::Ended;
    if (key.is_special()) {
        p.typed_digit.reset();
        for (const ScanMove& move : kScanMoves) {
            if (key.is(move.scan)) choose(editor, p.chosen + move.step);
        }
        return Outcome::Open;
    }
    if (key.is(kEnter) || key.is(' ')) return Outcome::Chosen;
    if (key.is(kEsc)) return Outcome::Closed;
    if (key.is_mouse()) {
        const MouseEvent& m = editor.screen.mouse;
        if (m.action == MouseAction::WheelUp || m.action == MouseAction::WheelDown) {
            choose(editor, p.chosen + (m.action == MouseAction::WheelUp ? -kWheelRows : kWheelRows));
            return Outcome::Open;
        }
        const std::optional<int> index = index_at(p, m);
        if (m.action != MouseAction::Press || m.button != MouseButton::Left || !index) return Outcome::Open;
        choose(editor, *index);
        return Outcome::Chosen;
    }
    const std::optional<std::uint8_t> digit = hex_value(key.code());
    if (!digit) {
        p.typed_digit.reset();
    } else if (!p.typed_digit) {
        p.typed_digit = digit;
    } else {
        choose(editor, list_code(p, static_cast<std::uint8_t>(*p.typed_digit * 16 + *digit)));
        p.typed_digit.reset();
    }
    return Outcome::Open;
}

}  // namespace

bool run_code_picker(Editor& editor) {
    if (need_edit_mode(editor).code == nullptr) return true;
    make_list(editor);
    save_page(editor.screen, editor.state.under_overlay);
    Outcome outcome = Outcome::Open;
    while (outcome == Outcome::Open) {
        draw_page(editor);
        // The terminal's cursor on the chosen code's number, where a reader's eye is.
        const int on_page = editor.state.picker.chosen % kPickerPage;
        set_cursor(editor.screen, kPickerLeft + 2 + on_page / kPickerRows * kPickerColumnWidth,
                   kFirstRow + on_page % kPickerRows);
        outcome = take_key(editor);
    }
    restore_page(editor.screen, editor.state.under_overlay);
    if (outcome == Outcome::Chosen) {
        mode_code(editor) = editor.state.picker.codes[static_cast<std::size_t>(editor.state.picker.chosen)];
        show_edit_mode(editor);
    }
    return outcome != Outcome::Ended;
}

// In mode Off there is no plane to pick for: Tab picks for the map plane and the mode becomes Map,
// so that the picker open on the screen is a picker that Esc closes, as everywhere else.
CommandResult picker_command(Editor& editor, std::int16_t, const EditCommand&) {
    if (editor.state.edit_mode == EditMode::Off) {
        editor.state.edit_mode = EditMode::Map;
        show_edit_mode(editor);
        show_message(editor, "Edit mode is now Map");
    }
    if (!run_code_picker(editor)) return CommandResult::leave();
    return CommandResult::stay();
}

}  // namespace vellori
