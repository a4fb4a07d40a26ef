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
constexpr std::array<const char*, 11> kStepNames = {
    "place", "clear", "draw", "fill", "outline", "paste", "replace", "title", "undo", "redo", "restore",
};

}  // namespace

std::optional<std::int16_t> undo_command(Editor& editor, std::int16_t level, const EditCommand& command) {
    const bool redo = command.arg != 0;
    UndoHistory::Replayed r;
    if (editor.history != nullptr) r = redo ? editor.history->redo(level) : editor.history->undo(level);
    if (!r.done) {
        show_message(editor, redo ? "Nothing to redo" : "Nothing to undo");
        return std::nullopt;
    }
    if (r.cells > 0) {
        redraw_cells(editor, level, {r.x0, r.y0, r.x1, r.y1});
        editor.store.cursor_x = r.first_x;
        editor.store.cursor_y = r.first_y;
    }
    if (r.title) show_level_title(editor, level);
    editor.state.map_altered = editor.history->at_saved() ? 0 : 1;
    if (editor.state.map_altered == 0 && editor.files != nullptr) editor.files->back_at_saved();
    char text[kMessageColumns + 1];
    const char* name = kStepNames[static_cast<std::size_t>(r.kind)];
    if (r.cells > 0) {
        std::snprintf(text, sizeof text, "%s: %s, %d cell%s", redo ? "Redo" : "Undo", name, r.cells,
                      r.cells == 1 ? "" : "s");
    } else {
        std::snprintf(text, sizeof text, "%s: %s", redo ? "Redo" : "Undo", name);
    }
    show_message(editor, text);
    return std::nullopt;
}

}  // namespace vellori
