// Copying or cutting a block into the clipboard, turning and flipping it, and pasting it back.
#include "editor/tools/clipboard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "editor/tools/block.h"
#include "editor/view/message.h"
#include "mapset/store_edit.h"
#include "mapset/text/survey.h"

namespace vellori {

namespace {

// The marked block, the marking ended; false (and a word why) when none is marked.
bool take_block(Editor& editor, CellRect& block) {
    if (!editor.state.tools.marking) {
        show_message(editor, "Mark a block with b first");
        return false;
    }
    block = marked_block(editor);
    end_block(editor);
    return true;
}

void copy_block(Editor& editor, std::int16_t level, const CellRect& block) {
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
}

int start_markers(const LevelStore& store, std::int16_t level) {
    const std::uint8_t* cells = store.obj_plane.data() + static_cast<std::size_t>(level) * kLevelCells;
    return static_cast<int>(std::count_if(cells, cells + kLevelCells, is_start_marker));
}

// A turn or a flip of the copy, as where its cell (x, y) goes: each coordinate counted from the
// far edge when mirrored, and the two swapped for a turn (a turn is a mirror and a swap).
struct Motion {
    bool mirror_x;
    bool mirror_y;
    bool swap;
    const char* name;
};
// In the order of transform_command's arg.
constexpr std::array<Motion, 4> kMotions = {{
    {false, true, true, "Turned right"},         // clockwise: column x becomes row x
    {true, false, true, "Turned left"},          // anticlockwise: row y becomes column y
    {true, false, false, "Flipped left-right"},  // across the vertical axis
    {false, true, false, "Flipped top-bottom"},  // across the horizontal axis
}};

void size_message(Editor& editor, const char* what, int width, int height) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %dx%d", what, width, height);
    show_message(editor, text);
}

}  // namespace

CommandResult copy_command(Editor& editor, std::int16_t level, const EditCommand&) {
    CellRect block;
    if (!take_block(editor, block) || editor.clipboard == nullptr) return CommandResult::stay();
    copy_block(editor, level, block);
    size_message(editor, "Copied", block.width(), block.height());
    return CommandResult::stay();
}

CommandResult cut_command(Editor& editor, std::int16_t level, const EditCommand&) {
    CellRect block;
    // Without a clipboard to keep them the cells are not cleared.
    if (!take_block(editor, block) || editor.clipboard == nullptr) return CommandResult::stay();
    copy_block(editor, level, block);
    int changed = 0;
    EditStep step(editor.store, StepKind::Cut, level);
    for (int y = block.y0; y <= block.y1; ++y) {
        for (int x = block.x0; x <= block.x1; ++x) {
            const auto cell = static_cast<std::size_t>(cell_index(level, x, y));
            changed += put_cell(editor, Plane::Map, cell, editor.state.cur_map_code);
            changed += put_cell(editor, Plane::Obj, cell, editor.state.cur_obj_code);
        }
    }
    step.close();
    if (changed > 0) {
        redraw_cells(editor, level, block);
        editor.state.map_altered = true;
    }
    size_message(editor, "Cut", block.width(), block.height());
    return CommandResult::stay();
}

CommandResult transform_command(Editor& editor, std::int16_t, const EditCommand& command) {
    if (editor.clipboard == nullptr || editor.clipboard->width == 0) {
        show_message(editor, "Copy a block with y first");
        return CommandResult::stay();
    }
    Clipboard& clip = *editor.clipboard;
    const Motion& motion = kMotions[static_cast<std::uint8_t>(command.arg)];  // the keymap gives 0 to 3
    const int w = clip.width;
    const int h = clip.height;
    const int new_w = motion.swap ? h : w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int mx = motion.mirror_x ? w - 1 - x : x;
            const int my = motion.mirror_y ? h - 1 - y : y;
            const auto from = static_cast<std::size_t>(y * w + x);
            const auto to = static_cast<std::size_t>(motion.swap ? mx * new_w + my : my * new_w + mx);
            clip.spare_map[to] = clip.map[from];
            clip.spare_obj[to] = clip.obj[from];
        }
    }
    std::swap(clip.map, clip.spare_map);
    std::swap(clip.obj, clip.spare_obj);
    clip.width = static_cast<std::int16_t>(new_w);
    clip.height = static_cast<std::int16_t>(motion.swap ? w : h);
    size_message(editor, motion.name, clip.width, clip.height);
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
    const bool map = both || target.plane == Plane::Map;
    const bool obj = both || target.plane == Plane::Obj;
    const CellRect rect{editor.view.cursor_x, editor.view.cursor_y,
                        static_cast<std::int16_t>(std::min(editor.view.cursor_x + clip.width, kLevelSide) - 1),
                        static_cast<std::int16_t>(std::min(editor.view.cursor_y + clip.height, kLevelSide) - 1)};
    int changed = 0;
    EditStep step(editor.store, StepKind::Paste, level);
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            const auto to = static_cast<std::size_t>(cell_index(level, rect.x0 + x, rect.y0 + y));
            const auto from = static_cast<std::size_t>(y * clip.width + x);
            if (map) changed += put_cell(editor, Plane::Map, to, clip.map[from]);
            // Pasting both planes puts the copy's objects over the level; its empty cells let
            // the level's own objects stay. The object plane alone is pasted as it was copied.
            if (obj && (!both || clip.obj[from] != 0)) changed += put_cell(editor, Plane::Obj, to, clip.obj[from]);
        }
    }
    step.close();
    edited(editor, level, rect, "Paste", changed);
    if (const int markers = obj ? start_markers(editor.store, level) : 0; markers > 1) {
        char text[kLongMessageColumns + 1];
        std::snprintf(text, sizeof text, "Paste: %d cell%s; %d start markers: the last in row order counts", changed,
                      changed == 1 ? "" : "s", markers);
        show_message(editor, text);
    }
    return CommandResult::stay();
}

}  // namespace vellori
