// Steps of editing on the store: what observers are told, and that a step object always ends.
#include "mapset/store_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace vellori {
namespace {

// Every call as a letter: b(egin), c(ell), t(itle), e(nd).
class CallLog final : public StoreObserver {
public:
    std::string calls;
    void begin_step(StepKind, std::int16_t) override { calls += 'b'; }
    void cell_changed(Plane, std::size_t, std::uint8_t, std::uint8_t) override { calls += 'c'; }
    void title_changed(std::int16_t, const Title&, const Title&) override { calls += 't'; }
    void end_step() override { calls += 'e'; }
};

struct Fixture {
    LevelStore store;
    CallLog log;
    Fixture() { store.observers.add(&log); }
};

// A step ends however its scope is left, and only the step that opened it ends it.
TEST(EditStep, EndsWhereverItsScopeIsLeft) {
    const auto place_twice = [](LevelStore& store, bool leave_early) {
        const EditStep step(store, StepKind::Fill, 0);
        write_cell(store, Plane::Map, 1, 5);
        if (leave_early) return;
        write_cell(store, Plane::Map, 2, 5);
    };
    for (const bool early : {false, true}) {
        auto f = std::make_unique<Fixture>();
        place_twice(f->store, early);
        EXPECT_EQ(f->log.calls, early ? "bce" : "bcce");
        EXPECT_FALSE(f->store.observers.step_open);
    }
}

TEST(EditStep, OneMadeWhileAnotherIsOpenIsPartOfIt) {
    auto f = std::make_unique<Fixture>();
    {
        const EditStep outer(f->store, StepKind::Clear, 0);
        {
            const EditStep inner(f->store, StepKind::Place, 0);
            EXPECT_FALSE(inner.is_open());
            write_cell(f->store, Plane::Obj, 3, 1);
        }
        write_title(f->store, 0, Title{'A'});
        EXPECT_EQ(f->log.calls, "bct");
    }
    EXPECT_EQ(f->log.calls, "bcte");
}

// A write outside a step is a step of its own; a write that changes nothing tells nobody.
TEST(EditStep, AWriteOutsideAStepIsAStep) {
    auto f = std::make_unique<Fixture>();
    write_cell(f->store, Plane::Map, 7, 9);
    write_cell(f->store, Plane::Map, 7, 9);
    write_title(f->store, 2, Title{'B'});
    EXPECT_EQ(f->log.calls, "bcebte");
}

// Moved into state that outlives a call (a mouse drag's step), a step ends once: when closed,
// or when another step takes its place.
TEST(EditStep, AMovedStepEndsOnce) {
    auto f = std::make_unique<Fixture>();
    EditStep kept;
    EXPECT_FALSE(kept.is_open());
    kept = EditStep(f->store, StepKind::Draw, 0);
    EXPECT_TRUE(kept.is_open());
    EditStep taken(std::move(kept));
    EXPECT_FALSE(kept.is_open());  // NOLINT(bugprone-use-after-move): moved-from holds none
    EXPECT_EQ(f->log.calls, "b");
    taken = EditStep{};
    EXPECT_EQ(f->log.calls, "be");
    taken.close();
    EXPECT_EQ(f->log.calls, "be");
}

}  // namespace
}  // namespace vellori
