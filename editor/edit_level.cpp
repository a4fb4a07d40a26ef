// The editing loop: entering a level, reading keys and carrying out their commands.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>

#include "editor/block.h"
#include "editor/clipboard.h"
#include "editor/commands.h"
#include "editor/draw.h"
#include "editor/editor.h"
#include "editor/fill.h"
#include "editor/find.h"
#include "editor/help.h"
#include "editor/history.h"
#include "editor/info.h"
#include "editor/mapview.h"
#include "editor/message.h"
#include "editor/mouse.h"
#include "editor/overview.h"
#include "editor/panel.h"
#include "editor/picker.h"
#include "editor/replace.h"
#include "editor/title_edit.h"
#include "editor/undo.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

constexpr int SCAN_F1 = 59;
constexpr int ESC = 0x1B;
constexpr int CTRL_R = 0x12;
constexpr int CTRL_Y = 0x19;
constexpr int CTRL_Z = 0x1A;
constexpr int CTRL_C = 0x03;
constexpr int TAB = 0x09;

constexpr char LEAVE_QUESTION[] = "  Map altered, but not saved - Save (Y/N)                  ";
constexpr char OVERWRITE_QUESTION[] = "  Files changed on disk since loading - overwrite (Y/N)    ";

// Another program wrote the files since they were loaded or last saved: asks whether to write
// over its changes. The status line shows the edit mode again after the answer.
bool overwrite_confirmed(Editor& editor) {
    BIOS_GOTOXY(editor.screen, 1, STATUS_ROW);
    print(editor.screen, OVERWRITE_QUESTION);
    for (;;) {
        int key = KEY_READ(editor.screen);
        if (key == 0) key = KEY_READ(editor.screen) == KEY_END ? KEY_END : 0;  // an extended key
        if (key == KEY_END) return false;
        const bool yes = key == 'Y' || key == 'y';
        if (yes || key == 'N' || key == 'n' || key == ESC) {
            SHOW_EDIT_MODE(editor);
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
        SHOW_SAVE_FAILED(editor);
        editor.state.save_failure_shown = true;
        return false;
    }
    if (editor.state.save_failure_shown) {
        SHOW_EDIT_MODE(editor);
        editor.state.save_failure_shown = false;
    }
    editor.state.map_altered = 0;
    if (editor.history != nullptr) editor.history->mark_saved();
    // Saved, but with something the user should know (a backup that could not be made); like a
    // failure's words, they give way to the mode line at the next plain save.
    if (editor.store.last_save.message[0] != '\0') {
        SHOW_SAVE_STATUS(editor, editor.store.last_save.message.data());
        editor.state.save_failure_shown = true;
    }
    return true;
}

std::optional<std::int16_t> switch_level(Editor&, std::int16_t, const EditCommand& command) { return command.arg; }

// arg and arg2 are the column and row steps, the result kept within the level (so Home and End
// are steps of 63). While drawing, every cell on the way is painted.
std::optional<std::int16_t> move_cursor(Editor& editor, std::int16_t level, const EditCommand& command) {
    const auto step = [](std::int16_t value, int delta) {
        return static_cast<std::int16_t>(std::clamp(value + delta, 0, LEVEL_SIDE - 1));
    };
    const std::int16_t from_x = editor.store.cursor_x;
    const std::int16_t from_y = editor.store.cursor_y;
    editor.store.cursor_x = step(from_x, command.arg);
    editor.store.cursor_y = step(from_y, command.arg2);
    DRAW_PATH(editor, level, from_x, from_y);
    return std::nullopt;
}

std::optional<std::int16_t> toggle_mode(Editor& editor, std::int16_t, const EditCommand&) {
    editor.state.edit_mode = static_cast<std::int16_t>((editor.state.edit_mode + 1) % 3);
    SHOW_EDIT_MODE(editor);
    return std::nullopt;
}

// arg is added to the current code, modulo 256. Nothing in mode Off, not even the status line.
std::optional<std::int16_t> change_code(Editor& editor, std::int16_t, const EditCommand& command) {
    const ModeTarget target = MODE_TARGET(editor);
    if (target.code != nullptr) {
        *target.code = static_cast<std::uint8_t>(*target.code + command.arg);
        SHOW_EDIT_MODE(editor);
    }
    return std::nullopt;
}

std::optional<std::int16_t> get_code(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = MODE_TARGET(editor);
    if (target.code != nullptr) {
        *target.code = plane_cells(editor.store, target.plane)[CURSOR_CELL(editor, level)];
        SHOW_EDIT_MODE(editor);
    }
    return std::nullopt;
}

// Marks the level altered even when the cell held the code already.
std::optional<std::int16_t> place_code(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = MODE_TARGET(editor);
    if (target.code == nullptr) return std::nullopt;
    BEGIN_STEP(editor.store, StepKind::Place, level);
    WRITE_CELL(editor.store, target.plane, CURSOR_CELL(editor, level), *target.code);
    END_STEP(editor.store);
    const std::int16_t x = editor.store.cursor_x;
    const std::int16_t y = editor.store.cursor_y;
    REDRAW_CELLS(editor, level, {x, y, x, y});
    editor.state.map_altered = 1;
    return std::nullopt;
}

std::optional<std::int16_t> save_command(Editor& editor, std::int16_t, const EditCommand&) {
    save_map_set(editor);
    return std::nullopt;
}

// Every cell of the level in both planes, in every mode; the level is entered again.
std::optional<std::int16_t> clear_level(Editor& editor, std::int16_t level, const EditCommand&) {
    const auto first = static_cast<std::size_t>(level * LEVEL_CELLS);
    BEGIN_STEP(editor.store, StepKind::Clear, level);
    for (std::size_t i = first; i < first + LEVEL_CELLS; ++i) {
        WRITE_CELL(editor.store, Plane::Map, i, editor.state.cur_map_code);
        WRITE_CELL(editor.store, Plane::Obj, i, editor.state.cur_obj_code);
    }
    END_STEP(editor.store);
    editor.state.map_altered = 1;
    return level;
}

// Esc ends block marking or drawing first; only from plain editing does it leave. With unsaved
// changes it asks whether to save; nullopt after a yes whose save failed, so the editor stays on
// the level with its changes.
std::optional<std::int16_t> leave(Editor& editor, std::int16_t, const EditCommand&) {
    if (editor.state.tools.marking || editor.state.tools.drawing) {
        END_BLOCK(editor);
        END_DRAW(editor);
        return std::nullopt;
    }
    if (editor.state.map_altered == 0) {
        return -1;
    }
    BIOS_GOTOXY(editor.screen, 1, STATUS_ROW);
    print(editor.screen, LEAVE_QUESTION);
    // Extended keys are read as their two bytes, so a scan code equal to a letter answers.
    for (;;) {
        const int key = KEY_READ(editor.screen);
        if (key == KEY_END) {
            return -1;
        }
        if (key == 'N' || key == 'n') {
            if (editor.watch != nullptr) editor.watch->changes_discarded();
            return -1;
        }
        if (key == 'Y' || key == 'y') {
            if (save_map_set(editor)) {
                return -1;
            }
            return std::nullopt;
        }
    }
}

constexpr EditCommand move_command(const MoveKey& key) { return {&move_cursor, key.dx, key.dy, KEEPS_BOTH}; }
constexpr EditCommand UNDO{&UNDO_COMMAND, 0};
constexpr EditCommand REDO{&UNDO_COMMAND, 1};

using CommandTable = std::array<EditCommand, 256>;

// Characters: the keypad digits (NumLock on) move like the keys printed on them.
constexpr CommandTable character_commands() {
    CommandTable t{};
    for (const MoveKey& key : MOVE_KEYS) t[key.digit] = move_command(key);
    t['E'] = t['e'] = {&toggle_mode, 0, 0, KEEPS_BLOCK};
    t[','] = {&change_code, -1, 0, KEEPS_BLOCK};
    t['.'] = {&change_code, 1, 0, KEEPS_BLOCK};
    t['<'] = {&change_code, -16, 0, KEEPS_BLOCK};
    t['>'] = {&change_code, 16, 0, KEEPS_BLOCK};
    t['G'] = t['g'] = {&get_code, 0, 0, KEEPS_BLOCK};
    t[' '] = {&place_code};
    t['S'] = t['s'] = {&save_command, 0, 0, KEEPS_BLOCK};
    t['c'] = {&clear_level};  // only the lower case: a slip of Shift must not wipe a level
    t[ESC] = {&leave, 0, 0, KEEPS_BOTH};
    t['u'] = t[CTRL_Z] = UNDO;
    t['U'] = t[CTRL_Y] = t[CTRL_R] = REDO;
    t['d'] = {&DRAW_COMMAND, 0, 0, KEEPS_DRAW};
    t['b'] = {&BLOCK_COMMAND, 0, 0, KEEPS_BLOCK};
    t['f'] = {&FILL_COMMAND, 0, 0, KEEPS_BLOCK};
    t['o'] = {&OUTLINE_COMMAND, 0, 0, KEEPS_BLOCK};
    t['y'] = {&COPY_COMMAND, 0, 0, KEEPS_BLOCK};
    t['p'] = {&PASTE_COMMAND, 0};
    t['P'] = {&PASTE_COMMAND, 1};
    t['R'] = {&REPLACE_COMMAND};
    t['/'] = {&FIND_COMMAND, 0, 0, KEEPS_BLOCK};
    t[TAB] = {&PICKER_COMMAND, 0, 0, KEEPS_BLOCK};
    t['?'] = {&HELP_COMMAND, 0, 0, KEEPS_BOTH};
    t['t'] = {&TITLE_COMMAND, 0, 0, KEEPS_BLOCK};
    t[CTRL_C] = {&LEAVE_HINT_COMMAND, 0, 0, KEEPS_BOTH};
    t['v'] = {&OVERVIEW_COMMAND, 0, 0, KEEPS_BLOCK};
    t['i'] = {&INFO_COMMAND, 0, 0, KEEPS_BOTH};
    return t;
}

// Scan codes of extended keys (those that come as 0 and then the code).
constexpr CommandTable scan_commands() {
    CommandTable t{};
    for (int level = 0; level < LEVELS; ++level) {
        t[static_cast<std::size_t>(SCAN_F1 + level)] = {&switch_level, static_cast<std::int8_t>(level)};
    }
    for (const MoveKey& key : MOVE_KEYS) t[key.scan] = move_command(key);
    return t;
}

constexpr CommandTable by_character = character_commands();
constexpr CommandTable by_scan_code = scan_commands();
// A report of the mouse (KEY_MOUSE), the report itself in Screen::mouse.
constexpr EditCommand by_mouse{&MOUSE_COMMAND, 0, 0, KEEPS_BLOCK};

// The next key's command; nullopt when no key will ever come.
std::optional<EditCommand> read_command(Screen& screen) {
    const int key = KEY_READ(screen);
    if (key == KEY_END) {
        return std::nullopt;
    }
    if (key == KEY_MOUSE) {
        return by_mouse;
    }
    const CommandTable* table = &by_character;
    int code = key;
    if (key == 0) {
        code = KEY_READ(screen);
        if (code == KEY_END) {
            return std::nullopt;
        }
        table = &by_scan_code;
    }
    if (code < 0 || code >= static_cast<int>(table->size())) {
        return EditCommand{};
    }
    return (*table)[static_cast<std::size_t>(code)];
}

// Carries out one command; the level to return when the command ends the editing of the level.
std::optional<std::int16_t> run_command(Editor& editor, std::int16_t level, const EditCommand& command) {
    // A drag's step stays open only while mouse reports come; its release was lost otherwise.
    if (command.run != &MOUSE_COMMAND) END_MOUSE_STROKE(editor);
    if (command.run == nullptr) return std::nullopt;
    if ((command.keeps & KEEPS_DRAW) == 0) {
        END_DRAW(editor);
    } else if (command.run != &move_cursor && editor.history != nullptr) {
        // Drawing stays on over a look at the help or the information, but the stroke, one undo
        // step, ends at any command other than a move.
        editor.history->close_stroke();
    }
    if ((command.keeps & KEEPS_BLOCK) == 0) END_BLOCK(editor);
    return command.run(editor, level, command);
}

void show_drop_notice(Editor& editor) {
    if (editor.history != nullptr && editor.history->take_drop_notice()) {
        SHOW_MESSAGE(editor, "Oldest undo dropped");
    }
}

void show_watch_notice(Editor& editor) {
    if (editor.watch == nullptr) return;
    if (const char* notice = editor.watch->take_notice()) SHOW_MESSAGE(editor, notice);
}

// What stays on says so while no command has said anything else.
void show_lasting_messages(Editor& editor) {
    show_drop_notice(editor);
    show_watch_notice(editor);
    if (editor.state.message.shown) return;
    if (editor.state.tools.drawing) {
        SHOW_MESSAGE(editor, "Draw");
    } else if (editor.state.tools.marking) {
        const CellRect block = MARKED_BLOCK(editor);
        char text[MESSAGE_COLUMNS + 1];
        std::snprintf(text, sizeof text, "Block %dx%d", block.width(), block.height());
        SHOW_MESSAGE(editor, text);
    }
}

void enter_level(Editor& editor, std::int16_t level) {
    CLEAR_MESSAGE(editor);
    editor.state.tools = ToolState{};
    if (editor.history != nullptr) editor.history->close_stroke();
    BUILD_CELLS(editor, level);
    SHOW_EDIT_MODE(editor);
    editor.store.cursor_x = editor.store.start_x[static_cast<std::size_t>(level)];
    editor.store.cursor_y = editor.store.start_y[static_cast<std::size_t>(level)];
    ENTRY_VIEW_TOP(editor);
    DRAW_VIEW(editor);
    SHOW_LEVEL_TITLE(editor, level);
    SHOW_CELL_INFO(editor, level, editor.store.cursor_x, editor.store.cursor_y);
    editor.view.drawn_top = editor.view.view_top;
    show_drop_notice(editor);  // a clear, which enters the level again, may have made room
}

}  // namespace

std::int16_t EDIT_LEVEL(Editor& editor, std::int16_t level) {
    enter_level(editor, level);
    for (;;) {
        if (editor.view.view_top != editor.view.drawn_top) {
            MOVE_VIEW(editor);
        }
        SHOW_BLOCK(editor);
        PLACE_VIEW_CURSOR(editor);
        const std::optional<EditCommand> command = read_command(editor.screen);
        if (!command) {
            END_MOUSE_STROKE(editor);
            return -1;  // no key will come: leave at once, without asking and without saving
        }
        // A message lasts until the next key.
        CLEAR_MESSAGE(editor);
        if (const std::optional<std::int16_t> next = run_command(editor, level, *command)) {
            return *next;
        }
        show_lasting_messages(editor);
        FOLLOW_CURSOR(editor);
        SHOW_CELL_INFO(editor, level, editor.store.cursor_x, editor.store.cursor_y);
        PLACE_VIEW_CURSOR(editor);
    }
}

}  // namespace vellori
