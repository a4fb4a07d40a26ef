// The editor's commands as data, and the helpers that commands in several files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editor/editor.h"
#include "mapset/store_observer.h"

namespace vellori {

struct EditCommand;

// What a command leaves the editing of the level at: staying on it, going to a level (0..9, the
// same one to enter it again), or leaving the editor.
class CommandResult {
public:
    static constexpr CommandResult stay() { return {Then::Stay, 0}; }
    static constexpr CommandResult go_to(std::int16_t level) { return {Then::GoTo, level}; }
    static constexpr CommandResult leave() { return {Then::Leave, kLeaveEditor}; }

    constexpr bool stays() const { return then_ == Then::Stay; }
    // What edit_level returns for a result that does not stay: the level, or kLeaveEditor.
    constexpr std::int16_t next_level() const { return level_; }

    constexpr bool operator==(const CommandResult&) const = default;

private:
    enum class Then : std::uint8_t { Stay, GoTo, Leave };
    constexpr CommandResult(Then then, std::int16_t level) : then_(then), level_(level) {}

    Then then_;
    std::int16_t level_;
};

// Carries out a command on the level being edited.
using CommandFn = CommandResult (*)(Editor& editor, std::int16_t level, const EditCommand& command);

// What a command leaves on. Before a command runs, drawing ends unless it keeps Draw and block
// marking ends unless it keeps Block; keys without a command keep both.
enum class Keeps : std::uint8_t { Nothing, Draw, Block, Both };
constexpr bool keeps_draw(Keeps keeps) { return keeps == Keeps::Draw || keeps == Keeps::Both; }
constexpr bool keeps_block(Keeps keeps) { return keeps == Keeps::Block || keeps == Keeps::Both; }

// What a key does: its command (null for none) with two small arguments of the command's own.
struct EditCommand {
    CommandFn run = nullptr;
    std::int8_t arg = 0;
    std::int8_t arg2 = 0;
    Keeps keeps = Keeps::Nothing;
};

// A rectangle of level cells, both corners included.
struct CellRect {
    std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// The rectangle with corners a and b in any order.
CellRect rect_between(std::int16_t ax, std::int16_t ay, std::int16_t bx, std::int16_t by);

// The edit mode's plane and current code; code is null in mode Off.
struct ModeTarget {
    std::uint8_t* code = nullptr;
    Plane plane = Plane::Map;
};
ModeTarget mode_target(Editor& editor);
// The mode's target, or null code after saying in the message place that a mode is needed.
ModeTarget need_edit_mode(Editor& editor);

std::size_t cursor_cell(const Editor& editor, std::int16_t level);
// Places the terminal's cursor on the cursor cell in the view.
void place_view_cursor(Editor& editor);

// Writes code into a cell (through the store's step, which must be open); true when the cell
// held another code.
bool put_cell(Editor& editor, Plane plane, std::size_t index, std::uint8_t code);
// Composes the rectangle's cells again from the store and draws those the view shows.
void redraw_cells(Editor& editor, std::int16_t level, const CellRect& rect);
// The level's whole rectangle.
constexpr CellRect kWholeLevel{0, 0, kLevelSide - 1, kLevelSide - 1};

// "Fill: 37 cells": a verb and a count in the message place.
void count_message(Editor& editor, const char* verb, int count);
// After a command changed cells within rect: redraws them, marks the map set altered when any
// changed, and says how many.
void edited(Editor& editor, std::int16_t level, const CellRect& rect, const char* verb, int changed);

}  // namespace vellori
