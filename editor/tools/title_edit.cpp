// The title prompt on the status line, and the title written through the store's steps.
#include "editor/tools/title_edit.h"

#include "editor/overlays/box.h"
#include "editor/view/panel.h"
#include "mapset/store_edit.h"
#include "screen/page/window.h"

namespace vellori {

namespace {

constexpr char kLabel[] = "Title: ";
constexpr int kLabelCol = 1;
constexpr int kFieldCol = kLabelCol + static_cast<int>(sizeof kLabel) - 1;
constexpr int kHintCol = kFieldCol + kTitleChars + 2;
constexpr char kHint[] = "Enter keeps it, Esc drops it";

struct TitleText {
    Title bytes{};
    int length = 0;
};

TitleText stored_title(const Editor& editor, std::int16_t level) {
    TitleText t;
    t.bytes = editor.store.level_headers[static_cast<std::size_t>(level)].title;
    while (t.length < kTitleChars && t.bytes[static_cast<std::size_t>(t.length)] != 0) ++t.length;
    // What follows the first zero byte is no part of the title.
    for (int i = t.length; i < kTitleChars; ++i) t.bytes[static_cast<std::size_t>(i)] = 0;
    return t;
}

void draw_prompt(Editor& editor, const TitleText& t) {
    Screen& screen = editor.screen;
    const std::uint8_t plain = static_cast<std::uint8_t>(kScreenWindow.attr);
    put_field(screen, kLabelCol, kStatusRow, kLabel, kFieldCol - kLabelCol, plain);
    for (int i = 0; i < kTitleChars; ++i) {
        set_cursor(screen, kFieldCol + i, kStatusRow);
        put_glyph(screen, i < t.length ? t.bytes[static_cast<std::size_t>(i)] : ' ', kValueAttr);
    }
    put_field(screen, kFieldCol + kTitleChars, kStatusRow, "", kHintCol - kFieldCol - kTitleChars, plain);
    put_field(screen, kHintCol, kStatusRow, kHint, kScreenCols - kHintCol, plain);
    set_cursor(screen, kFieldCol + t.length, kStatusRow);
}

bool printable(Key key) { return key.is_character() && key.code() >= 0x20 && key.code() <= 0x7E; }

}  // namespace

bool edit_title(Editor& editor, std::int16_t level) {
    const TitleText before = stored_title(editor, level);
    TitleText t = before;
    save_page(editor.screen, editor.state.under_overlay);
    Key key = Key::end();
    for (;;) {
        draw_prompt(editor, t);
        key = read_key(editor.screen);
        if (key.is_end() || key.is(kEnter) || key.is(kEsc)) break;
        if (key.is(kBackspace) && t.length > 0) {
            t.bytes[static_cast<std::size_t>(--t.length)] = 0;
        } else if (printable(key) && t.length < kTitleChars) {
            t.bytes[static_cast<std::size_t>(t.length++)] = key.code();
        }
    }
    restore_page(editor.screen, editor.state.under_overlay);
    if (key.is(kEnter) && t.bytes != before.bytes) {
        {
            const EditStep step(editor.store, StepKind::Title, level);
            write_title(editor.store, level, t.bytes);
        }
        editor.state.map_altered = true;
        show_level_title(editor, level);
    }
    return !key.is_end();
}

CommandResult title_command(Editor& editor, std::int16_t level, const EditCommand&) {
    if (!edit_title(editor, level)) return CommandResult::leave();
    return CommandResult::stay();
}

}  // namespace vellori
