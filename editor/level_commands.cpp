// The commands on the level and its cursor: switching levels, moving, the edit mode and the
// current code, get, place, clear, save and leave.
#include "editor/level_commands.h"

#include <algorithm>
#include <cstddef>

#include "editor/history.h"
#include "editor/tools/block.h"
#include "editor/tools/draw.h"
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
    SetFiles::Saved saved = editor.files->save(false);
    if (saved == SetFiles::Saved::FilesChanged) {
        if (!overwrite_confirmed(editor)) return false;
        saved = editor.files->save(true);
    }
    if (saved != SetFiles::Saved::Yes) {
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
    if (const char* said = editor.files->save_message(); said[0] != '\0') {
        show_save_status(editor, said);
        editor.state.save_failure_shown = true;
    }
    return true;
}

}  // namespace

CommandResult switch_level_command(Editor&, std::int16_t, const EditCommand& command) {
    return CommandResult::go_to(command.arg);
}

CommandResult move_command(Editor& editor, std::int16_t level, const EditCommand& command) {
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

CommandResult mode_command(Editor& editor, std::int16_t, const EditCommand&) {
    editor.state.edit_mode = next_mode(editor.state.edit_mode);
    show_edit_mode(editor);
    return CommandResult::stay();
}

CommandResult change_code_command(Editor& editor, std::int16_t, const EditCommand& command) {
    const ModeTarget target = mode_target(editor);
    if (target.code != nullptr) {
        *target.code = static_cast<std::uint8_t>(*target.code + command.arg);
        show_edit_mode(editor);
    }
    return CommandResult::stay();
}

CommandResult get_code_command(Editor& editor, std::int16_t level, const EditCommand&) {
    const ModeTarget target = mode_target(editor);
    if (target.code != nullptr) {
        *target.code = plane_cells(editor.store, target.plane)[cursor_cell(editor, level)];
        show_edit_mode(editor);
    }
    return CommandResult::stay();
}

CommandResult place_command(Editor& editor, std::int16_t level, const EditCommand&) {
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

// A good save says so until the next key, as nothing else on the screen changes. A warning the
// save gave (a backup that failed) stays on the status line beside it: the set was written all
// the same, and "Saved" means that after every save that wrote it.
CommandResult save_command(Editor& editor, std::int16_t, const EditCommand&) {
    if (save_map_set(editor)) show_message(editor, "Saved");
    return CommandResult::stay();
}

CommandResult clear_command(Editor& editor, std::int16_t level, const EditCommand&) {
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

CommandResult leave_command(Editor& editor, std::int16_t, const EditCommand&) {
    if (editor.state.tools.marking || editor.state.tools.drawing) {
        end_block(editor);
        end_draw(editor);
        return CommandResult::stay();
    }
    // Leaving is never urgent: over a slow link the rest of an arrow key can come well after its
    // Esc, and then the Esc was that key's, which the next read gives.
    if (!confirm_escape(editor.screen)) return CommandResult::stay();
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
        // The one place where a key without a character answers by its scan code: a scan code
        // equal to one of the four letters answers as that letter (Shift-F6, scan code 89, is a
        // 'Y'; F1, 59, is ignored).
        // Kept on purpose, here only: which keys answer the leave question is part of what the
        // editor promises, and its tests hold it to that.
        const std::uint8_t answer = key.is_character() || key.is_special() ? key.code() : 0;
        if (answer == 'N' || answer == 'n') {
            editor.files->changes_discarded();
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

}  // namespace vellori
