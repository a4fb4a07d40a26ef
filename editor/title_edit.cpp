// The title prompt on the status line, and the title written through the store's steps.
#include "editor/title_edit.h"

#include "editor/box.h"
#include "editor/panel.h"
#include "mapset/store_edit.h"
#include "screen/window.h"

namespace vellori {

namespace {

// Edits a level's title on the status line. EDIT_TITLE works on a copy of the stored title,
// redrawing the prompt before each key, and touches the store only after Enter with a changed
// text. The page under the prompt is restored however the loop ends.
constexpr int ENTER = 0x0D;
constexpr int ESC = 0x1B;
constexpr int BACKSPACE = 0x08;
constexpr char LABEL[] = "Title: ";
constexpr int LABEL_COL = 1;
// The sizeof counts the closing zero, hence the minus 1: seven label characters from column 1 put
// the field at column 8.
constexpr int FIELD_COL = LABEL_COL + static_cast<int>(sizeof LABEL) - 1;
constexpr int HINT_COL = FIELD_COL + TITLE_CHARS + 2;
constexpr char HINT[] = "Enter keeps it, Esc drops it";

// Bytes from length on are kept zero, so equal titles also compare equal as whole arrays.
struct TitleText {
    Title bytes{};
    int length = 0;
};

TitleText stored_title(const Editor& editor, std::int16_t level) {
    TitleText t;
    t.bytes = editor.store.level_headers[static_cast<std::size_t>(level)].title;
    while (t.length < TITLE_CHARS && t.bytes[static_cast<std::size_t>(t.length)] != 0) ++t.length;
    // What follows the first zero byte is no part of the title.
    for (int i = t.length; i < TITLE_CHARS; ++i) t.bytes[static_cast<std::size_t>(i)] = 0;
    return t;
}

void draw_prompt(Editor& editor, const TitleText& t) {
    Screen& screen = editor.screen;
    const std::uint8_t plain = static_cast<std::uint8_t>(screen_window.attr);
    PUT_FIELD(screen, LABEL_COL, STATUS_ROW, LABEL, FIELD_COL - LABEL_COL, plain);
    for (int i = 0; i < TITLE_CHARS; ++i) {
        BIOS_GOTOXY(screen, FIELD_COL + i, STATUS_ROW);
        BIOS_PUTCH(screen, i < t.length ? t.bytes[static_cast<std::size_t>(i)] : ' ', VALUE_ATTR);
    }
    PUT_FIELD(screen, FIELD_COL + TITLE_CHARS, STATUS_ROW, "", HINT_COL - FIELD_COL - TITLE_CHARS, plain);
    PUT_FIELD(screen, HINT_COL, STATUS_ROW, HINT, SCREEN_COLS - HINT_COL, plain);
    BIOS_GOTOXY(screen, FIELD_COL + t.length, STATUS_ROW);
}

bool printable(int key) { return key >= 0x20 && key <= 0x7E; }

}  // namespace

bool EDIT_TITLE(Editor& editor, std::int16_t level) {
    const TitleText before = stored_title(editor, level);
    TitleText t = before;
    SAVE_PAGE(editor.screen, editor.state.under_overlay);
    int key = 0;
    for (;;) {
        draw_prompt(editor, t);
        key = KEY_READ(editor.screen);
        if (key == KEY_END || key == ENTER || key == ESC) break;
        if (key == 0) {
            // The scan code has to be read here, or the next turn would take it for a typed
            // character.
            if (KEY_READ(editor.screen) == KEY_END) {
                key = KEY_END;
                break;
            }
        } else if (key == BACKSPACE && t.length > 0) {
            t.bytes[static_cast<std::size_t>(--t.length)] = 0;
        } else if (printable(key) && t.length < TITLE_CHARS) {
            t.bytes[static_cast<std::size_t>(t.length++)] = static_cast<std::uint8_t>(key);
        }
    }
    // Must come before SHOW_LEVEL_TITLE, or the restored page would cover the new title with the
    // old one.
    RESTORE_PAGE(editor.screen, editor.state.under_overlay);
    // An unchanged title makes no step and does not mark the map as altered.
    if (key == ENTER && t.bytes != before.bytes) {
        BEGIN_STEP(editor.store, StepKind::Title, level);
        WRITE_TITLE(editor.store, level, t.bytes);
        END_STEP(editor.store);
        editor.state.map_altered = 1;
        SHOW_LEVEL_TITLE(editor, level);
    }
    return key != KEY_END;
}

std::optional<std::int16_t> TITLE_COMMAND(Editor& editor, std::int16_t level, const EditCommand&) {
    if (!EDIT_TITLE(editor, level)) return -1;
    return std::nullopt;
}

}  // namespace vellori
