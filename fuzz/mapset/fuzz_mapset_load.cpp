// Fuzzes loading: an input is a HEAD file and a MAP file; all ten levels are loaded from them.
//
// Input layout: two bytes (little-endian) give the HEAD file's length, capped at what follows;
// the HEAD file's bytes; the rest is the MAP file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/mapset/fuzz_support.h"
#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"

namespace {

// Loading one level touches that level's cells only.
bool other_levels_equal(const vellori::LevelStore& a, const vellori::LevelStore& b, int level) {
    using vellori::kLevelCells;
    const auto same = [&](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.begin() + level * kLevelCells, y.begin()) &&
               std::equal(x.begin() + (level + 1) * kLevelCells, x.end(), y.begin() + (level + 1) * kLevelCells);
    };
    return same(a.map_plane, b.map_plane) && same(a.obj_plane, b.obj_plane);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellori;
    const fuzz::ScratchFiles& files = fuzz::scratch_files();
    if (size < 2) return 0;
    const std::size_t head_length = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    fuzz::write_file(files.head, data + 2, head_length);
    fuzz::write_file(files.map, data + 2 + head_length, size - 2 - head_length);

    auto store = std::make_unique<fuzz::Guarded<LevelStore>>();
    auto loader = std::make_unique<fuzz::Guarded<MapLoader>>();
    auto before = std::make_unique<LevelStore>();
    LoadMessages said;
    read_head(store->state, said, files.head);
    fuzz::require(store->state.level_count >= 0 && store->state.level_count <= kOffsetSlots);
    for (std::int16_t level = 0; level < kLevels; ++level) {
        *before = store->state;
        const LevelLoad status = load_level(store->state, loader->state, said, files.map, level);
        store->check();
        loader->check();
        fuzz::require(status == LevelLoad::Loaded || status == LevelLoad::NoPlaneMark);
        fuzz::require(loader->state.map_file == nullptr);
        fuzz::require(loader->state.position >= 0 && loader->state.position < kPlaneBufferBytes);
        fuzz::require(other_levels_equal(store->state, *before, level));
        fuzz::require(store->state.start_x[level] < kLevelSide && store->state.start_y[level] < kLevelSide);
        // Damage is recorded exactly when a level that loaded did not load whole.
        const LevelDamage& damage = store->state.damage.levels[level];
        const bool refused = level >= store->state.level_count;
        if (status == LevelLoad::Loaded) fuzz::require(has(damage.kinds, DamageKind::Refused) == refused);
        if (status == LevelLoad::Loaded && !refused) {
            const bool whole = damage.cells[0] == kLevelCells && damage.cells[1] == kLevelCells;
            fuzz::require(!has(damage.kinds, DamageKind::CellCount) == whole);
            if (damage.kinds == DamageKind::None) fuzz::require(loader->state.decoder.run_state == kStateLiteral);
        }
    }
    return 0;
}
