// Shared by the map set fuzz targets: a scratch directory, input files, and guarded state.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vellori::fuzz {

// A broken promise of the code under test ends the run as a finding.
inline void require(bool condition) {
    if (!condition) std::abort();
}

// Loading and reading take file names, so every input is written to files in a scratch
// directory of the fuzzer's own (in memory where the system has such a place). The fuzzer's
// own paths are relative to the current directory, so it stays where it is.
struct ScratchFiles {
    char head[64];
    char map[64];
};

inline const ScratchFiles& scratch_files() {
    static const ScratchFiles kFiles = [] {
        static char dir[] = "/dev/shm/vellori-fuzz-XXXXXX";
        static char fallback[] = "/tmp/vellori-fuzz-XXXXXX";
        const char* made = ::mkdtemp(dir);
        if (made == nullptr) made = ::mkdtemp(fallback);
        if (made == nullptr) std::abort();
        ScratchFiles names{};
        std::snprintf(names.head, sizeof names.head, "%s/maphead.wl1", made);
        std::snprintf(names.map, sizeof names.map, "%s/maptemp.wl1", made);
        return names;
    }();
    return kFiles;
}

inline void write_file(const char* path, const std::uint8_t* bytes, std::size_t count) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) std::abort();
    if (count > 0 && std::fwrite(bytes, 1, count, file) != count) std::abort();
    std::fclose(file);
}

// Wraps state between two guard blocks that nothing may write.
template <class State>
struct Guarded {
    static constexpr std::uint8_t kGuard = 0xA5;
    std::array<std::uint8_t, 256> before;
    State state;
    std::array<std::uint8_t, 256> after;

    Guarded() {
        before.fill(kGuard);
        after.fill(kGuard);
    }
    void check() const {
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] != kGuard || after[i] != kGuard) std::abort();
        }
    }
};

}  // namespace vellori::fuzz
