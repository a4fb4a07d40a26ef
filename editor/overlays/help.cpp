// The help overlay: the key list as data, in two columns inside a frame over the map view.
#include "editor/overlays/help.h"

#include <array>

#include "editor/overlays/box.h"
#include "editor/view/message.h"

namespace vellori {

namespace {

struct HelpLine {
    const char* keys;
    const char* words;
};

// The left column: moving, the edit mode and the first commands; the right one: the commands
// that work on many cells at once, and the mouse.
constexpr HelpLine kLeftLines[] = {
    {"F1-F10", "edit level 1-10"},
    {"arrows", "move the cursor"},
    {"Home End", "row start, end"},
    {"PgUp PgDn", "ten rows up, down"},
    {"keypad", "digits move too"},
    {"E", "mode Off/Obj/Map"},
    {", .", "code -1, +1"},
    {"< >", "code -16, +16"},
    {"Tab", "pick the code"},
    {"G", "get cell's code"},
    {"Space", "place the code"},
    {"S", "save all levels"},
    {"c", "clear the level"},
    {"t", "edit the title"},
    {"v", "level overview"},
    {"i", "information"},
    {"?", "this help"},
    {"Esc", "close; leave"},
    {"Ctrl-C", "says Esc leaves"},
};
constexpr HelpLine kRightLines[] = {
    {"u Ctrl-Z", "undo"},           {"U Ctrl-Y/R", "redo"},     {"d", "draw on, off"},
    {"b", "mark a block"},          {"f", "fill block/region"}, {"o", "block outline"},
    {"y", "copy the block"},        {"p", "paste, this plane"}, {"P", "paste both planes"},
    {"R", "replace all cells"},     {"/", "find the code"},     {"", ""},
    {"click", "move the cursor"},   {"drag", "draw the code"},  {"right click", "get the code"},
    {"wheel", "scroll three rows"},
};

constexpr BoxPlace kHelpBox{0, 0, 63, 23, 0x1F};
constexpr std::uint8_t kKeyAttr = 0x1E;  // yellow on blue
constexpr int kColumnWidth = 31;
constexpr int kKeyWidth = 11;
constexpr int kWordsWidth = kColumnWidth - 3 - kKeyWidth;  // a blank before the next column
constexpr int kFirstRow = 2;

template <std::size_t N>
void draw_column(Screen& screen, const HelpLine (&lines)[N], int left) {
    for (std::size_t i = 0; i < N; ++i) {
        const int row = kFirstRow + static_cast<int>(i);
        put_field(screen, left + 1, row, lines[i].keys, kKeyWidth, kKeyAttr);
        put_field(screen, left + 2 + kKeyWidth, row, lines[i].words, kWordsWidth, kHelpBox.attr);
    }
}

static_assert(kFirstRow + std::size(kLeftLines) < kHelpBox.bottom);
static_assert(kFirstRow + std::size(kRightLines) < kHelpBox.bottom);

}  // namespace

bool run_help(Editor& editor) {
    save_page(editor.screen, editor.state.under_overlay);
    draw_box(editor.screen, kHelpBox, "Keys", "any key closes");
    draw_column(editor.screen, kLeftLines, kHelpBox.left + 1);
    draw_column(editor.screen, kRightLines, kHelpBox.left + 1 + kColumnWidth);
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
