// The editing loop: entering a level, reading keys and carrying out their commands.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>

#include "editor/commands.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/overlays/help.h"
#include "editor/overlays/info.h"
#include "editor/overlays/overview.h"
#include "editor/overlays/picker.h"
#include "editor/tools/block.h"
#include "editor/tools/clipboard.h"
#include "editor/tools/draw.h"
#include "editor/tools/fill.h"
#include "editor/tools/find.h"
#include "editor/tools/mouse.h"
#include "editor/tools/replace.h"
#include "editor/tools/title_edit.h"
#include "editor/undo.h"
#include "editor/view/mapview.h"
#include "editor/view/message.h"
#include "editor/view/panel.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

constexpr char kLeaveQuestion[] = "  Map altered, but not saved - Save (Y/N)                  ";
constexpr char kOverwriteQuestion[] = "  Files changed on disk since loading - overwrite (Y/N)    ";

// Another program wrote the files since they were loaded or last saved: asks whether to write
// over its changes. The status line shows the edit mode again after the answer.
bool overwrite_confirmed(Editor& editor) {
    set_cursor(editor.screen, 1, kStatusRow);
    print(editor.screen, kOverwriteQuestion);
    for (;;) {
        const Key key = read_key(editor.screen);
        if (key.is_end()) return false;
        const bool yes = key.is('Y') || key.is('y');
        if (yes || key.is('N') || key.is('n') || key.is(kEsc)) {
            show_edit_mode(editor);
            return yes;
        }
    }
}

// Saves the whole map set. Only a save that wrote both files clears map_altered; a failed one
// says so on the status line and keeps the changes marked, so they are neither lost at the
// leave question nor reported as saved. A good save takes a failure's message away again.
bool save_map_set(Editor& editor) {
    SaveWatch* const watch = editor.watch;
    if (watch != nullptr && watch->changed_on_disk() && !overwrite_confirmed(editor)) {
        return false;
    }
    const bool saved = editor.save(editor.store) == 0;
    if (watch != nullptr) watch->after_save(saved);
    if (!saved) {
        show_save_failed(editor);
        editor.state.save_failure_shown = true;
        return false;
    }
    if (editor.state.save_failure_shown) {
        show_edit_mode(editor);
        editor.state.save_failure_shown = false;
    }
    editor.state.map_altered = false;
    if (editor.history != nullptr) editor.history->mark_saved();
    // Saved, but with something the user should know (a backup that could not be made); like a
    // failure's words, they give way to the mode line at the next plain save.
    if (editor.store.last_save.message[0] != '\0') {
        show_save_status(editor, editor.store.last_save.message.data());
        editor.state.save_failure_shown = true;
    }
    return true;
}

CommandResult switch_level(Editor&, std::int16_t, const EditCommand& command) {
    return CommandResult::go_to(command.arg);
}

// arg and arg2 are the column and row steps, the result kept within the level (so Home and End
// are steps of 63). While drawing, every cell on the way is painted.
CommandResult move_cursor(Editor& editor, std::int16_t level, const EditCommand& command) {
    const auto step = [](std::int16_t value, int delta) {
        return static_cast<std::int16_t>(std::clamp(value + delta, 0, kLevelSide - 1));
    };
    const std::int16_t from_x = editor.view.cursor_x;
    const std::int16_t from_y = editor.view.cursor_y;
    editor.view.cursor_x = step(from_x, command.arg);
    editor.view.cursor_y = step(from_y, command.arg2);
    draw_path(editor, level, from_x, from_y);
    return CommandResult::stay();
}

CommandResult toggle_mode(Editor& editor, std::int16_t, const EditCommand&) {
    editor.state.edit_mode = next_mode(editor.state.edit_mode);
    show_edit_mode(editor);
    return CommandResult::stay();
}

// arg is added to the current code, modulo 256. Nothing in mode Off, not even the status line.
CommandResult change_code(Editor& editor, std::int16_t, const EditCommand& command) {
    const ModeTarget target = mode_target(editor);
    if (target.code != nullptr) {
        *target.code = static_cast<std::uint8_t>(*target.code + command.arg);
        show_edit_mode(editor);
    }
    return CommandResult::stay();
}

CommandResult get_code(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = mode_target(editor);
    if (target.code != nullptr) {
        *target.code = plane_cells(editor.store, target.plane)[cursor_cell(editor, level)];
        show_edit_mode(editor);
    }
    return CommandResult::stay();
}

