// Fuzzes the HEAD file reader: any bytes give status 0 or 1 and the table a plain reading yields.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/mapset/fuzz_support.h"
#include "mapset/headfile.h"

namespace {

constexpr std::uint32_t UNTOUCHED = 0x5A5A5A5A;

std::uint32_t entry_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellori;
    const fuzz::ScratchFiles& files = fuzz::scratch_files();
    fuzz::write_file(files.head, data, size);
    auto guarded = std::make_unique<fuzz::Guarded<LevelStore>>();
    LevelStore& store = guarded->state;
    store.level_offsets.fill(UNTOUCHED);
    store.level_count = 3;
    fuzz::NullConsole console;
    const std::int16_t status = READ_HEAD(store, console, files.head);
    guarded->check();

    const bool tagged = size >= 2 && data[0] == 0xCD && data[1] == 0xAB;
    fuzz::require(status == (tagged ? 0 : 1));
    if (!tagged) {
        fuzz::require(store.level_count == 3);
        return 0;
    }
    int count = 0;
    for (std::size_t at = 2; count < OFFSET_SLOTS && at + 4 <= size; at += 4, ++count) {
        if (entry_at(data + at) == EMPTY_SLOT) break;
        fuzz::require(store.level_offsets[count] == entry_at(data + at));
    }
    fuzz::require(store.level_count == count);
    for (int i = count; i < OFFSET_SLOTS; ++i) fuzz::require(store.level_offsets[i] == UNTOUCHED);
    return 0;
}
