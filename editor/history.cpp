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
    remove_steps(bit(level_), false);
    if (end_step_ - first_step_ == kSteps) drop_oldest();
    Step& step = step_at(end_step_++);
    step = Step{};
    step.id = ++next_id_;
    step.first_cell = end_cell_;
    step.level = level_;
    step.levels = bit(level_);
    step.kind = kind_;
    count_step(step, 1, 0);
    if (kind_ == StepKind::Draw) stroke_id_ = step.id;
    recording_ = true;
    return true;
}

UndoHistory::Step& UndoHistory::record_for(std::int16_t level) {
    if (!step_at(end_step_ - 1).touches(bit(level))) {
        // A level the step had not changed: its own undone steps can no longer be redone. Taking
        // them out moves the record down the buffer, so it is looked up only after.
        remove_steps(bit(level), false);
        step_at(end_step_ - 1).levels |= bit(level);
        ++steps_of_[static_cast<std::size_t>(level)];
    }
    return step_at(end_step_ - 1);
}

void UndoHistory::cell_changed(Plane plane, std::size_t index, std::uint8_t before, std::uint8_t after) {
    if (replaying_ || !open_record()) return;
    record_for(static_cast<std::int16_t>(index / kLevelCells));
    while (end_cell_ - first_cell_ == kCells) {
        // One step larger than the whole buffer: it cannot be taken back, and the levels' older
        // steps would then undo onto cells they never saw.
        if (end_step_ - first_step_ == 1) return forget_record();
        drop_oldest();
    }
    cell_at(end_cell_++) = {static_cast<std::uint16_t>(index), plane, before, after};
    ++step_at(end_step_ - 1).cell_count;
}

void UndoHistory::title_changed(std::int16_t level, const Title& before, const Title& after) {
    if (replaying_ || !open_record()) return;
    Step& step = record_for(level);
    for (std::size_t i = 0; i < step.title_count; ++i) {
        if (step.titles[i].level == level) {
            step.titles[i].after = after;
            return;
        }
    }
    if (step.title_count == kStepTitles) return forget_record();
    step.titles[step.title_count++] = {level, before, after};
}

void UndoHistory::forget_record() {
    const Levels levels = remove_steps(step_at(end_step_ - 1).levels, true);
    for (std::int16_t level = 0; level < kLevels; ++level) {
        if ((levels & bit(level)) != 0) base_[static_cast<std::size_t>(level)] = ++next_id_;
    }
    recording_ = false;
    overflowed_ = true;
    close_stroke();
    dropped_ = true;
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
    count_step(oldest, -1, oldest.undone ? -1 : 0);
    if (oldest.undone) {
        remove_steps(oldest.levels, false);
    } else {
        for (std::int16_t level = 0; level < kLevels; ++level) {
            if (oldest.touches(bit(level))) base_[static_cast<std::size_t>(level)] = oldest.id;
        }
    }
    dropped_ = true;
}