// Marks the level altered even when the cell held the code already.
CommandResult place_code(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = mode_target(editor);
    if (target.code == nullptr) return CommandResult::stay();
    {
        const EditStep step(editor.store, StepKind::Place, level);
        write_cell(editor.store, target.plane, cursor_cell(editor, level), *target.code);
    }
    const std::int16_t x = editor.view.cursor_x;
    const std::int16_t y = editor.view.cursor_y;
    redraw_cells(editor, level, {x, y, x, y});
    editor.state.map_altered = true;
    return CommandResult::stay();
}

CommandResult save_command(Editor& editor, std::int16_t, const EditCommand&) {
    save_map_set(editor);
    return CommandResult::stay();
}

// Every cell of the level in both planes, in every mode; the level is entered again.
CommandResult clear_level(Editor& editor, std::int16_t level, const EditCommand&) {
    const auto first = static_cast<std::size_t>(level * kLevelCells);
    {
        const EditStep step(editor.store, StepKind::Clear, level);
        for (std::size_t i = first; i < first + kLevelCells; ++i) {
            write_cell(editor.store, Plane::Map, i, editor.state.cur_map_code);
            write_cell(editor.store, Plane::Obj, i, editor.state.cur_obj_code);
        }
    }
    editor.state.map_altered = true;
    return CommandResult::go_to(level);
}

// Esc ends block marking or drawing first; only from plain editing does it leave. With unsaved
// changes it asks whether to save; a yes whose save failed stays on the level with its changes.
CommandResult leave(Editor& editor, std::int16_t, const EditCommand&) {
    if (editor.state.tools.marking || editor.state.tools.drawing) {
        end_block(editor);
        end_draw(editor);
        return CommandResult::stay();
    }
    if (!editor.state.map_altered) {
        return CommandResult::leave();
    }
    set_cursor(editor.screen, 1, kStatusRow);
    print(editor.screen, kLeaveQuestion);
    for (;;) {
        const Key key = read_key(editor.screen);
        if (key.is_end()) {
            return CommandResult::leave();
        }
        // The one place where a key without a character answers by its scan code: this question
        // takes the 0 and the scan code of such a key as two keys, so a scan code equal to one of
        // the four letters answers it (Shift-F6, scan code 89, is a 'Y'; F1, 59, is ignored).
        // Kept on purpose, here only: which keys answer the leave question is part of what the
        // editor promises, and its tests hold it to that.
        const std::uint8_t answer = key.is_character() || key.is_special() ? key.code() : 0;
        if (answer == 'N' || answer == 'n') {
            if (editor.watch != nullptr) editor.watch->changes_discarded();
            return CommandResult::leave();
        }
        if (answer == 'Y' || answer == 'y') {
            if (save_map_set(editor)) {
                return CommandResult::leave();
            }
            return CommandResult::stay();
        }
    }
}

constexpr EditCommand move_command(const MoveKey& key) { return {&move_cursor, key.dx, key.dy, Keeps::Both}; }
constexpr EditCommand kUndo{&undo_command, 0};
constexpr EditCommand kRedo{&undo_command, 1};

constexpr Key ch(std::uint8_t c) { return Key::character(c); }

// The keypad digits (NumLock on) move like the keys printed on them.
constexpr KeyTable<EditCommand> key_commands() {
    KeyTable<EditCommand> t{};
    for (int level = 0; level < kLevels; ++level) {
        t[Key::special(function_key(level + 1))] = {&switch_level, static_cast<std::int8_t>(level)};
    }
    for (const MoveKey& key : kMoveKeys) t[ch(key.digit)] = t[Key::special(key.scan)] = move_command(key);
    t[ch('E')] = t[ch('e')] = {&toggle_mode, 0, 0, Keeps::Block};
    t[ch(',')] = {&change_code, -1, 0, Keeps::Block};
    t[ch('.')] = {&change_code, 1, 0, Keeps::Block};
    t[ch('<')] = {&change_code, -16, 0, Keeps::Block};
    t[ch('>')] = {&change_code, 16, 0, Keeps::Block};
    t[ch('G')] = t[ch('g')] = {&get_code, 0, 0, Keeps::Block};
    t[ch(' ')] = {&place_code};
    t[ch('S')] = t[ch('s')] = {&save_command, 0, 0, Keeps::Block};
    t[ch('c')] = {&clear_level};  // only the lower case: a slip of Shift must not wipe a level
    t[ch(kEsc)] = {&leave, 0, 0, Keeps::Both};
    t[ch('u')] = t[ch(kCtrlZ)] = kUndo;
    t[ch('U')] = t[ch(kCtrlY)] = t[ch(kCtrlR)] = kRedo;
    t[ch('d')] = {&draw_command, 0, 0, Keeps::Draw};
    t[ch('b')] = {&block_command, 0, 0, Keeps::Block};
    t[ch('f')] = {&fill_command, 0, 0, Keeps::Block};
    t[ch('o')] = {&outline_command, 0, 0, Keeps::Block};
    t[ch('y')] = {&copy_command, 0, 0, Keeps::Block};
    t[ch('p')] = {&paste_command, 0};
    t[ch('P')] = {&paste_command, 1};
    t[ch('R')] = {&replace_command};
    t[ch('/')] = {&find_command, 0, 0, Keeps::Block};
    t[ch(kTab)] = {&picker_command, 0, 0, Keeps::Block};
    t[ch('?')] = {&help_command, 0, 0, Keeps::Both};
    t[ch('t')] = {&title_command, 0, 0, Keeps::Block};
    t[ch(kCtrlC)] = {&leave_hint_command, 0, 0, Keeps::Both};
    t[ch('v')] = {&overview_command, 0, 0, Keeps::Block};
    t[ch('i')] = {&info_command, 0, 0, Keeps::Both};
    return t;
}

