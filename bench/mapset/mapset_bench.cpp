// Loading and saving a worst-case map set, each beside the plain reading or writing of its bytes.
//
// Worst case: every plane of every level has no code four times in a row, so every plane is
// 4097 words. The set lives in a scratch directory; saving runs without the flush to disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support.h"
#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "mapset/save/save.h"

namespace {

using namespace vellori;

std::unique_ptr<LevelStore> worst_case_store() {
    auto store = std::make_unique<LevelStore>();
    bench::fill_worst_case(*store);
    return store;
}

// The scratch directory with the worst-case set saved in it, entered for the whole run.
struct Scratch {
    Scratch() {
        store = worst_case_store();
        if (save_maps(*store) != SaveStatus::Saved) std::abort();
        map_bytes = read_all("maptemp.wl1");
        head_bytes = read_all("maphead.wl1");
    }

    static std::vector<char> read_all(const char* path) {
        std::vector<char> bytes(std::filesystem::file_size(path));
        std::FILE* file = std::fopen(path, "rb");
        if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
        std::fclose(file);
        return bytes;
    }

    bench::ScratchDir dir{"vellori-bench"};
    std::unique_ptr<LevelStore> store;
    std::vector<char> map_bytes, head_bytes;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

void BM_LoadAllLevels(benchmark::State& state) {
    scratch();
    auto store = std::make_unique<LevelStore>();
    auto loader = std::make_unique<MapLoader>();
    LoadMessages said;
    for (auto _ : state) {
        read_head(*store, said, "maphead.wl1");
        for (std::int16_t level = 0; level < kLevels; ++level) {
            benchmark::DoNotOptimize(load_level(*store, *loader, said, "maptemp.wl1", level));
        }
        said.clear();
    }
}

// The same bytes read the plain way, in the same ten opens: the HEAD file, then each level.
void BM_ReadSameBytes(benchmark::State& state) {
    const Scratch& s = scratch();
    std::array<std::uint32_t, kLevels + 1> starts{};
    for (int level = 0; level < kLevels; ++level)
        starts[level] = s.store->level_headers[level].map_start - kHeaderBytes;
    starts[kLevels] = static_cast<std::uint32_t>(s.map_bytes.size());
    std::vector<char> buffer(s.map_bytes.size());
    for (auto _ : state) {
        std::FILE* head = std::fopen("maphead.wl1", "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, kHeadFileBytes, head));
        std::fclose(head);
        for (int level = 0; level < kLevels; ++level) {
            std::FILE* map = std::fopen("maptemp.wl1", "rb");
            std::fseek(map, starts[level], SEEK_SET);
            benchmark::DoNotOptimize(std::fread(buffer.data(), 1, starts[level + 1] - starts[level], map));
            std::fclose(map);
        }
        benchmark::ClobberMemory();
    }
}

void BM_SaveSet(benchmark::State& state) {
    Scratch& s = scratch();
    SaveOptions options;
    options.flush_to_disk = false;
    auto saver = std::make_unique<MapSaver>();
    for (auto _ : state) benchmark::DoNotOptimize(saver->save(*s.store, options));
}

void write_whole(const char* path, const std::vector<char>& bytes) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::close(fd);
}

// The same two files written the plain way: each emptied and written at once.
void BM_WriteSameBytes(benchmark::State& state) {
    const Scratch& s = scratch();
    for (auto _ : state) {
        write_whole("plain-map", s.map_bytes);
        write_whole("plain-head", s.head_bytes);
    }
}

// Shared machines are noisy: the ratios are taken of the medians of several runs.
constexpr int kRepetitions = 7;
// The four files a save leaves behind, the backups with them, written the plain way: a save
// writes every byte twice, once into a backup and once into the new file.
void BM_WriteSameBytesAndBackups(benchmark::State& state) {
    const Scratch& s = scratch();
    for (auto _ : state) {
        write_whole("plain-map", s.map_bytes);
        write_whole("plain-head", s.head_bytes);
        write_whole("plain-map-backup", s.map_bytes);
        write_whole("plain-head-backup", s.head_bytes);
    }
}

BENCHMARK(BM_LoadAllLevels)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadSameBytes)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveSet)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteSameBytes)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteSameBytesAndBackups)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void print_ratio(const bench::MedianReporter& reporter, const char* what, const std::string& slow,
                 const std::string& plain) {
    double ratio = 0;
    if (!reporter.ratio(slow, plain, ratio)) return;
    std::printf("%s: %.2fx the plain %s, median times (aim: within 3x)\n", slow.c_str() + 3, ratio, what);
}

}  // namespace

// The repetitions of all benchmarks are interleaved in a random order unless told otherwise,
// so that a save and the plain writes it is set beside meet the same moments of a busy machine.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    const bool told = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::string_view(arg).starts_with("--benchmark_enable_random_interleaving");
    });
    if (!told) args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "read", "BM_LoadAllLevels", "BM_ReadSameBytes");
    print_ratio(reporter, "write", "BM_SaveSet", "BM_WriteSameBytes");
    print_ratio(reporter, "write with backups", "BM_SaveSet", "BM_WriteSameBytesAndBackups");
    benchmark::Shutdown();
    return 0;
}
