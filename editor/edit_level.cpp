// The editing loop: entering a level, reading keys and carrying out their commands.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/panel.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

enum class Action : std::uint8_t { None, SwitchLevel, Move, ToggleMode, ChangeCode, Get, Place, Save, Clear, Leave };

// What a key does. SwitchLevel: arg is the level. Move: arg and arg2 are the column and row
// steps, the result kept within the level (so Home and End are steps of 63). ChangeCode: arg
// is added to the current code, modulo 256.
struct Command {
    Action action = Action::None;
    std::int8_t arg = 0;
    std::int8_t arg2 = 0;
};

constexpr Command HOME{Action::Move, -63, 0};
constexpr Command END{Action::Move, 63, 0};
constexpr Command LEFT{Action::Move, -1, 0};
constexpr Command RIGHT{Action::Move, 1, 0};
constexpr Command UP{Action::Move, 0, -1};
constexpr Command DOWN{Action::Move, 0, 1};
constexpr Command PAGE_UP{Action::Move, 0, -10};
constexpr Command PAGE_DOWN{Action::Move, 0, 10};

constexpr int SCAN_F1 = 59;
constexpr int ESC = 0x1B;

using CommandTable = std::array<Command, 256>;

// Characters: the keypad digits (NumLock on) move like the keys printed on them.
constexpr CommandTable character_commands() {
    CommandTable t{};
    t['7'] = HOME;
    t['1'] = END;
    t['4'] = LEFT;
    t['6'] = RIGHT;
    t['8'] = UP;
    t['2'] = DOWN;
    t['9'] = PAGE_UP;
    t['3'] = PAGE_DOWN;
    t['E'] = t['e'] = {Action::ToggleMode};
    t[','] = {Action::ChangeCode, -1};
    t['.'] = {Action::ChangeCode, 1};
    t['<'] = {Action::ChangeCode, -16};
    t['>'] = {Action::ChangeCode, 16};
    t['G'] = t['g'] = {Action::Get};
    t[' '] = {Action::Place};
    t['S'] = t['s'] = {Action::Save};
    t['c'] = {Action::Clear};  // only the lower case: a slip of Shift must not wipe a level
    t[ESC] = {Action::Leave};
    return t;
}

// Scan codes of extended keys (those that come as 0 and then the code).
constexpr CommandTable scan_commands() {
    CommandTable t{};
    for (int level = 0; level < LEVELS; ++level) {
        t[static_cast<std::size_t>(SCAN_F1 + level)] = {Action::SwitchLevel, static_cast<std::int8_t>(level)};
    }
    t[71] = HOME;
    t[79] = END;
    t[75] = LEFT;
    t[77] = RIGHT;
    t[72] = UP;
    t[80] = DOWN;
    t[73] = PAGE_UP;
    t[81] = PAGE_DOWN;
    return t;
}

constexpr CommandTable by_character = character_commands();
constexpr CommandTable by_scan_code = scan_commands();

constexpr char LEAVE_QUESTION[] = "  Map altered, but not saved - Save (Y/N)                  ";
constexpr char OVERWRITE_QUESTION[] = "  Files changed on disk since loading - overwrite (Y/N)    ";

// The next key's command; nullopt when no key will ever come.
std::optional<Command> read_command(Screen& screen) {
    const int key = KEY_READ(screen);
    if (key == KEY_END) {
        return std::nullopt;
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
        return Command{};
    }
    return (*table)[static_cast<std::size_t>(code)];
}

std::size_t cursor_cell(const Editor& editor, std::int16_t level) {
    return static_cast<std::size_t>(cell_index(level, editor.store.cursor_x, editor.store.cursor_y));
}

// The current code of the edit mode, the mode's plane and the cursor cell's byte in it; code
// and cell are null in mode Off, where get, place and the code keys do nothing.
struct ModeTarget {
    std::uint8_t* code = nullptr;
    std::uint8_t* cell = nullptr;
    Plane plane = Plane::Map;
    std::size_t index = 0;
};

ModeTarget mode_target(Editor& editor, std::int16_t level) {
    const std::size_t cell = cursor_cell(editor, level);
    switch (editor.state.edit_mode) {
    case 1:
        return {&editor.state.cur_obj_code, &editor.store.obj_plane[cell], Plane::Obj, cell};
    case 2:
        return {&editor.state.cur_map_code, &editor.store.map_plane[cell], Plane::Map, cell};
    default:
        return {};
    }
}

void place_view_cursor(Editor& editor) {
    BIOS_GOTOXY(editor.screen, editor.store.cursor_x, editor.store.cursor_y - editor.view.view_top);
}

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
    return true;
}

