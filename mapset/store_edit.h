// Changes to the level store made while editing: every cell and title the editor writes goes
// through here, so whatever keeps account of changes (the undo history, the recovery journal)
// sees each one, with its value before and after, before the screen shows it. Loading and
// saving do not go through here: they are not edits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "mapset/levelstore.h"

namespace vellori {

// A step of editing on a store, open from the object's making until close() or the end of its
// life, whichever comes first: the writes made meanwhile are one step for whoever keeps account
// of them, and no return on the way can leave it open. Steps do not nest: one made while
// another is open is part of that one and closes nothing. A default-made step holds none; a
// step that lasts beyond one call (a mouse drag's) is moved into the state that outlives it.
// Every write of a cell makes one, so the parts that tell no observer are inline.
class EditStep {
public:
    EditStep() = default;
    EditStep(LevelStore& store, StepKind kind, std::int16_t level) {
        if (!store.observers.step_open) open(store, kind, level);
    }
    EditStep(EditStep&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
    EditStep& operator=(EditStep&& other) noexcept {
        if (this != &other) {
            close();
            store_ = std::exchange(other.store_, nullptr);
        }
        return *this;
    }
    EditStep(const EditStep&) = delete;
    EditStep& operator=(const EditStep&) = delete;
    ~EditStep() { close(); }

    // Ends the step now; nothing when it holds none.
    void close() {
        if (store_ != nullptr) end();
    }
    bool is_open() const { return store_ != nullptr; }

private:
    void open(LevelStore& store, StepKind kind, std::int16_t level);
    void end();

    LevelStore* store_ = nullptr;  // the store whose step this opened, or null
};

// A write outside a step is a step of its own (of kind Place for a cell, Title for a title).
void write_cell(LevelStore& store, Plane plane, std::size_t index, std::uint8_t code);
void write_title(LevelStore& store, std::int16_t level, const Title& title);

// The plane's array of all ten levels.
inline std::array<std::uint8_t, kLevels * kLevelCells>& plane_cells(LevelStore& store, Plane plane) {
    return plane == Plane::Map ? store.map_plane : store.obj_plane;
}
inline const std::array<std::uint8_t, kLevels * kLevelCells>& plane_cells(const LevelStore& store, Plane plane) {
    return plane == Plane::Map ? store.map_plane : store.obj_plane;
}

}  // namespace vellori
