// The undo history: recording the store's steps, taking them back and replaying them.
#include "editor/history.h"

#include <algorithm>

#include "mapset/store_edit.h"

namespace vellori {

bool UndoHistory::attach(LevelStore& store) {
    store_ = &store;
    return store.observers.add(this);
}

void UndoHistory::begin_step(StepKind kind, std::int16_t level) {
    if (replaying_) return;
    in_step_ = true;
    recording_ = false;
    overflowed_ = false;
    kind_ = kind;
    level_ = level;
    if (kind != StepKind::Draw) {
        close_stroke();
    } else if (!stroke_open_) {
        stroke_open_ = true;
        stroke_id_ = 0;
    }
}

void UndoHistory::close_stroke() {
    stroke_open_ = false;
    stroke_id_ = 0;
}

// Opens the record the step's changes go into: the open stroke's, when this step goes on with
// it, else a new one. A new change drops what the level could have redone.
bool UndoHistory::open_record() {
    if (recording_) return true;
    if (overflowed_ || !in_step_) return false;
    if (kind_ == StepKind::Draw && stroke_id_ != 0 && end_step_ > first_step_) {
        const Step& newest = step_at(end_step_ - 1);
        if (newest.id == stroke_id_ && newest.level == level_ && !newest.undone) {
            recording_ = true;
            return true;
        }
    }
    remove_steps(level_, false);
    if (end_step_ - first_step_ == kSteps) drop_oldest();
    Step& step = step_at(end_step_++);
    step = Step{};
    step.id = ++next_id_;
    step.first_cell = end_cell_;
    step.level = level_;
    step.kind = kind_;
    if (kind_ == StepKind::Draw) stroke_id_ = step.id;
    recording_ = true;
    return true;
}

void UndoHistory::cell_changed(Plane plane, std::size_t index, std::uint8_t before, std::uint8_t after) {
    if (replaying_ || !open_record()) return;
    while (end_cell_ - first_cell_ == kCells) {
        if (end_step_ - first_step_ == 1) {
            // One step larger than the whole buffer: it cannot be taken back, and the level's
            // older steps would then undo onto cells they never saw. The level starts afresh.
            remove_steps(level_, true);
            base_[static_cast<std::size_t>(level_)] = ++next_id_;
            recording_ = false;
            overflowed_ = true;
            close_stroke();
            dropped_ = true;
            return;
        }
        drop_oldest();
    }
    cell_at(end_cell_++) = {static_cast<std::uint16_t>(index), plane, before, after};
    ++step_at(end_step_ - 1).cell_count;
}

void UndoHistory::title_changed(std::int16_t, const Title& before, const Title& after) {
    if (replaying_ || !open_record()) return;
    Step& step = step_at(end_step_ - 1);
    if (!step.has_title) step.title_before = before;
    step.has_title = true;
    step.title_after = after;
}

void UndoHistory::end_step() {
    if (replaying_) return;
    in_step_ = false;
    recording_ = false;
}

// The oldest step goes. Taken as done, the level keeps its effect and counts from there; an undone
// one takes the level's other undone steps with it, as they could only be redone after it.
void UndoHistory::drop_oldest() {
    const Step oldest = step_at(first_step_);
    ++first_step_;
    first_cell_ += oldest.cell_count;
    if (oldest.undone) {
        remove_steps(oldest.level, false);
    } else {
        base_[static_cast<std::size_t>(oldest.level)] = oldest.id;
    }
    dropped_ = true;
}

void UndoHistory::remove_steps(std::int16_t level, bool all) {
    std::uint64_t to = first_step_;
    std::uint64_t cell_to = first_cell_;
    bool removed = false;
    for (std::uint64_t from = first_step_; from < end_step_; ++from) {
        Step& step = step_at(from);
        if (step.level == level && (all || step.undone)) {
            removed = true;
            continue;
        }
        if (removed) {
            for (std::uint32_t i = 0; i < step.cell_count; ++i) cell_at(cell_to + i) = cell_at(step.first_cell + i);
            step.first_cell = cell_to;
            step_at(to) = step;
        }
        cell_to += step.cell_count;
        ++to;
    }
    end_step_ = to;
    end_cell_ = cell_to;
}

std::uint32_t UndoHistory::position(std::int16_t level) const {
    for (std::uint64_t n = end_step_; n > first_step_; --n) {
        const Step& step = step_at(n - 1);
        if (step.level == level && !step.undone) return step.id;
    }
    return base_[static_cast<std::size_t>(level)];
}

void UndoHistory::mark_saved() {
    for (std::int16_t level = 0; level < kLevels; ++level) saved_[static_cast<std::size_t>(level)] = position(level);
}

void UndoHistory::mark_unsaved() {
    // Ids count up from 1 and a run never makes this many.
    saved_.fill(0xFFFFFFFF);
}

bool UndoHistory::at_saved() const {
    for (std::int16_t level = 0; level < kLevels; ++level) {
        if (position(level) != saved_[static_cast<std::size_t>(level)]) return false;
    }
    return true;
}

bool UndoHistory::take_drop_notice() {
    if (!dropped_ || drop_told_) return false;
    drop_told_ = true;
    return true;
}

UndoHistory::Replayed UndoHistory::undo(std::int16_t level) {
    close_stroke();
    for (std::uint64_t n = end_step_; n > first_step_; --n) {
        const Step& step = step_at(n - 1);
        if (step.level == level && !step.undone) return replay(n - 1, false);
    }
    return {};
}

UndoHistory::Replayed UndoHistory::redo(std::int16_t level) {
    close_stroke();
    for (std::uint64_t n = first_step_; n < end_step_; ++n) {
        const Step& step = step_at(n);
        if (step.level == level && step.undone) return replay(n, true);
    }
    return {};
}

// Writes the step's values after (forward) or before, the cells in the order that gives each
// cell its right value when one cell changed twice.
UndoHistory::Replayed UndoHistory::replay(std::uint64_t n, bool forward) {
    Step& step = step_at(n);
    Replayed r;
    r.done = true;
    r.kind = step.kind;
    r.cells = static_cast<int>(step.cell_count);
    r.title = step.has_title;
    int first = kLevelCells;
    r.x0 = r.y0 = kLevelSide - 1;
    replaying_ = true;
    EditStep store_step(*store_, forward ? StepKind::Redo : StepKind::Undo, step.level);
    for (std::uint32_t i = 0; i < step.cell_count; ++i) {
        const CellChange& c = cell_at(step.first_cell + (forward ? i : step.cell_count - 1 - i));
        write_cell(*store_, c.plane, c.index, forward ? c.after : c.before);
        const int cell = c.index % kLevelCells;
        const auto x = static_cast<std::int16_t>(cell % kLevelSide);
        const auto y = static_cast<std::int16_t>(cell / kLevelSide);
        first = std::min(first, cell);
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
    }
    if (step.has_title) write_title(*store_, step.level, forward ? step.title_after : step.title_before);
    store_step.close();
    replaying_ = false;
    step.undone = !forward;
    if (first < kLevelCells) {
        r.first_x = static_cast<std::int16_t>(first % kLevelSide);
        r.first_y = static_cast<std::int16_t>(first / kLevelSide);
    }
    return r;
}

}  // namespace vellori
