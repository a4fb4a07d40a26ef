// The editing loop: entering a level, reading keys and carrying out their commands.
#include <cstdio>
#include <optional>

#include "editor/commands.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/keymap.h"
#include "editor/level_commands.h"
#include "editor/tools/block.h"
#include "editor/tools/draw.h"
#include "editor/tools/mouse.h"
#include "editor/view/mapview.h"
#include "editor/view/message.h"
#include "editor/view/panel.h"

namespace vellori {

namespace {

// The next key's command from the keymap; nullopt when no key will ever come.
std::optional<EditCommand> read_command(Screen& screen) {
    const Key key = read_key(screen);
    if (key.is_end()) return std::nullopt;
    return command_for(key);
}

// Carries out one command, ending drawing and block marking first unless it keeps them.
CommandResult run_command(Editor& editor, std::int16_t level, const EditCommand& command) {
    // A drag's step stays open only while mouse reports come; its release was lost otherwise.
    if (command.run != &mouse_command) end_mouse_stroke(editor);
    if (command.run == nullptr) return CommandResult::stay();
    if (!keeps_draw(command.keeps)) {
        end_draw(editor);
    } else if (command.run != &move_command && editor.history != nullptr) {
        // Drawing stays on over a look at the help or the information and over a change of the
        // code, but the stroke, one undo step, ends at any command other than a move.
        editor.history->close_stroke();
    }
    if (!keeps_block(command.keeps)) end_block(editor);
    // The brush stays on across a change of its code: the cell under it keeps the old one.
    const std::uint8_t* code = mode_target(editor).code;
    const std::optional<std::uint8_t> code_before = code != nullptr ? std::optional(*code) : std::nullopt;
    const CommandResult result = command.run(editor, level, command);
    if (code_before && *code != *code_before) keep_cursor_cell(editor);
    return result;
}

void show_drop_notice(Editor& editor) {
    if (editor.history != nullptr && editor.history->take_drop_notice()) {
        show_message(editor, "Oldest undo dropped");
    }
}

void show_watch_notice(Editor& editor) {
    if (const char* notice = editor.files->take_notice()) show_message(editor, notice);
}

// What stays on says so while no command has said anything else: drawing or a block first, as
// they change what keys do.
void show_lasting_messages(Editor& editor) {
    show_drop_notice(editor);
    show_watch_notice(editor);
    if (editor.state.message.shown) return;
    if (editor.state.tools.drawing) {
        show_message(editor, "Draw");
    } else if (editor.state.tools.marking) {
        const CellRect block = marked_block(editor);
        show_message(editor, MessageText().add("Block ").add(block.width()).add("x").add(block.height()).c_str());
    } else if (editor.state.objects_hidden) {
        show_message(editor, kObjectsHidden);
    }
}

// Only when what it says changes: the title is a write to the terminal of its own.
void show_window_title(Editor& editor) {
    EditorState& state = editor.state;
    if (editor.set_name == nullptr || (state.title_shown && state.title_modified == state.map_altered)) return;
    constexpr int kNameBytes = 200;  // a longer path is cut: the title has room for little of it
    char title[sizeof kWindowTitle + kNameBytes + sizeof kModifiedTitle];
    std::snprintf(title, sizeof title, "%s%.*s%s", kWindowTitle, kNameBytes, editor.set_name,
                  state.map_altered ? kModifiedTitle : "");
    set_window_title(editor.screen, title);
    state.title_shown = true;
    state.title_modified = state.map_altered;
}

void enter_level(Editor& editor, std::int16_t level) {
    clear_message(editor);
    editor.state.tools = ToolState{};
    if (editor.history != nullptr) editor.history->close_stroke();
    build_cells(editor, level);
    show_edit_mode(editor);
    const Arrival arrival = editor.state.arrival;
    editor.state.arrival = Arrival{};
    if (!arrival.keep_view) {
        editor.view.cursor_x = editor.store.start_x[static_cast<std::size_t>(level)];
        editor.view.cursor_y = editor.store.start_y[static_cast<std::size_t>(level)];
        entry_view_top(editor);
    }
    draw_view(editor);
    show_level_title(editor, level);
    show_cell_info(editor, level, editor.view.cursor_x, editor.view.cursor_y);
    editor.view.drawn_top = editor.view.view_top;
    if (arrival.message[0] != '\0') {
        show_message(editor, arrival.message.data());
    } else if (editor.state.objects_hidden) {
        show_message(editor, kObjectsHidden);
    }
    show_drop_notice(editor);  // a clear, which enters the level again, may have made room
}

}  // namespace

std::int16_t edit_level(Editor& editor, std::int16_t level) {
    enter_level(editor, level);
    for (;;) {
        show_window_title(editor);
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
