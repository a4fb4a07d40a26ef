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
constexpr std::array<const char*, 12> kStepNames = {
    "place", "clear", "draw", "fill", "outline", "paste", "replace", "title", "undo", "redo", "restore", "cut",
};

}  // namespace

CommandResult undo_command(Editor& editor, std::int16_t level, const EditCommand& command) {
    const bool redo = command.arg != 0;
    UndoHistory::Replayed r;
    if (editor.history != nullptr) r = redo ? editor.history->redo(level) : editor.history->undo(level);
    if (!r.done) {
        show_message(editor, redo ? "Nothing to redo" : "Nothing to undo");
        return CommandResult::stay();
    }
    if (r.cells > 0) {
        redraw_cells(editor, level, {r.x0, r.y0, r.x1, r.y1});
        editor.view.cursor_x = r.first_x;
        editor.view.cursor_y = r.first_y;
    }
    if (r.title) show_level_title(editor, level);
    editor.state.map_altered = !editor.history->at_saved();
    char text[kMessageColumns + 1];
    const char* name = kStepNames[static_cast<std::size_t>(r.kind)];
    if (r.cells > 0) {
        std::snprintf(text, sizeof text, "%s: %s, %d cell%s", redo ? "Redo" : "Undo", name, r.cells,
                      r.cells == 1 ? "" : "s");
    } else {
        std::snprintf(text, sizeof text, "%s: %s", redo ? "Redo" : "Undo", name);
    }
    show_message(editor, text);
    return CommandResult::stay();
}

}  // namespace vellori
