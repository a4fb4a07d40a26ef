// The help overlay: the keymap's help lines in two columns inside a frame over the map view.
#include "editor/overlays/help.h"

#include "editor/keymap.h"
#include "editor/overlays/box.h"
#include "editor/view/message.h"

namespace vellori {

namespace {

constexpr BoxPlace kHelpBox{0, 0, 63, 23, 0x1F};
constexpr std::uint8_t kKeyAttr = 0x1E;  // yellow on blue
constexpr int kColumnWidth = 31;
constexpr int kKeyWidth = static_cast<int>(kHelpKeysWidth);
constexpr int kWordsWidth = static_cast<int>(kHelpWordsWidth);
constexpr int kFirstRow = kHelpBox.top + 1;

static_assert(kKeyWidth + kWordsWidth == kColumnWidth - 3);      // a blank before the next column
static_assert(kFirstRow + kHelpColumnLines <= kHelpBox.bottom);  // the last line above the frame

// The column's lines from the keymap, row by row in its order.
void draw_column(Screen& screen, HelpColumn column, int left) {
    int row = kFirstRow;
    const auto draw_line = [&](const HelpLine& line) {
        put_field(screen, left + 1, row, line.keys, kKeyWidth, kKeyAttr);
        put_field(screen, left + 2 + kKeyWidth, row, line.words, kWordsWidth, kHelpBox.attr);
        ++row;
    };
    for (const KeymapRow& keys : keymap_rows()) {
        if (keys.column != column) continue;
        if (keys.spaced) draw_line({});
        for (const HelpLine& line : keys.help_lines()) draw_line(line);
    }
}

}  // namespace

bool run_help(Editor& editor) {
    save_page(editor.screen, editor.state.under_overlay);
    draw_box(editor.screen, kHelpBox, "Keys", "any key closes");
    draw_column(editor.screen, HelpColumn::Left, kHelpBox.left + 1);
    draw_column(editor.screen, HelpColumn::Right, kHelpBox.left + 1 + kColumnWidth);
    set_cursor(editor.screen, kHelpBox.right - 1, kHelpBox.bottom);
    const Key key = read_key(editor.screen);
    restore_page(editor.screen, editor.state.under_overlay);
    return !key.is_end();
}

CommandResult help_command(Editor& editor, std::int16_t, const EditCommand&) {
    if (!run_help(editor)) return CommandResult::leave();
    return CommandResult::stay();
}

CommandResult leave_hint_command(Editor& editor, std::int16_t, const EditCommand&) {
    show_message(editor, "Esc leaves the editor");
    return CommandResult::stay();
}

}  // namespace vellori
