// Changes to the level store made while editing, passed on to every observer.
#include "mapset/store_edit.h"

namespace vellori {

// Keeps the list of observers and tells them, in slot order, of each step and of each cell or
// title write that changes a value. A write returns early when the value is already stored;
// otherwise it makes an EditStep, stores the value, then reports it along with the one before. The
// step_open flag, shared through the store's observers, makes writes inside an open step join it.
bool StoreObservers::add(StoreObserver* observer) {
    for (StoreObserver*& slot : slots) {
        if (slot == observer) return true;
    }
    for (StoreObserver*& slot : slots) {
        if (slot == nullptr) {
            slot = observer;
            return true;
        }
    }
    return false;
}

void StoreObservers::remove(StoreObserver* observer) {
    for (StoreObserver*& slot : slots) {
        if (slot == observer) slot = nullptr;
    }
}

namespace {

template <typename Call>
void tell(StoreObservers& observers, Call call) {
    for (StoreObserver* observer : observers.slots) {
        if (observer != nullptr) call(*observer);
    }
}

std::int16_t level_of(std::size_t index) { return static_cast<std::int16_t>(index / kLevelCells); }

}  // namespace

void EditStep::open(LevelStore& store, StepKind kind, std::int16_t level) {
    StoreObservers& observers = store.observers;
    observers.step_open = true;
    store_ = &store;
    tell(observers, [&](StoreObserver& o) { o.begin_step(kind, level); });
}

void EditStep::end() {
    StoreObservers& observers = store_->observers;
    // Cleared first, so that a later close() or the destructor does not end the step twice.
    store_ = nullptr;
    observers.step_open = false;
    tell(observers, [&](StoreObserver& o) { o.end_step(); });
}

void write_cell(LevelStore& store, Plane plane, std::size_t index, std::uint8_t code) {
    auto& cells = plane_cells(store, plane);
    const std::uint8_t before = cells[index];
    if (before == code) return;
    // Held to the end of the function, so a step opened here ends after cell_changed is told.
    const EditStep step(store, StepKind::Place, level_of(index));  // none when one is open
    cells[index] = code;
    tell(store.observers, [&](StoreObserver& o) { o.cell_changed(plane, index, before, code); });
}

void write_title(LevelStore& store, std::int16_t level, const Title& title) {
    Title& stored = store.level_headers[static_cast<std::size_t>(level)].title;
    if (stored == title) return;
    const EditStep step(store, StepKind::Title, level);  // none when one is open
    // A copy, because stored is a reference and the next line overwrites the old title.
    const Title before = stored;
    stored = title;
    tell(store.observers, [&](StoreObserver& o) { o.title_changed(level, before, title); });
}

}  // namespace vellori
