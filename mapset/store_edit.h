// Changes to the level store made while editing: every cell and title the editor writes goes
// through here, so whatever keeps account of changes (the undo history, the recovery journal)
// sees each one, with its value before and after, before the screen shows it. Loading and
// saving do not go through here: they are not edits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mapset/levelstore.h"

namespace vellori {

// A step of editing on store: opened, its writes, closed. Steps do not nest: a begin while a
// step is open is taken as part of the open step. A write outside a step is a step of its own
// (of kind Place).
void begin_step(LevelStore& store, StepKind kind, std::int16_t level);
void write_cell(LevelStore& store, Plane plane, std::size_t index, std::uint8_t code);
void write_title(LevelStore& store, std::int16_t level, const Title& title);
void end_step(LevelStore& store);

// The plane's array of all ten levels.
inline std::array<std::uint8_t, kLevels * kLevelCells>& plane_cells(LevelStore& store, Plane plane) {
    return plane == Plane::Map ? store.map_plane : store.obj_plane;
}
inline const std::array<std::uint8_t, kLevels * kLevelCells>& plane_cells(const LevelStore& store, Plane plane) {
    return plane == Plane::Map ? store.map_plane : store.obj_plane;
}

}  // namespace vellori
