// The editor: the map view, the side panel and status line, and the editing loop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "codes/codes.h"
#include "editor/overlays/overlay.h"
#include "mapset/levelstore.h"
#include "mapset/session.h"
#include "mapset/store_edit.h"
#include "screen/page/text_screen.h"

namespace vellori {

// The message place's state (see message.h): whether a message shows, the first column it
// covers, and the cells of the status row under it (by column).
struct MessageState {
    bool shown = false;
    std::int16_t first_col = 80;
    std::array<std::uint8_t, 2 * 80> under{};
};

// The code picker's list (see picker.h): the codes it offers in order (the defined ones, the
// current one and any typed), and the one chosen.
struct PickerState {
    std::array<std::uint8_t, kCodes> codes{};
    std::int16_t count = 0;
    std::int16_t chosen = 0;                  // an index into codes
    std::optional<std::uint8_t> typed_digit;  // the first of two hex digits typed
};

// The left button of the mouse (see mouse.h): held since a press in the view, and the step of
// placed codes its drag opened, which its release ends.
struct MouseState {
    bool held = false;
    EditStep stroke;
    std::int16_t last_x = 0;  // where the pointer was last: a screen column (past 63 beside the view), a level row
    std::int16_t last_y = 0;
};

// Drawing and block marking: on only within one visit of a level (entering a level ends both).
struct ToolState {
    bool drawing = false;
    // While drawing, the cell the cursor was on when the current code changed: the cells after
    // it take the new code, it keeps the one it was painted with.
    bool cell_kept = false;
    std::int16_t kept_x = 0;
    std::int16_t kept_y = 0;
    bool marking = false;
    std::int16_t mark_x = 0;  // where the block's marking began
    std::int16_t mark_y = 0;
    // The block's other corner is the cursor until a find inside the block holds it here, so that
    // the cursor goes through the block without changing it.
    bool corner_held = false;
    std::int16_t corner_x = 0;
    std::int16_t corner_y = 0;
    bool block_shown = false;  // the block highlighted on the page, in level cells
    std::int16_t shown_x0 = 0, shown_y0 = 0, shown_x1 = 0, shown_y1 = 0;
};

// What the next level entered starts with, set by a command that goes there (the level
// overlay's copy and swap): the cursor and the view kept where they are, and a message.
struct Arrival {
    bool keep_view = false;
    std::array<char, 80 - 54 + 1> message{};  // the message place's 26 columns; empty: none
};

// Which plane and current code the code keys, get and place work on: neither, the object
// plane's, or the map plane's. E steps through them in this order and round again.
enum class EditMode : std::uint8_t { Off, Obj, Map };
constexpr EditMode next_mode(EditMode mode) {
    switch (mode) {
    case EditMode::Off:
        return EditMode::Obj;
    case EditMode::Obj:
        return EditMode::Map;
    case EditMode::Map:
        break;
    }
    return EditMode::Off;
}

// Kept across levels for the whole run.
struct EditorState {
    EditMode edit_mode = EditMode::Off;
    std::uint8_t cur_obj_code = 0x00;
    std::uint8_t cur_map_code = 0x6C;
    bool map_altered = false;     // a level differs from the files: set by every change, cleared by a save
    bool objects_hidden = false;  // the map view shows the map plane alone ('h')
    MessageState message;
    ToolState tools;
    PickerState picker;
    MouseState mouse;
    Arrival arrival;
    PageSnapshot under_overlay;       // the page under the open overlay or prompt
    bool save_failure_shown = false;  // the status line says the last save failed
    bool title_shown = false;         // the window's title was given, and whether it said modified
    bool title_modified = false;
};

// Every level's cells as last composed, with the planes' cells they were composed from and the
// codes' looks they were composed with: a cell's look depends on these alone, so entering a level
// composes again only the rows whose cells differ from those, or all of them when the looks or
// the hiding of objects differ.
struct ComposedLevels {
    using LevelCells = std::array<std::array<std::uint8_t, kLevelCells>, kLevels>;
    LevelCells obj{};  // the planes as composed
    LevelCells map{};
    LevelCells glyph{};  // what they composed to
    LevelCells attr{};
    // The looks composed with: the map codes' glyphs then the object codes', and so for the
    // attributes.
    std::array<std::uint8_t, 2 * kCodes> looks_glyph{};
    std::array<std::uint8_t, 2 * kCodes> looks_attr{};
    bool objects_hidden = false;
    std::uint16_t levels = 0;  // one bit a level: those composed with these looks
};

// The composed cells of the level being edited, the cursor cell on it, and which rows of it are
// on screen.
struct ViewState {
    std::array<std::uint8_t, kLevelCells> cell_glyph{};
    std::array<std::uint8_t, kLevelCells> cell_attr{};
    std::int16_t cursor_x = 0;  // 0..63; set to the level's start at each entry
    std::int16_t cursor_y = 0;
    std::int16_t view_top = 0;
    std::int16_t drawn_top = 0;
    ComposedLevels composed;  // what build_cells composed before, for it to take up again
};

class UndoHistory;
struct Clipboard;
struct FillStack;

// Everything the editor works on, owned by the driver. The buffers at the end may be null: no
// undo without a history, no copy and paste without a clipboard, no flood fill without a stack;
// and so may the set's name, without which the window's title is left alone.
struct Editor {
    LevelStore& store;
    const CodeTables& codes;
    Screen& screen;
    EditorState& state;
    ViewState& view;
    SetFiles* files;  // how the editor saves: the program's map-set session
    UndoHistory* history = nullptr;
    Clipboard* clipboard = nullptr;
    FillStack* fill_stack = nullptr;
    const char* set_name = nullptr;  // the set's directory, as the window's title names it
};

// Draws the editor's fixed screen once, after loading.
void draw_screen(Screen& screen);

// What edit_level returns when the user leaves the editor.
constexpr std::int16_t kLeaveEditor = -1;

// The window's title while editing: "Vellori - " and the set's name, and " (modified)" while there
// are unsaved changes.
inline constexpr char kWindowTitle[] = "Vellori - ";
inline constexpr char kModifiedTitle[] = " (modified)";

// Edits one level until the user switches level (returns 0..9), clears it (returns level) or
// leaves (returns kLeaveEditor), naming the window after every key that changes whether there
// are unsaved changes. When read_key says no key will ever come (the terminal went away, a stop
// signal arrived), it returns kLeaveEditor at once, asking nothing and saving nothing. A save that fails
// keeps map_altered set and says so on the status line; a yes at the leave question whose
// save fails stays on the level.
std::int16_t edit_level(Editor& editor, std::int16_t level);

}  // namespace vellori