void move_cursor(Editor& editor, const Command& command) {
    const auto step = [](std::int16_t value, int delta) {
        return static_cast<std::int16_t>(std::clamp(value + delta, 0, LEVEL_SIDE - 1));
    };
    editor.store.cursor_x = step(editor.store.cursor_x, command.arg);
    editor.store.cursor_y = step(editor.store.cursor_y, command.arg2);
}

void place_code(Editor& editor, std::int16_t level, const ModeTarget& target) {
    BEGIN_STEP(editor.store, StepKind::Place, level);
    WRITE_CELL(editor.store, target.plane, target.index, *target.code);
    END_STEP(editor.store);
    UPDATE_CELL(editor, level, editor.store.cursor_x, editor.store.cursor_y);
    place_view_cursor(editor);
    const std::size_t cell = static_cast<std::size_t>(editor.store.cursor_y * LEVEL_SIDE + editor.store.cursor_x);
    BIOS_PUTCH(editor.screen, editor.view.cell_glyph[cell], editor.view.cell_attr[cell]);
    editor.state.map_altered = 1;
}

void clear_level(Editor& editor, std::int16_t level) {
    const auto first = static_cast<std::size_t>(level * LEVEL_CELLS);
    BEGIN_STEP(editor.store, StepKind::Clear, level);
    for (std::size_t i = first; i < first + LEVEL_CELLS; ++i) {
        WRITE_CELL(editor.store, Plane::Map, i, editor.state.cur_map_code);
        WRITE_CELL(editor.store, Plane::Obj, i, editor.state.cur_obj_code);
    }
    END_STEP(editor.store);
    editor.state.map_altered = 1;
}

// Asks whether to save unsaved changes before leaving. nullopt: the save failed, so the editor
// stays on the level with its changes.
std::optional<std::int16_t> leave(Editor& editor) {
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

// Carries out one command; the level to return when the command ends the editing of the level.
std::optional<std::int16_t> run_command(Editor& editor, std::int16_t level, const Command& command) {
    const ModeTarget target = mode_target(editor, level);
    switch (command.action) {
    case Action::None:
        break;
    case Action::SwitchLevel:
        return command.arg;
    case Action::Move:
        move_cursor(editor, command);
        break;
    case Action::ToggleMode:
        editor.state.edit_mode = static_cast<std::int16_t>((editor.state.edit_mode + 1) % 3);
        SHOW_EDIT_MODE(editor);
        break;
    case Action::ChangeCode:
        if (target.code != nullptr) {
            *target.code = static_cast<std::uint8_t>(*target.code + command.arg);
            SHOW_EDIT_MODE(editor);
        }
        break;
    case Action::Get:
        if (target.code != nullptr) {
            *target.code = *target.cell;
            SHOW_EDIT_MODE(editor);
        }
        break;
    case Action::Place:
        if (target.code != nullptr) {
            place_code(editor, level, target);
        }
        break;
    case Action::Save:
        save_map_set(editor);
        break;
    case Action::Clear:
        clear_level(editor, level);
        return level;
    case Action::Leave:
        return leave(editor);
    }
    return std::nullopt;
}

void enter_level(Editor& editor, std::int16_t level) {
    BUILD_CELLS(editor, level);
    SHOW_EDIT_MODE(editor);
    editor.store.cursor_x = editor.store.start_x[static_cast<std::size_t>(level)];
    editor.store.cursor_y = editor.store.start_y[static_cast<std::size_t>(level)];
    ENTRY_VIEW_TOP(editor);
    DRAW_VIEW(editor);
    SHOW_LEVEL_TITLE(editor, level);
    SHOW_CELL_INFO(editor, level, editor.store.cursor_x, editor.store.cursor_y);
    editor.view.drawn_top = editor.view.view_top;
}

}  // namespace

std::int16_t EDIT_LEVEL(Editor& editor, std::int16_t level) {
    enter_level(editor, level);
    for (;;) {
        if (editor.view.view_top != editor.view.drawn_top) {
            MOVE_VIEW(editor);
        }
        place_view_cursor(editor);
        const std::optional<Command> command = read_command(editor.screen);
        if (!command) {
            return -1;  // no key will come: leave at once, without asking and without saving
        }
        if (const std::optional<std::int16_t> next = run_command(editor, level, *command)) {
            return *next;
        }
        FOLLOW_CURSOR(editor);
        SHOW_CELL_INFO(editor, level, editor.store.cursor_x, editor.store.cursor_y);
        place_view_cursor(editor);
    }
}

}  // namespace vellori
