// Copying a block into the clipboard and pasting it back.
#include "editor/tools/clipboard.h"

#include <algorithm>
#include <cstdio>

#include "editor/tools/block.h"
#include "editor/view/message.h"
#include "mapset/store_edit.h"

namespace vellori {

CommandResult copy_command(Editor& editor, std::int16_t level, const EditCommand&) {
    if (!editor.state.tools.marking) {
        show_message(editor, "Mark a block with b first");
        return CommandResult::stay();
    }
    const CellRect block = marked_block(editor);
    end_block(editor);
    if (editor.clipboard == nullptr) return CommandResult::stay();
    Clipboard& clip = *editor.clipboard;
    clip.width = static_cast<std::int16_t>(block.width());
    clip.height = static_cast<std::int16_t>(block.height());
    for (int y = 0; y < clip.height; ++y) {
        for (int x = 0; x < clip.width; ++x) {
            const auto from = static_cast<std::size_t>(cell_index(level, block.x0 + x, block.y0 + y));
            const auto to = static_cast<std::size_t>(y * clip.width + x);
            clip.map[to] = editor.store.map_plane[from];
            clip.obj[to] = editor.store.obj_plane[from];
        }
    }
    char text[kMessageColumns + 1];
    std::snprintf(text, sizeof text, "Copied %dx%d", clip.width, clip.height);
    show_message(editor, text);
    return CommandResult::stay();
}

CommandResult paste_command(Editor& editor, std::int16_t level, const EditCommand& command) {
    const ModeTarget target = need_edit_mode(editor);
    if (target.code == nullptr) return CommandResult::stay();
    if (editor.clipboard == nullptr || editor.clipboard->width == 0) {
        show_message(editor, "Nothing to paste");
        return CommandResult::stay();
    }
    const Clipboard& clip = *editor.clipboard;
    const bool both = command.arg != 0;
    const CellRect rect{editor.view.cursor_x, editor.view.cursor_y,
                        static_cast<std::int16_t>(std::min(editor.view.cursor_x + clip.width, kLevelSide) - 1),
                        static_cast<std::int16_t>(std::min(editor.view.cursor_y + clip.height, kLevelSide) - 1)};
    int changed = 0;
    EditStep step(editor.store, StepKind::Paste, level);
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            const auto to = static_cast<std::size_t>(cell_index(level, rect.x0 + x, rect.y0 + y));
            const auto from = static_cast<std::size_t>(y * clip.width + x);
            if (both || target.plane == Plane::Map) changed += put_cell(editor, Plane::Map, to, clip.map[from]);
            if (both || target.plane == Plane::Obj) changed += put_cell(editor, Plane::Obj, to, clip.obj[from]);
        }
    }
    step.close();
    edited(editor, level, rect, "Paste", changed);
    return CommandResult::stay();
}

}  // namespace vellori
