// Pictures of the worst-case set: drawing one level and all ten and making their PNG bytes,
// beside the plain writing of the same bytes and the plain reading of the set's files.
//
// Drawn with the console fonts when they are installed, else with a font of full blocks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "mapset/save/save.h"
#include "picture/fontfile.h"
#include "picture/image.h"
#include "picture/png.h"

namespace {

using namespace vellori;

// A PSF 2 font of 256 glyphs of 8x16, every one a full block, for machines without the fonts.
std::vector<std::uint8_t> block_font() {
    std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
    for (std::uint32_t v : {0u, 32u, 0u, 256u, 16u, 16u, 8u}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    out.resize(out.size() + 256 * 16, 0xFF);
    return out;
}

struct Scratch {
    Scratch() {
        bench::fill_worst_case(*store);
        for (int c = 0; c < kCodes; ++c) {
            codes.map_codes[c] = {1, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c * 7), {}};
            codes.obj_codes[c] = {1, static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 5), {}};
        }
        if (save_maps(*store) != 0) std::abort();
        std::string paths;
        std::string error;
        if (!read_console_fonts(fonts, paths, error)) {
            fonts.assign(1, PsfFont{});
            if (!parse_psf(block_font(), fonts[0], error)) std::abort();
            paths = "a font of full blocks";
        }
        std::printf("fonts: %s\n", paths.c_str());
        std::string why;
        if (!encode_png(render_level(*store, codes, fonts, 0), level_png, why)) std::abort();
        if (!encode_png(render_set(*store, codes, fonts), set_png, why)) std::abort();
    }

    bench::ScratchDir dir{"vellori-render-bench"};
    std::unique_ptr<LevelStore> store = std::make_unique<LevelStore>();
    CodeTables codes;
    Fonts fonts;
    std::vector<std::uint8_t> level_png, set_png;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

void write_whole(const char* path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::close(fd);
}

void read_whole(const char* path, std::vector<std::uint8_t>& buffer) {
    const int fd = ::open(path, O_RDONLY);
    benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
    ::close(fd);
}

void BM_RenderLevel(benchmark::State& state) {
    Scratch& s = scratch();
    std::vector<std::uint8_t> png;
    std::string error;
    for (auto _ : state) {
        if (!encode_png(render_level(*s.store, s.codes, s.fonts, 0), png, error)) std::abort();
        write_whole("level.png", png);
    }
    state.counters["png_bytes"] = static_cast<double>(png.size());
}

void BM_RenderSet(benchmark::State& state) {
    Scratch& s = scratch();
    std::vector<std::uint8_t> png;
    std::string error;
    for (auto _ : state) {
        if (!encode_png(render_set(*s.store, s.codes, s.fonts), png, error)) std::abort();
        write_whole("set.png", png);
    }
    state.counters["png_bytes"] = static_cast<double>(png.size());
}

// The set's two files read, and the picture's bytes written, the plain way.
void read_set_write_png(benchmark::State& state, const char* name, const std::vector<std::uint8_t>& png) {
    std::vector<std::uint8_t> buffer(std::filesystem::file_size("maptemp.wl1"));
    for (auto _ : state) {
        read_whole("maptemp.wl1", buffer);
        read_whole("maphead.wl1", buffer);
        write_whole(name, png);
    }
}

void BM_ReadSetWriteLevelPng(benchmark::State& state) {
    read_set_write_png(state, "plain-level.png", scratch().level_png);
}

void BM_ReadSetWriteSetPng(benchmark::State& state) { read_set_write_png(state, "plain-set.png", scratch().set_png); }

BENCHMARK(BM_RenderLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSetWriteLevelPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSetWriteSetPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
