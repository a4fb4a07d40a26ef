// Block marking and its highlight, the block's outline, and painting a rectangle.
#include "editor/tools/block.h"

#include <algorithm>
#include <cstdio>

#include "editor/view/mapview.h"
#include "editor/view/message.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

// A marked cell shows its glyph with foreground and background swapped; where they are alike,
// in their opposites, so that every cell of the block stands out.
std::uint8_t highlight(std::uint8_t attr) {
    // Exchanges the two halves of the byte: 0x1E becomes 0xE1.
    const auto swapped = static_cast<std::uint8_t>((attr << 4) | (attr >> 4));
    // Equal halves come out of the swap unchanged, so the XOR picks a different value: 0x11
    // becomes 0x66.
    return swapped != attr ? swapped : static_cast<std::uint8_t>(attr ^ 0x77);
}

// Draws the shown part of rect from the composed cells, highlighted or as they are.
void draw_rect(Editor& editor, const CellRect& rect, bool highlighted) {
    // Rows are clipped to top through top + kViewBottom, and level row top lands on screen row 0.
    // A rectangle wholly outside leaves y0 greater than y1, and nothing is drawn.
    const int top = editor.view.drawn_top;
    const int y0 = std::max<int>(rect.y0, top);
    const int y1 = std::min<int>(rect.y1, top + kViewBottom);
    for (int y = y0; y <= y1; ++y) {
        for (int x = rect.x0; x <= rect.x1; ++x) {
            const auto cell = static_cast<std::size_t>(y * kLevelSide + x);
            const std::uint8_t attr = editor.view.cell_attr[cell];
            set_cursor(editor.screen, x, y - top);
            put_glyph(editor.screen, editor.view.cell_glyph[cell], highlighted ? highlight(attr) : attr);
        }
    }
}

CellRect shown_rect(const ToolState& tools) { return {tools.shown_x0, tools.shown_y0, tools.shown_x1, tools.shown_y1}; }

// Works on the rectangle show_block last recorded, not on the marked one, because the cursor may
// have moved since the highlight was drawn.
void hide_block(Editor& editor) {
    ToolState& tools = editor.state.tools;
    if (!tools.block_shown) return;
    tools.block_shown = false;
    draw_rect(editor, shown_rect(tools), false);
}

// A block one or two cells wide or high is all edge; in a 3x3 block only the centre is not.
bool on_edge(const CellRect& rect, int x, int y) {
    return x == rect.x0 || x == rect.x1 || y == rect.y0 || y == rect.y1;
}

}  // namespace

// The corner opposite the mark follows the cursor until hold_block fixes it.
CellRect marked_block(const Editor& editor) {
    const ToolState& tools = editor.state.tools;
    if (tools.corner_held) return rect_between(tools.mark_x, tools.mark_y, tools.corner_x, tools.corner_y);
    return rect_between(tools.mark_x, tools.mark_y, editor.view.cursor_x, editor.view.cursor_y);
}

void hold_block(Editor& editor) {
    ToolState& tools = editor.state.tools;
    // A second hold keeps the first corner; taking the cursor again would resize the block after a
    // find has moved it.
    if (!tools.marking || tools.corner_held) return;
    tools.corner_held = true;
    tools.corner_x = editor.view.cursor_x;
    tools.corner_y = editor.view.cursor_y;
}

CommandResult block_command(Editor& editor, std::int16_t, const EditCommand&) {
    ToolState& tools = editor.state.tools;
    if (tools.marking) {
        end_block(editor);
        return CommandResult::stay();
    }
    tools.marking = true;
    // end_block leaves corner_held as it was, so a new marking clears it; otherwise the block
    // would stretch to the old corner.
    tools.corner_held = false;
    tools.mark_x = editor.view.cursor_x;
    tools.mark_y = editor.view.cursor_y;
    return CommandResult::stay();
}

void show_block(Editor& editor) {
    ToolState& tools = editor.state.tools;
    if (!tools.marking) return;
    // The old highlight goes before the new one is drawn; in the other order, cells that lie in
    // both rectangles would lose it.
    hide_block(editor);
    const CellRect block = marked_block(editor);
    draw_rect(editor, block, true);
    tools.block_shown = true;
    tools.shown_x0 = block.x0;
    tools.shown_y0 = block.y0;
    tools.shown_x1 = block.x1;
    tools.shown_y1 = block.y1;
}

void end_block(Editor& editor) {
    if (!editor.state.tools.marking) return;
    editor.state.tools.marking = false;
    hide_block(editor);
}

// The mode must have a code, which the callers make sure of with need_edit_mode; a null keep takes
// every cell of rect.
void paint_rect(Editor& editor, std::int16_t level, const CellRect& rect, StepKind kind, CellFilter keep,
                const char* verb) {
    const ModeTarget target = mode_target(editor);
    int changed = 0;
    EditStep step(editor.store, kind, level);
    for (int y = rect.y0; y <= rect.y1; ++y) {
        for (int x = rect.x0; x <= rect.x1; ++x) {
            if (keep != nullptr && !keep(rect, x, y)) continue;
            changed += put_cell(editor, target.plane, static_cast<std::size_t>(cell_index(level, x, y)), *target.code);
        }
    }
    step.close();
    edited(editor, level, rect, verb, changed);
}

CommandResult outline_command(Editor& editor, std::int16_t level, const EditCommand&) {
    if (!editor.state.tools.marking) {
        show_message(editor, "Mark a block with b first");
        return CommandResult::stay();
    }
    // Tested before the marking ends, so a refusal leaves the block marked.
    if (need_edit_mode(editor).code == nullptr) return CommandResult::stay();
    const CellRect block = marked_block(editor);
    end_block(editor);
    // on_edge passes 10 of the 12 cells of a 4x3 block.
    paint_rect(editor, level, block, StepKind::Outline, &on_edge, "Outline");
    return CommandResult::stay();
}

}  // namespace vellori
