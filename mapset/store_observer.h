// Who is told of the changes made to the level store while editing (see store_edit.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vellori {

enum class Plane : std::uint8_t { Map = 0, Obj = 1 };

// What a step of editing was, for the undo history's messages and the journal's records.
enum class StepKind : std::uint8_t {
    Place,
    Clear,
    Draw,
    Fill,
    Outline,
    Paste,
    Replace,
    Title,
    Undo,
    Redo,
    Restore,
    CopyLevel,   // a whole level copied over another: a step of the level written
    SwapLevels,  // two levels swapped: one step that changes both
    Cut,         // a block copied, then filled with the current codes
};

using Title = std::array<std::uint8_t, 16>;

// Told of every change. Calls come as begin_step, any number of cell and title changes (only
// those that change a value), then end_step. A step may change nothing.
class StoreObserver {
public:
    virtual ~StoreObserver() = default;
    virtual void begin_step(StepKind kind, std::int16_t level) = 0;
    // index is the cell's place in the plane's array: cell_index(level, x, y).
    virtual void cell_changed(Plane plane, std::size_t index, std::uint8_t before, std::uint8_t after) = 0;
    virtual void title_changed(std::int16_t level, const Title& before, const Title& after) = 0;
    virtual void end_step() = 0;
};

// Who is told. The program owns the observers; the list only points at them, and a slot that
// is null is skipped. Fixed, so adding one never allocates.
struct StoreObservers {
    static constexpr std::size_t kSlots = 4;
    std::array<StoreObserver*, kSlots> slots{};
    bool step_open = false;

    // Puts observer in the first free slot; false when every slot is taken.
    bool add(StoreObserver* observer);
    void remove(StoreObserver* observer);
};

}  // namespace vellori
