// A store observer for tests: every step of editing as it was told, to check what a command
// wrote and how it grouped its writes.
#pragma once

#include <vector>

#include "mapset/store_observer.h"

namespace vellori::test {

struct RecordedStep {
    StepKind kind = StepKind::Place;
    std::int16_t level = 0;
    int cells = 0;   // cell changes told within the step
    int titles = 0;  // title changes told within the step
    bool ended = false;
    Title title_before{};
    Title title_after{};
};

class StepRecorder final : public StoreObserver {
public:
    std::vector<RecordedStep> steps;

    void begin_step(StepKind kind, std::int16_t level) override { steps.push_back({kind, level}); }
    void cell_changed(Plane, std::size_t, std::uint8_t, std::uint8_t) override { ++steps.back().cells; }
    void title_changed(std::int16_t, const Title& before, const Title& after) override {
        ++steps.back().titles;
        steps.back().title_before = before;
        steps.back().title_after = after;
    }
    void end_step() override { steps.back().ended = true; }
};

}  // namespace vellori::test
