// The go-to prompt on the status row, and what it reads from the typed text.
#include "editor/tools/go_to.h"

#include <cstdio>
#include <optional>

#include "editor/overlays/box.h"
#include "editor/view/panel.h"
#include "screen/page/window.h"

namespace vellori {

namespace {

constexpr char kLabel[] = "Go to column,row: ";
constexpr int kLabelCol = 1;
// sizeof counts the closing NUL, hence the - 1: 18 characters from column 1 put the field at
// column 19.
constexpr int kFieldCol = kLabelCol + static_cast<int>(sizeof kLabel) - 1;
constexpr int kFieldChars = 7;  // "63, 63" and room for one more blank
constexpr int kHintCol = kFieldCol + kFieldChars + 2;
constexpr char kHint[] = "Enter goes there, Esc drops it";

// The one element beyond kFieldChars stays zero, so text is NUL-terminated even when the field is
// full.
struct Typed {
    char text[kFieldChars + 1] = {};
    int length = 0;
};

void draw_prompt(Editor& editor, const Typed& typed, const char* hint) {
    Screen& screen = editor.screen;
    const auto plain = static_cast<std::uint8_t>(kScreenWindow.attr);
    put_field(screen, kLabelCol, kStatusRow, kLabel, kFieldCol - kLabelCol, plain);
    put_field(screen, kFieldCol, kStatusRow, typed.text, kFieldChars, kValueAttr);
    // Blanks the two columns between the field and the hint; the cursor stands in the first of
    // them when the field is full.
    put_field(screen, kFieldCol + kFieldChars, kStatusRow, "", kHintCol - kFieldCol - kFieldChars, plain);
    put_field(screen, kHintCol, kStatusRow, hint, kScreenCols - kHintCol, plain);
    set_cursor(screen, kFieldCol + typed.length, kStatusRow);
}

bool typable(Key key) {
    return key.is_character() && ((key.code() >= '0' && key.code() <= '9') || key.is(',') || key.is(' '));
}

// Reads a number of up to three digits at text[at], moving at past it; none when no digit is there.
std::optional<int> read_number(const char* text, int& at) {
    // Stays empty until a digit is read, so a typed 0 differs from nothing typed.
    std::optional<int> value;
    for (int digits = 0; digits < 3 && text[at] >= '0' && text[at] <= '9'; ++digits) {
        value = value.value_or(0) * 10 + (text[at++] - '0');
    }
    return value;
}

void skip_blanks(const char* text, int& at) {
    while (text[at] == ' ') ++at;
}

// The position typed, or false with why not in reason.
bool read_position(const Typed& typed, int& x, int& y, char* reason, std::size_t room) {
    const char* text = typed.text;
    int at = 0;
    skip_blanks(text, at);
    const std::optional<int> column = read_number(text, at);
    skip_blanks(text, at);
    // The comma is optional: "12 30" and "12,30" both give 12 and 30, while a second comma leaves
    // the row without a number.
    if (text[at] == ',') ++at;
    skip_blanks(text, at);
    const std::optional<int> row = read_number(text, at);
    skip_blanks(text, at);
    // Text left over after the row is refused too, as in "1,2,3".
    if (!column || !row || text[at] != '\0') {
        std::snprintf(reason, room, "Type a column and a row, as 12,30");
        return false;
    }
    x = *column;
    y = *row;
    // No sign can be read, so only the upper bound needs a test. The column is named first when
    // both are past it: "64,70" gives "Column 64 is past 63".
    if (x >= kLevelSide || y >= kLevelSide) {
        std::snprintf(reason, room, "%s %d is past %d", x >= kLevelSide ? "Column" : "Row", x >= kLevelSide ? x : y,
                      kLevelSide - 1);
        return false;
    }
    return true;
}

}  // namespace

CommandResult go_to_command(Editor& editor, std::int16_t, const EditCommand&) {
    // Pairs with restore_page after the loop, which every way out passes.
    save_page(editor.screen, editor.state.under_overlay);
    Typed typed;
    // Declared outside the loop because hint points into it after a refused Enter and is drawn
    // again on later rounds.
    char reason[kScreenCols] = {};
    const char* hint = kHint;
    Key key = Key::end();
    int x = 0, y = 0;
    for (;;) {
        draw_prompt(editor, typed, hint);
        key = read_key(editor.screen);
        if (key.is_end() || key.is(kEsc)) break;
        if (key.is(kEnter)) {
            if (read_position(typed, x, y, reason, sizeof reason)) break;
            hint = reason;
        } else if (key.is(kBackspace) && typed.length > 0) {
            // Putting the NUL back keeps the text ended at length, which read_position relies on.
            typed.text[--typed.length] = '\0';
        } else if (typable(key) && typed.length < kFieldChars) {
            typed.text[typed.length++] = static_cast<char>(key.code());
        }
    }
    restore_page(editor.screen, editor.state.under_overlay);
    if (key.is_end()) return CommandResult::leave();
    // Enter ends the loop only once read_position has succeeded, so x and y are in range here; Esc
    // leaves the cursor where it was.
    if (key.is(kEnter)) {
        editor.view.cursor_x = static_cast<std::int16_t>(x);
        editor.view.cursor_y = static_cast<std::int16_t>(y);
    }
    return CommandResult::stay();
}

}  // namespace vellori
