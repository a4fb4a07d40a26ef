// What the benchmarks share: a scratch directory to work in, the worst-case map set, and a
// reporter that keeps each benchmark's median time for the ratios printed after the run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "mapset/levelstore.h"

namespace vellori::bench {

// A fresh directory under the temporary directory, entered for as long as it lives and removed
// with everything in it afterwards.
struct ScratchDir {
    explicit ScratchDir(const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        std::filesystem::current_path(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path path;
};

// The worst case of the word run-length code and of the pictures: every cell of every plane a
// code of its own from a fixed seed, never the code of the cell before it, so no plane has a run
// to shorten (every plane of every level is 4097 words), and in a picture every cell differs
// from its neighbours in glyph and colour (with worst_case_codes).
inline void fill_worst_case(LevelStore& store) {
    std::uint32_t seed = 2024;
    const auto varied = [&seed](std::uint8_t before) {
        std::uint8_t code = before;
        while (code == before) {
            seed = seed * 1103515245u + 12345u;
            code = static_cast<std::uint8_t>(seed >> 24);
        }
        return code;
    };
    for (int i = 0; i < kLevels * kLevelCells; ++i) {
        store.map_plane[i] = varied(i > 0 ? store.map_plane[i - 1] : 0);
        store.obj_plane[i] = varied(i > 0 ? store.obj_plane[i - 1] : 0);
    }
}

// Code tables for the worst case: every code defined, with a glyph and a colour of its own.
inline void worst_case_codes(CodeTables& codes) {
    for (int c = 0; c < kCodes; ++c) {
        codes.map_codes[c] = {1, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c * 7), {}};
        codes.obj_codes[c] = {1, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 5), {}};
    }
}

// Prints as usual and keeps each benchmark's median real time per iteration.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that the figures read plainly in a file or a report.
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    // The ratio of slow's median to plain's; false when either did not run.
    bool ratio(const std::string& slow, const std::string& plain, double& value) const {
        const auto s = medians_.find(slow);
        const auto p = medians_.find(plain);
        if (s == medians_.end() || p == medians_.end()) return false;
        value = s->second / p->second;
        return true;
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace vellori::bench
