// The text form of the worst-case set: export and import, each beside plain reading and writing
// of the same bytes.
//
// Worst case: no code four times in a row in any plane, as in the map set benchmark, so the
// binary files are as large as they get; the text is the same size for every set. Files go to
// a scratch directory, and saving runs without the flush to disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "mapset/save/save.h"
#include "mapset/text/textform.h"

namespace {

using namespace vellori;

struct Scratch {
    Scratch() {
        bench::fill_worst_case(*store);
        for (int level = 0; level < kLevels; ++level) texts.push_back(level_text(*store, level));
        // The text files and the set's files in place, for the benchmarks that read them.
        for (int level = 0; level < kLevels; ++level) {
            std::FILE* file = std::fopen(level_text_name(level).c_str(), "wb");
            if (file == nullptr ||
                std::fwrite(texts[level].data(), 1, texts[level].size(), file) != texts[level].size()) {
                std::abort();
            }
            std::fclose(file);
        }
        if (save_maps(*store) != SaveStatus::Saved) std::abort();
    }

    bench::ScratchDir dir{"vellori-text-bench"};
    std::unique_ptr<LevelStore> store = std::make_unique<LevelStore>();
    std::vector<std::string> texts;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

void write_whole(const std::string& path, const void* bytes, std::size_t count) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    benchmark::DoNotOptimize(::write(fd, bytes, count));
    ::close(fd);
}

std::string read_whole(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    std::fclose(file);
    return text;
}

// Export: the ten texts made from the store and written.
void BM_Export(benchmark::State& state) {
    Scratch& s = scratch();
    for (auto _ : state) {
        for (int level = 0; level < kLevels; ++level) {
            const std::string text = level_text(*s.store, level);
            write_whole(level_text_name(level), text.data(), text.size());
        }
    }
}

// The same ten files' bytes written the plain way.
void BM_WriteTextBytes(benchmark::State& state) {
    Scratch& s = scratch();
    for (auto _ : state) {
        for (int level = 0; level < kLevels; ++level) {
            write_whole(level_text_name(level), s.texts[level].data(), s.texts[level].size());
        }
    }
}

// Import: the ten files read and parsed into a store, which is saved.
void BM_Import(benchmark::State& state) {
    scratch();
    auto store = std::make_unique<LevelStore>();
    auto saver = std::make_unique<MapSaver>();
    SaveOptions options;
    options.flush_to_disk = false;
    TextError error;
    for (auto _ : state) {
        for (int level = 0; level < kLevels; ++level) {
            if (!read_level_text(read_whole(level_text_name(level)), level, *store, error)) std::abort();
        }
        benchmark::DoNotOptimize(saver->save(*store, options));
    }
}

// The same text files read the plain way, and the set's two files written the plain way.
void BM_ReadTextWriteSetBytes(benchmark::State& state) {
    scratch();
    const std::string map = read_whole("maptemp.wl1");
    const std::string head = read_whole("maphead.wl1");
    for (auto _ : state) {
        for (int level = 0; level < kLevels; ++level) benchmark::DoNotOptimize(read_whole(level_text_name(level)));
        write_whole("plain-map", map.data(), map.size());
        write_whole("plain-head", head.data(), head.size());
    }
}

constexpr int kRepetitions = 7;  // shared machines are noisy: ratios of medians
BENCHMARK(BM_Export)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteTextBytes)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Import)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadTextWriteSetBytes)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void print_ratio(const bench::MedianReporter& reporter, const std::string& slow, const std::string& plain) {
    double ratio = 0;
    if (!reporter.ratio(slow, plain, ratio)) return;
    std::printf("%s: %.2fx %s, median times\n", slow.c_str() + 3, ratio, plain.c_str() + 3);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("text of one level: %zu bytes\n", scratch().texts[0].size());
    print_ratio(reporter, "BM_Export", "BM_WriteTextBytes");
    print_ratio(reporter, "BM_Import", "BM_ReadTextWriteSetBytes");
    benchmark::Shutdown();
    return 0;
}
