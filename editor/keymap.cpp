// The keymap's rows, and the dispatch table made from them at compile time.
#include "editor/keymap.h"

#include <string>

#include "editor/level_commands.h"
#include "editor/overlays/help.h"
#include "editor/overlays/info.h"
#include "editor/overlays/levels.h"
#include "editor/overlays/overview.h"
#include "editor/overlays/picker.h"
#include "editor/tools/block.h"
#include "editor/tools/clipboard.h"
#include "editor/tools/draw.h"
#include "editor/tools/fill.h"
#include "editor/tools/find.h"
#include "editor/tools/go_to.h"
#include "editor/tools/mouse.h"
#include "editor/tools/replace.h"
#include "editor/tools/title_edit.h"
#include "editor/undo.h"
#include "editor/view/mapview.h"

namespace vellori {

namespace {

// Binds keys to commands and to their help lines, both written in the one table kRows. While
// compiling, help_fits and each_key_once check the rows, and make_dispatch spreads their bindings
// over a table indexed by key, with the command for mouse reports kept beside it. At run time
// command_for only looks up the result, and keymap_rows hands out the rows themselves. A binding
// is added or changed in kRows alone; the dispatch table follows from it.
constexpr HelpColumn kLeft = HelpColumn::Left;
constexpr HelpColumn kRight = HelpColumn::Right;

constexpr Key ch(std::uint8_t c) { return Key::character(c); }
// Takes the number printed on the key, from 1, while the level bound to it in the rows counts from
// 0: fn(1) carries 0 and fn(10) carries 9.
constexpr Key fn(int n) { return Key::special(function_key(n)); }
constexpr Key scan(ScanCode code) { return Key::special(code); }

// The help lists the rows in this order, each column from the top. The keypad digits (NumLock on)
// move like the keys printed on them.
constexpr KeymapRow kRows[] = {
    keymap_row(kLeft, "F1-F10", "edit level 1-10", &switch_level_command, Keeps::Nothing,
               {{fn(1), 0},
                {fn(2), 1},
                {fn(3), 2},
                {fn(4), 3},
                {fn(5), 4},
                {fn(6), 5},
                {fn(7), 6},
                {fn(8), 7},
                {fn(9), 8},
                {fn(10), 9}}),
    keymap_row(kLeft, "arrows", "move the cursor", &move_command, Keeps::Both,
               {{scan(ScanCode::Left), -1, 0},
                {scan(ScanCode::Right), 1, 0},
                {scan(ScanCode::Up), 0, -1},
                {scan(ScanCode::Down), 0, 1}}),
    keymap_row(kLeft, "Home End", "row start, end", &move_command, Keeps::Both,
               {{scan(ScanCode::Home), -63, 0}, {scan(ScanCode::End), 63, 0}}),
    keymap_row(kLeft, "PgUp PgDn", "ten rows up, down", &move_command, Keeps::Both,
               {{scan(ScanCode::PgUp), 0, -10}, {scan(ScanCode::PgDn), 0, 10}}),
    keymap_row(kLeft, "keypad", "digits move too", &move_command, Keeps::Both,
               {{ch('4'), -1, 0},
                {ch('6'), 1, 0},
                {ch('8'), 0, -1},
                {ch('2'), 0, 1},
                {ch('7'), -63, 0},
                {ch('1'), 63, 0},
                {ch('9'), 0, -10},
                {ch('3'), 0, 10}}),
    // A jump, not a path: drawing ends, the block takes the cursor there as its corner.
    keymap_row(kLeft, "j", "go to column,row", &go_to_command, Keeps::Block, {ch('j')}),
    keymap_row(kLeft, "E", "mode Off/Obj/Map", &mode_command, Keeps::Block, {ch('E'), ch('e')}),
    // The code keys, the picker, get and the mouse keep drawing on: the brush takes another code
    // without being lifted.
    keymap_row(kLeft, ", .", "code -1, +1", &change_code_command, Keeps::Both, {{ch(','), -1}, {ch('.'), 1}}),
    keymap_row(kLeft, "< >", "code -16, +16", &change_code_command, Keeps::Both, {{ch('<'), -16}, {ch('>'), 16}}),
    keymap_row(kLeft, "Tab", "pick the code", &picker_command, Keeps::Both, {ch(kTab)}),
    keymap_row(kLeft, "G", "get cell's code", &get_code_command, Keeps::Both, {ch('G'), ch('g')}),
    keymap_row(kLeft, "Space", "place the code", &place_command, Keeps::Nothing, {ch(' ')}),
    keymap_row(kLeft, "S", "save all levels", &save_command, Keeps::Block, {ch('S'), ch('s')}),
    // Only the lower case: a slip of Shift must not wipe a level.
    keymap_row(kLeft, "c", "clear the level", &clear_command, Keeps::Nothing, {ch('c')}),
    keymap_row(kLeft, "t", "edit the title", &title_command, Keeps::Block, {ch('t')}),
    keymap_row(kLeft, "v", "level overview", &overview_command, Keeps::Block, {ch('v')}),
    keymap_row(kLeft, "i", "information", &info_command, Keeps::Both, {ch('i')}),
    keymap_row(kLeft, "?", "this help", &help_command, Keeps::Both, {ch('?')}),
    keymap_row(kLeft, "Esc", "close; leave", &leave_command, Keeps::Both, {ch(kEsc)}),
    keymap_row(kLeft, "Ctrl-C", "says Esc leaves", &leave_hint_command, Keeps::Both, {ch(kCtrlC)}),

    keymap_row(kRight, "u Ctrl-Z", "undo", &undo_command, Keeps::Nothing, {ch('u'), ch(kCtrlZ)}),
    keymap_row(kRight, "U Ctrl-Y/R", "redo", &undo_command, Keeps::Nothing,
               {{ch('U'), 1}, {ch(kCtrlY), 1}, {ch(kCtrlR), 1}}),
    keymap_row(kRight, "d", "draw on, off", &draw_command, Keeps::Draw, {ch('d')}),
    keymap_row(kRight, "b", "mark a block", &block_command, Keeps::Block, {ch('b')}),
    keymap_row(kRight, "f", "fill block/region", &fill_command, Keeps::Block, {ch('f')}),
    keymap_row(kRight, "o", "block outline", &outline_command, Keeps::Block, {ch('o')}),
    keymap_row(kRight, "y", "copy the block", &copy_command, Keeps::Block, {ch('y')}),
    keymap_row(kRight, "x", "cut the block", &cut_command, Keeps::Block, {ch('x')}),
    // What was copied turns and flips without a look at the level: drawing and a block stay.
    keymap_row(kRight, "] [", "turn copy cw, ccw", &transform_command, Keeps::Both, {{ch(']'), 0}, {ch('['), 1}}),
    keymap_row(kRight, "| -", "flip copy \x1d, \x12", &transform_command, Keeps::Both, {{ch('|'), 2}, {ch('-'), 3}}),
    keymap_row(kRight, "p", "paste, this plane", &paste_command, Keeps::Nothing, {{ch('p'), 0}}),
    keymap_row(kRight, "P", "paste both planes", &paste_command, Keeps::Nothing, {{ch('P'), 1}}),
    keymap_row(kRight, "R", "replace all/block", &replace_command, Keeps::Block, {ch('R')}),
    keymap_row(kRight, "/ \\", "find next, prev", &find_command, Keeps::Block, {{ch('/'), 1}, {ch('\\'), -1}}),
    keymap_row(kRight, "*", "find cell's code", &find_cell_code_command, Keeps::Block, {ch('*')}),
    keymap_row(kRight, "l", "copy/swap levels", &levels_command, Keeps::Both, {ch('l')}),
    keymap_row(kRight, "h", "hide/show objects", &objects_command, Keeps::Both, {ch('h')}),
    // A mouse report, the report itself in Screen::mouse.
    keymap_row(kRight, "click", "move the cursor", &mouse_command, Keeps::Both, {Key::mouse()})
        .and_help("drag", "draw the code")
        .and_help("right click", "get the code")
        .and_help("wheel", "scroll three rows")
        .after_a_blank_line(),
};

// Each column's lines, blank ones included, within the help's box, and each line's words within
// their field.
consteval bool help_fits() {
    // Index 0 counts the left column, index 1 the right one.
    int lines[2] = {0, 0};
    for (const KeymapRow& row : kRows) {
        // A spaced row takes one line more than its help texts. The mouse row has four texts and a
        // blank line, so it counts 5; with the 17 single-line rows above it the right column comes
        // to 22.
        lines[row.column == kLeft ? 0 : 1] += static_cast<int>(row.help_count) + (row.spaced ? 1 : 0);
        for (const HelpLine& line : row.help_lines()) {
            // The lengths are in bytes, and an escape such as \x1d is one byte: the words of the
            // flip row count 14. char_traits is used because its length can be worked out in a
            // constant expression.
            if (std::char_traits<char>::length(line.keys) > kHelpKeysWidth ||
                std::char_traits<char>::length(line.words) > kHelpWordsWidth) {
                return false;
            }
        }
    }
    return lines[0] <= kHelpColumnLines && lines[1] <= kHelpColumnLines;
}
static_assert(help_fits(), "every help line must fit in the help's box");

// The commands by key, with the one for mouse reports in a field of its own, so that code using
// the table must ask is_mouse() before it indexes keys.
struct Dispatch {
    KeyTable<EditCommand> keys;
    EditCommand mouse;
};

consteval Dispatch make_dispatch() {
    // The braces give every key a default command first, so a key that no row binds keeps that
    // one.
    Dispatch d{};
    for (const KeymapRow& row : kRows) {
        for (const KeyBinding& binding : row.bindings()) {
            // The function and what it keeps come from the row, the arguments from the binding.
            // Keys of one row thus share a function and differ by argument: ',' and '.' both run
            // change_code_command, with -1 and 1.
            const EditCommand command{row.run, binding.arg, binding.arg2, row.keeps};
            if (binding.key.is_mouse()) {
                d.mouse = command;
            } else {
                d.keys[binding.key] = command;
            }
        }
    }
    return d;
}

// Each key in one row only: a second row would take the key from the first unseen.
consteval bool each_key_once() {
    // Starts with every key unbound; each binding then marks its key. A key listed twice fails the
    // check even when both bindings stand in the same row.
    KeyTable<bool> bound{};
    int mouse_rows = 0;
    for (const KeymapRow& row : kRows) {
        for (const KeyBinding& binding : row.bindings()) {
            if (binding.key.is_mouse()) {
                // Mouse reports have no place in the table, so they are counted instead; a second
                // mouse binding would replace the first in Dispatch::mouse.
                ++mouse_rows;
            } else if (binding.key.is_end() || bound[binding.key]) {
                // The end of input is refused as well as a repeated key, because command_for
                // answers it before it looks at the table and such a binding could never run.
                return false;
            } else {
                bound[binding.key] = true;
            }
        }
    }
    return mouse_rows <= 1;
}
static_assert(each_key_once(), "a key is bound in two rows of the keymap");

// Built while compiling and constant from then on, so the references command_for gives out stay
// good for the whole run.
constexpr Dispatch kDispatch = make_dispatch();
constexpr EditCommand kNoCommand{};

}  // namespace

// The span looks at the static array without copying it, so it too holds for the whole run. The
// rows come in the order the help lists them, the left column's before the right one's.
std::span<const KeymapRow> keymap_rows() { return kRows; }

// Finds the command for a key without searching the rows. The mouse and the end of input are
// sorted out first, since neither is looked up in the table. An unbound key and the end of input
// both yield a default command, so the caller gets a valid reference for every key.
const EditCommand& command_for(Key key) {
    if (key.is_mouse()) return kDispatch.mouse;
    if (key.is_end()) return kNoCommand;
    return kDispatch.keys[key];
}

}  // namespace vellori
