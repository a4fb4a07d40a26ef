// The help overlay: the key list as data, in two columns inside a frame over the map view.
#include "editor/help.h"

#include <array>

#include "editor/box.h"
#include "editor/message.h"

namespace vellori {

namespace {

struct HelpLine {
    const char* keys;
    const char* words;
};

// The left column: moving, the edit mode and the first commands; the right one: the commands
// that work on many cells at once, and the mouse.
constexpr HelpLine LEFT_LINES[] = {
    {"F1-F10", "edit level 1-10"},  {"arrows", "move the cursor"},
    {"Home End", "row start, end"}, {"PgUp PgDn", "ten rows up, down"},
    {"keypad", "digits move too"},  {"E", "mode Off/Obj/Map"},
    {", .", "code -1, +1"},         {"< >", "code -16, +16"},
    {"Tab", "pick the code"},       {"G", "get cell's code"},
    {"Space", "place the code"},    {"S", "save all levels"},
    {"c", "clear the level"},       {"t", "edit the title"},
    {"v", "level overview"},        {"i", "information"},
    {"?", "this help"},             {"Esc", "close; leave"},
    {"Ctrl-C", "says Esc leaves"},
};
constexpr HelpLine RIGHT_LINES[] = {
    {"u Ctrl-Z", "undo"},
    {"U Ctrl-Y/R", "redo"},
    {"d", "draw on, off"},
    {"b", "mark a block"},
    {"f", "fill block/region"},
    {"o", "block outline"},
    {"y", "copy the block"},
    {"p", "paste, this plane"},
    {"P", "paste both planes"},
    {"R", "replace all cells"},
    {"/", "find the code"},
    {"", ""},
    {"click", "move the cursor"},
    {"drag", "draw the code"},
    {"right click", "get the code"},
    {"wheel", "scroll three rows"},
};

constexpr BoxPlace HELP_BOX{0, 0, 63, 23, 0x1F};
constexpr std::uint8_t KEY_ATTR = 0x1E;  // yellow on blue
constexpr int COLUMN_WIDTH = 31;
constexpr int KEY_WIDTH = 11;
constexpr int WORDS_WIDTH = COLUMN_WIDTH - 3 - KEY_WIDTH;  // a blank before the next column
constexpr int FIRST_ROW = 2;

template <std::size_t N>
void draw_column(Screen& screen, const HelpLine (&lines)[N], int left) {
    for (std::size_t i = 0; i < N; ++i) {
        const int row = FIRST_ROW + static_cast<int>(i);
        PUT_FIELD(screen, left + 1, row, lines[i].keys, KEY_WIDTH, KEY_ATTR);
        PUT_FIELD(screen, left + 2 + KEY_WIDTH, row, lines[i].words, WORDS_WIDTH, HELP_BOX.attr);
    }
}

static_assert(FIRST_ROW + std::size(LEFT_LINES) < HELP_BOX.bottom);
static_assert(FIRST_ROW + std::size(RIGHT_LINES) < HELP_BOX.bottom);

}  // namespace

bool RUN_HELP(Editor& editor) {
    SAVE_PAGE(editor.screen, editor.state.under_overlay);
    DRAW_BOX(editor.screen, HELP_BOX, "Keys", "any key closes");
    draw_column(editor.screen, LEFT_LINES, HELP_BOX.left + 1);
    draw_column(editor.screen, RIGHT_LINES, HELP_BOX.left + 1 + COLUMN_WIDTH);
    BIOS_GOTOXY(editor.screen, HELP_BOX.right - 1, HELP_BOX.bottom);
    int key = KEY_READ(editor.screen);
    if (key == 0) key = KEY_READ(editor.screen);  // the scan code belongs to the same key
    RESTORE_PAGE(editor.screen, editor.state.under_overlay);
    return key != KEY_END;
}

std::optional<std::int16_t> HELP_COMMAND(Editor& editor, std::int16_t, const EditCommand&) {
    if (!RUN_HELP(editor)) return -1;
    return std::nullopt;
}

std::optional<std::int16_t> LEAVE_HINT_COMMAND(Editor& editor, std::int16_t, const EditCommand&) {
    SHOW_MESSAGE(editor, "Esc leaves the editor");
    return std::nullopt;
}

}  // namespace vellori
