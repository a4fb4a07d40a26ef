// What the recovery journal costs: a place step and a whole-level clear recorded, beside the
// same steps without a journal, with the heap allocations made meanwhile (none), and the
// replay of a long journal at start-up.
//
// The journal is written to a scratch directory with the real clock, so fdatasync runs as in
// the editor: at most once a second while steps come (the benchmarks that never go idle).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "bench/support.h"
#include "mapset/journal/journal.h"
#include "mapset/store_edit.h"

namespace {

// Heap allocations, counted while steps are recorded: the journal should make none.
std::size_t allocations = 0;

}  // namespace

// Out of line, so that the compiler never pairs an inlined new with a free.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vellori;

const SetIdentity kFiles = {{true, 1, 402, 1700000000, 0}, {true, 2, 30000, 1700000000, 0}};

struct Scratch : bench::ScratchDir {
    Scratch() : ScratchDir("vellori-journal") {}
};

void place(LevelStore& store, std::size_t i) {
    EditStep step(store, StepKind::Place, 0);
    write_cell(store, Plane::Map, i % kLevelCells, static_cast<std::uint8_t>(store.map_plane[i % kLevelCells] + 1));
    step.close();
}

void clear(LevelStore& store, std::uint8_t code) {
    EditStep step(store, StepKind::Clear, 0);
    for (std::size_t i = 0; i < kLevelCells; ++i) {
        write_cell(store, Plane::Map, i, code);
        write_cell(store, Plane::Obj, i, code);
    }
    step.close();
}

template <typename Step>
void run_steps(benchmark::State& state, bool journalled, Step step) {
    Scratch scratch;
    auto store = std::make_unique<LevelStore>();
    auto journal = std::make_unique<Journal>();
    journal->attach(*store, kFiles);
    if (journalled) store->observers.add(journal.get());
    std::size_t i = 0;
    const std::size_t allocations_before = allocations;
    for (auto _ : state) step(*store, i++);
    state.counters["allocations"] = static_cast<double>(allocations - allocations_before);
    if (journalled) {
        state.counters["record_bytes"] =
            static_cast<double>(std::filesystem::file_size(kJournalPath) - kJournalHeaderBytes) /
            static_cast<double>(i);
        state.counters["syncs"] = journal->syncs.load();
    }
    journal->remove();
}

void BM_Place(benchmark::State& state) {
    run_steps(state, state.range(0) != 0, [](LevelStore& s, std::size_t i) { place(s, i); });
}
BENCHMARK(BM_Place)->ArgName("journal")->Arg(0)->Arg(1);

// A key typed alone: its step, then the editor goes idle and the flush falls due, made before
// the frame shows without the flushing thread (the baseline) and asked of it with; this is what
// such a key waits for beyond the editor itself.
void BM_PlaceThenIdle(benchmark::State& state) {
    Scratch scratch;
    auto store = std::make_unique<LevelStore>();
    auto journal = std::make_unique<Journal>();
    journal->attach(*store, kFiles);
    store->observers.add(journal.get());
    if (state.range(0) != 0 && !journal->start_flushing()) std::abort();
    std::size_t i = 0;
    for (auto _ : state) {
        place(*store, i++);
        journal->idle();
    }
    journal->stop_flushing();
    state.counters["syncs"] = journal->syncs.load();
    journal->remove();
}
BENCHMARK(BM_PlaceThenIdle)->ArgName("flushing_thread")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ClearLevel(benchmark::State& state) {
    run_steps(state, state.range(0) != 0,
              [](LevelStore& s, std::size_t i) { clear(s, static_cast<std::uint8_t>(i % 2 + 1)); });
}
BENCHMARK(BM_ClearLevel)->ArgName("journal")->Arg(0)->Arg(1);

// A long session's journal, replayed onto a store: 10,000 places and 100 clears.
void BM_Replay(benchmark::State& state) {
    Scratch scratch;
    auto store = std::make_unique<LevelStore>();
    {
        Journal journal;
        journal.attach(*store, kFiles);
        store->observers.add(&journal);
        for (std::size_t i = 0; i < 10000; ++i) {
            place(*store, i);
            if (i % 100 == 0) clear(*store, static_cast<std::uint8_t>(i % 7));
        }
        journal.keep();
        store->observers.remove(&journal);
    }
    auto buffer = std::make_unique<JournalBuffer>();
    auto onto = std::make_unique<LevelStore>();
    for (auto _ : state) {
        const JournalScan scan = scan_journal_file(kJournalPath, kFiles, onto.get(), *buffer);
        if (scan.records != 10100) std::abort();
        benchmark::DoNotOptimize(onto->map_plane.data());
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(kJournalPath));
}
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