UndoHistory::Levels UndoHistory::remove_steps(Levels levels, bool all) {
    if (all) {
        // Every step of a level linked by a step of both goes too, wherever it stands.
        for (Levels before = 0; before != levels;) {
            before = levels;
            for (std::uint64_t n = first_step_; n < end_step_; ++n) {
                if (step_at(n).touches(levels)) levels |= step_at(n).levels;
            }
        }
    }
    // The steps before the first to go stay where they are.
    const std::uint64_t start = all ? first_step_ : oldest_undone(levels);
    std::uint64_t to = start;
    std::uint64_t cell_to = start < end_step_ ? step_at(start).first_cell : end_cell_;
    bool removed = false;
    for (std::uint64_t from = start; from < end_step_; ++from) {
        Step& step = step_at(from);
        if (step.touches(levels) && (all || step.undone)) {
            // The other level's undone steps after this one could only be redone after it.
            levels |= step.levels;
            count_step(step, -1, step.undone ? -1 : 0);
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
    return levels;
}

std::uint64_t UndoHistory::oldest_undone(Levels levels) const {
    Levels left = 0;  // the levels whose newest step not undone is not yet reached
    for (std::int16_t level = 0; level < kLevels; ++level) {
        if ((levels & bit(level)) != 0 && undone_of_[static_cast<std::size_t>(level)] > 0) left |= bit(level);
    }
    std::uint64_t oldest = end_step_;
    for (std::uint64_t n = end_step_; left != 0 && n > first_step_; --n) {
        const Step& step = step_at(n - 1);
        if (!step.touches(left)) continue;
        if (step.undone) {
            oldest = n - 1;
        } else {
            left = static_cast<Levels>(left & ~step.levels);
        }
    }
    return oldest;
}

void UndoHistory::count_step(const Step& step, int steps, int undone) {
    for (std::int16_t level = 0; level < kLevels; ++level) {
        if (!step.touches(bit(level))) continue;
        const auto at = static_cast<std::size_t>(level);
        steps_of_[at] = static_cast<std::uint32_t>(static_cast<int>(steps_of_[at]) + steps);
        undone_of_[at] = static_cast<std::uint32_t>(static_cast<int>(undone_of_[at]) + undone);
    }
}

std::uint64_t UndoHistory::next_step(std::int16_t level, bool undone) const {
    if (undone) return oldest_undone(bit(level));
    const auto at = static_cast<std::size_t>(level);
    if (steps_of_[at] == undone_of_[at]) return end_step_;  // nothing to undo
    for (std::uint64_t n = end_step_; n > first_step_; --n) {
        const Step& step = step_at(n - 1);
        if (step.touches(bit(level)) && !step.undone) return n - 1;
    }
    return end_step_;
}

std::uint32_t UndoHistory::position(std::int16_t level) const {
    const std::uint64_t n = next_step(level, false);
    return n < end_step_ ? step_at(n).id : base_[static_cast<std::size_t>(level)];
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

UndoHistory::Replayed UndoHistory::undo(std::int16_t level) { return replay_next(level, false); }

UndoHistory::Replayed UndoHistory::redo(std::int16_t level) { return replay_next(level, true); }

UndoHistory::Replayed UndoHistory::replay_next(std::int16_t level, bool forward) {
    close_stroke();
    const std::uint64_t n = next_step(level, forward);
    if (n == end_step_) return {};
    // A step of two levels waits until it is the other level's next one too.
    for (std::int16_t other = 0; other < kLevels; ++other) {
        if (other != level && step_at(n).touches(bit(other)) && next_step(other, forward) != n) {
            Replayed r;
            r.waits_for = other;
            return r;
        }
    }
    return replay(n, forward, level);
}

// Writes the step's values after (forward) or before, the cells in the order that gives each
// cell its right value when one cell changed twice.
UndoHistory::Replayed UndoHistory::replay(std::uint64_t n, bool forward, std::int16_t level) {
    Step& step = step_at(n);
    Replayed r;
    r.done = true;
    r.kind = step.kind;
    r.cells = static_cast<int>(step.cell_count);
    int first = kLevelCells;
    r.x0 = r.y0 = kLevelSide - 1;
    replaying_ = true;
    EditStep store_step(*store_, forward ? StepKind::Redo : StepKind::Undo, step.level);
    for (std::uint32_t i = 0; i < step.cell_count; ++i) {
        const CellChange& c = cell_at(step.first_cell + (forward ? i : step.cell_count - 1 - i));
        write_cell(*store_, c.plane, c.index, forward ? c.after : c.before);
        if (c.index / kLevelCells != level) continue;
        const int cell = c.index % kLevelCells;
        const auto x = static_cast<std::int16_t>(cell % kLevelSide);
        const auto y = static_cast<std::int16_t>(cell / kLevelSide);
        ++r.level_cells;
        first = std::min(first, cell);
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
    }
    for (std::size_t i = 0; i < step.title_count; ++i) {
        const TitleChange& t = step.titles[i];
        write_title(*store_, t.level, forward ? t.after : t.before);
        r.title = r.title || t.level == level;
    }
    store_step.close();
    replaying_ = false;
    count_step(step, 0, forward ? -1 : 1);
    step.undone = !forward;
    if (first < kLevelCells) {
        r.first_x = static_cast<std::int16_t>(first % kLevelSide);
        r.first_y = static_cast<std::int16_t>(first / kLevelSide);
    }
    return r;
}

}  // namespace vellori
