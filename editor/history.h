// The undo history: the steps of editing of every level, kept for the whole run in fixed buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "mapset/levelstore.h"
#include "mapset/store_observer.h"

namespace vellori {

// Watches the store's steps and keeps, for each level, what each step changed (cells and title
// with their values before and after), so that the level's last steps can be taken back and
// replayed. Undo and redo write through the store's steps themselves (of kind Undo and Redo, so
// the other observers see them) and are not recorded as new steps. One buffer of steps and one of
// changed cells serve all levels; when either is full the run's oldest steps go.
//
// A step that changed two levels (a swap of levels) is a step of both: undone or redone from
// either level's history, it takes back or replays both levels whole, and only when it is the
// next step of both (the other level's later steps are undone first, its earlier undone ones
// redone first), so that neither level is ever left half swapped.
class UndoHistory final : public StoreObserver {
public:
    static constexpr std::size_t kSteps = 256;
    static constexpr std::size_t kCells = 131072;

    // What an undo or redo did. done is false when the level had nothing to take back or replay,
    // or when its next step is also another level's that has to go first (waits_for).
    struct Replayed {
        bool done = false;
        std::optional<std::int16_t> waits_for;
        StepKind kind = StepKind::Place;
        int cells = 0;       // of every level the step changed
        bool title = false;  // the asked level's title changed
        // The asked level's changed cells, and when there are any the first of them in row
        // order and the rectangle around them.
        int level_cells = 0;
        std::int16_t first_x = 0, first_y = 0;
        std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };

    // Starts recording the store's changes; false when the store has no free observer slot.
    bool attach(LevelStore& store);

    Replayed undo(std::int16_t level);
    Replayed redo(std::int16_t level);

    // Draw steps that follow one another on a level are one stroke until this is called.
    void close_stroke();
    // The store as it is now is what the files hold.
    void mark_saved();
    // The files hold none of the states the history can reach (the store had changes before the
    // history began), so no undo can bring a level back to what is saved.
    void mark_unsaved();
    // Every level as it was last saved or loaded, as far as the history knows.
    bool at_saved() const;
    // True once in the run, after the first time an oldest step had to go for room.
    bool take_drop_notice();

    void begin_step(StepKind kind, std::int16_t level) override;
    void cell_changed(Plane plane, std::size_t index, std::uint8_t before, std::uint8_t after) override;
    void title_changed(std::int16_t level, const Title& before, const Title& after) override;
    void end_step() override;

private:
    struct CellChange {
        std::uint16_t index = 0;  // in the plane's array of all levels
        Plane plane = Plane::Map;
        std::uint8_t before = 0;
        std::uint8_t after = 0;
    };
    using Levels = std::uint16_t;  // one bit a level
    static constexpr Levels bit(std::int16_t level) { return static_cast<Levels>(1u << level); }

    struct TitleChange {
        std::int16_t level = 0;
        Title before{};
        Title after{};
    };
    // The most titles one step changes: a swap's two.
    static constexpr std::size_t kStepTitles = 2;
    struct Step {
        std::uint32_t id = 0;          // increasing through the run; 0 is no step
        std::uint64_t first_cell = 0;  // in the cell buffer's running count
        std::uint32_t cell_count = 0;
        std::int16_t level = 0;  // the level the step was made on
        Levels levels = 0;       // every level it changed, its own included
        StepKind kind = StepKind::Place;
        bool undone = false;
        std::uint8_t title_count = 0;
        std::array<TitleChange, kStepTitles> titles{};

        bool touches(Levels of) const { return (levels & of) != 0; }
    };

    Step& step_at(std::uint64_t n) { return steps_[n % kSteps]; }
    const Step& step_at(std::uint64_t n) const { return steps_[n % kSteps]; }
    CellChange& cell_at(std::uint64_t n) { return cells_[n % kCells]; }

    bool open_record();
    // The open record, made a step of the level too when it was not yet. Any reference to a step
    // taken before this may point at another step after it.
    Step& record_for(std::int16_t level);
    // The step being recorded cannot be kept (it outgrew the buffers): the levels it changed
    // start afresh.
    void forget_record();
    void drop_oldest();
    // Takes out the undone steps of the levels (all = true: every step of them), and with them
    // every step that could only be undone or redone after one taken out: an undone step's
    // other level loses its later undone steps, and (all) every step of its other level goes.
    // The gaps close, so that the buffers stay in order. Returns the levels that lost steps so,
    // those given included.
    Levels remove_steps(Levels levels, bool all);
    // The oldest of the levels' undone steps, where remove_steps begins its work (end_step_ when
    // they have none). A level's undone steps are always its newest, so the search goes back
    // from the newest step and stops at each level's newest step not undone.
    std::uint64_t oldest_undone(Levels levels) const;
    // Keeps the counts of steps and of undone steps of each level the step changed.
    void count_step(const Step& step, int steps, int undone);
    std::uint32_t position(std::int16_t level) const;
    // The level's next step to undo (its newest not undone) or redo (its oldest undone), or
    // end_step_ when it has none.
    std::uint64_t next_step(std::int16_t level, bool undone) const;
    Replayed replay_next(std::int16_t level, bool forward);
    // Replays step n; level is the one asked, whose changed cells the result tells of.
    Replayed replay(std::uint64_t n, bool forward, std::int16_t level);

    LevelStore* store_ = nullptr;
    std::array<Step, kSteps> steps_{};
    std::array<CellChange, kCells> cells_{};
    std::uint64_t first_step_ = 0, end_step_ = 0;  // running counts: the buffer holds first..end
    std::uint64_t first_cell_ = 0, end_cell_ = 0;
    std::uint32_t next_id_ = 0;
    // A level's position is its newest step not undone, else the newest of its steps that went
    // for room (base); the level is as saved while its position is saved_.
    std::array<std::uint32_t, kLevels> base_{};
    std::array<std::uint32_t, kLevels> saved_{};
    // Each level's steps in the buffer and how many of them are undone, so that a level with
    // nothing to take out or to undo is known without a look through the buffer.
    std::array<std::uint32_t, kLevels> steps_of_{};
    std::array<std::uint32_t, kLevels> undone_of_{};

    // The store's step now coming in.
    bool in_step_ = false;
    bool recording_ = false;   // a record for it is open (made at its first change)
    bool replaying_ = false;   // the step is the history's own undo or redo
    bool overflowed_ = false;  // it outgrew the whole cell buffer: the level's history is gone
    StepKind kind_ = StepKind::Place;
    std::int16_t level_ = 0;
    bool stroke_open_ = false;
    std::uint32_t stroke_id_ = 0;  // the record the open stroke writes into

    bool dropped_ = false;
    bool drop_told_ = false;
};

}  // namespace vellori