constexpr KeyTable<EditCommand> kByKey = key_commands();
// A report of the mouse, the report itself in Screen::mouse.
constexpr EditCommand kByMouse{&mouse_command, 0, 0, Keeps::Block};

// The next key's command; nullopt when no key will ever come.
std::optional<EditCommand> read_command(Screen& screen) {
    const Key key = read_key(screen);
    if (key.is_end()) return std::nullopt;
    if (key.is_mouse()) return kByMouse;
    return kByKey[key];
}

// Carries out one command, ending drawing and block marking first unless it keeps them.
CommandResult run_command(Editor& editor, std::int16_t level, const EditCommand& command) {
    // A drag's step stays open only while mouse reports come; its release was lost otherwise.
    if (command.run != &mouse_command) end_mouse_stroke(editor);
    if (command.run == nullptr) return CommandResult::stay();
    if (!keeps_draw(command.keeps)) {
        end_draw(editor);
    } else if (command.run != &move_cursor && editor.history != nullptr) {
        // Drawing stays on over a look at the help or the information, but the stroke, one undo
        // step, ends at any command other than a move.
        editor.history->close_stroke();
    }
    if (!keeps_block(command.keeps)) end_block(editor);
    return command.run(editor, level, command);
}

void show_drop_notice(Editor& editor) {
    if (editor.history != nullptr && editor.history->take_drop_notice()) {
        show_message(editor, "Oldest undo dropped");
    }
}

void show_watch_notice(Editor& editor) {
    if (editor.watch == nullptr) return;
    if (const char* notice = editor.watch->take_notice()) show_message(editor, notice);
}

// What stays on says so while no command has said anything else.
void show_lasting_messages(Editor& editor) {
    show_drop_notice(editor);
    show_watch_notice(editor);
    if (editor.state.message.shown) return;
    if (editor.state.tools.drawing) {
        show_message(editor, "Draw");
    } else if (editor.state.tools.marking) {
        const CellRect block = marked_block(editor);
        char text[kMessageColumns + 1];
        std::snprintf(text, sizeof text, "Block %dx%d", block.width(), block.height());
        show_message(editor, text);
    }
}

void enter_level(Editor& editor, std::int16_t level) {
    clear_message(editor);
    editor.state.tools = ToolState{};
    if (editor.history != nullptr) editor.history->close_stroke();
    build_cells(editor, level);
    show_edit_mode(editor);
    editor.view.cursor_x = editor.store.start_x[static_cast<std::size_t>(level)];
    editor.view.cursor_y = editor.store.start_y[static_cast<std::size_t>(level)];
    entry_view_top(editor);
    draw_view(editor);
    show_level_title(editor, level);
    show_cell_info(editor, level, editor.view.cursor_x, editor.view.cursor_y);
    editor.view.drawn_top = editor.view.view_top;
    show_drop_notice(editor);  // a clear, which enters the level again, may have made room
}

}  // namespace

std::int16_t edit_level(Editor& editor, std::int16_t level) {
    enter_level(editor, level);
    for (;;) {
        if (editor.view.view_top != editor.view.drawn_top) {
            move_view(editor);
        }
        show_block(editor);
        place_view_cursor(editor);
        const std::optional<EditCommand> command = read_command(editor.screen);
        if (!command) {
            end_mouse_stroke(editor);
            return kLeaveEditor;  // no key will come: leave at once, without asking and without saving
        }
        // A message lasts until the next key.
        clear_message(editor);
        if (const CommandResult result = run_command(editor, level, *command); !result.stays()) {
            return result.next_level();
        }
        show_lasting_messages(editor);
        follow_cursor(editor);
        show_cell_info(editor, level, editor.view.cursor_x, editor.view.cursor_y);
        place_view_cursor(editor);
    }
}

}  // namespace vellori
