// Fuzzes the HEAD file reader: any bytes are read or refused, and give the table a plain reading yields.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/mapset/fuzz_support.h"
#include "mapset/format/headfile.h"

namespace {

// Fills each offset slot before the read, so that a slot the reader wrote to can be told from one
// it left alone.
constexpr std::uint32_t kUntouched = 0x5A5A5A5A;

// Lowest byte first, whatever the machine's own order: CD AB 00 00 gives 0x0000ABCD.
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
    store.level_offsets.fill(kUntouched);
    // A count set beforehand, so that a refused file can be shown to leave it alone.
    store.level_count = 3;
    LoadMessages said;
    const bool read = read_head(store, said, files.head);
    guarded->check();

    const bool tagged = size >= 2 && data[0] == 0xCD && data[1] == 0xAB;
    fuzz::require(read == tagged);
    if (!tagged) {
        fuzz::require(store.level_count == 3);
        return 0;
    }
    int count = 0;
    // Entries start right after the two tag bytes, and a partial one at the end is ignored: 11
    // bytes hold entries at 2 and 6, and the last byte is left over.
    for (std::size_t at = 2; count < kOffsetSlots && at + 4 <= size; at += 4, ++count) {
        // The first empty slot ends the list, whatever bytes follow it.
        if (entry_at(data + at) == kEmptySlot) break;
        fuzz::require(store.level_offsets[count] == entry_at(data + at));
    }
    fuzz::require(store.level_count == count);
    // The slot where the list ended is included, so the reader may not store the empty marker
    // either.
    for (int i = count; i < kOffsetSlots; ++i) fuzz::require(store.level_offsets[i] == kUntouched);
    return 0;
}
