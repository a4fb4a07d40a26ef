// Undo and redo on the level being edited, through the run's history.
#include "editor/undo.h"

#include <array>
#include <cstdio>

#include "editor/history.h"
#include "editor/view/message.h"
#include "editor/view/panel.h"

namespace vellori {

namespace {

// The step kinds' names in messages, in StepKind's order.
constexpr std::array<const char*, 14> kStepNames = {
    "place", "clear", "draw", "fill",    "outline", "paste", "replace",
    "title", "undo",  "redo", "restore", "copy",    "swap",  "cut",
};
static_assert(kStepNames.size() == static_cast<std::size_t>(StepKind::Cut) + 1, "a name for every kind");

}  // namespace

CommandResult undo_command(Editor& editor, std::int16_t level, const EditCommand& command) {
    const bool redo = command.arg != 0;
    UndoHistory::Replayed r;
    if (editor.history != nullptr) r = redo ? editor.history->redo(level) : editor.history->undo(level);
    if (!r.done && r.waits_for) {
        // A step of two levels, and the other one has steps to take back or replay before it.
        char text[kMessageColumns + 1];
        std::snprintf(text, sizeof text, "%s on level %d first", redo ? "Redo" : "Undo", *r.waits_for + 1);
        show_message(editor, text);
        return CommandResult::stay();
    }
    if (!r.done) {
        show_message(editor, redo ? "Nothing to redo" : "Nothing to undo");
        return CommandResult::stay();
    }
    if (r.level_cells > 0) {
        redraw_cells(editor, level, {r.x0, r.y0, r.x1, r.y1});
        editor.view.cursor_x = r.first_x;
        editor.view.cursor_y = r.first_y;
    }
    if (r.title) show_level_title(editor, level);
    editor.state.map_altered = !editor.history->at_saved();
    if (!editor.state.map_altered && editor.files != nullptr) editor.files->back_at_saved();
    const char* name = kStepNames[static_cast<std::size_t>(r.kind)];
    MessageText text;
    text.add(redo ? "Redo: " : "Undo: ").add(name);
    if (r.cells > 0) text.add(", ").add(r.cells).add(r.cells == 1 ? " cell" : " cells");
    show_message(editor, text.c_str());
    return CommandResult::stay();
}

}  // namespace vellori
