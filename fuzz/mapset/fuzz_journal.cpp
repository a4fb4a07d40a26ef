// Fuzzes the journal reader: any bytes are replayed or refused, a replay writes only the store's
// cells and titles, within their bounds, and only whole records of matching files, and reading
// ahead in blocks, in whatever pieces the bytes come, ends the journal where they do.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/mapset/fuzz_support.h"
#include "mapset/format/bytes.h"
#include "mapset/journal/journal.h"

namespace {

using namespace vellori;

// Every change a replay tells of lies in the store, and the replay is one step.
class Bounds final : public StoreObserver {
public:
    int begun = 0;
    int ended = 0;
    std::uint32_t cells = 0;
    void begin_step(StepKind kind, std::int16_t level) override {
        fuzz::require(kind == StepKind::Restore && level >= 0 && level < kLevels);
        ++begun;
    }
    void cell_changed(Plane plane, std::size_t index, std::uint8_t before, std::uint8_t after) override {
        fuzz::require((plane == Plane::Map || plane == Plane::Obj) && index < std::size_t{kLevels} * kLevelCells);
        fuzz::require(before != after);
        ++cells;
    }
    void title_changed(std::int16_t level, const Title& before, const Title& after) override {
        fuzz::require(level >= 0 && level < kLevels && before != after);
    }
    void end_step() override { ++ended; }
};

// The input with its checksums made right, header and records as their lengths walk them: a
// fuzzer seldom hits a CRC-32, and the records' contents are what must be refused or kept in
// bounds.
std::vector<std::uint8_t> with_checksums(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size < kJournalHeaderBytes) return bytes;
    put32(bytes.data() + kJournalHeaderBytes - 4, crc32(bytes.data(), kJournalHeaderBytes - 4));
    std::size_t at = kJournalHeaderBytes;
    while (size - at >= kRecordHeaderBytes) {
        std::uint8_t* record = bytes.data() + at;
        const std::uint32_t length = get32(record);
        if (length > size - at - kRecordHeaderBytes) break;
        put32(record + 12, crc32(record + kRecordHeaderBytes, length, crc32(record, 12)));
        at += kRecordHeaderBytes + length;
    }
    return bytes;
}

// The bytes in pieces of the sizes read() might give, chosen by the input's last byte.
class Pieces final : public BlockSource {
public:
    Pieces(const std::uint8_t* data, std::size_t size)
        : data_(data), size_(size), seed_(size > 0 ? data[size - 1] : 0) {}

private:
    ssize_t read_some(std::uint8_t* into, std::size_t count) override {
        seed_ = seed_ * 1103515245u + 12345u;
        const std::size_t piece = (seed_ >> 16) % 4 == 0 ? count : 1 + (seed_ >> 8) % 300;
        const std::size_t n = std::min({count, piece, size_ - at_});
        // An empty input comes as a null pointer, which memcpy may not take even for no bytes.
        if (n > 0) std::memcpy(into, data_ + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::uint32_t seed_;
    std::size_t at_ = 0;
};

bool same_scan(const JournalScan& a, const JournalScan& b) {
    return a.state == b.state && a.recorded == b.recorded && a.created == b.created && a.records == b.records &&
           a.whole_bytes == b.whole_bytes && a.torn == b.torn && a.incomplete == b.incomplete && a.cells == b.cells &&
           a.titles == b.titles && a.levels == b.levels;
}

bool same_store(const LevelStore& a, const LevelStore& b) {
    for (int l = 0; l < kLevels; ++l) {
        if (a.level_headers[l].title != b.level_headers[l].title) return false;
    }
    return a.map_plane == b.map_plane && a.obj_plane == b.obj_plane;
}

}  // namespace

void replay_or_refuse(const std::uint8_t* data, std::size_t size) {
    static auto buffer = std::make_unique<JournalBuffer>();
    auto store = std::make_unique<fuzz::Guarded<LevelStore>>();
    auto untouched = std::make_unique<LevelStore>();

    // First as files that match nothing: never applied. Then as the files its header names, so
    // that the records are replayed.
    MemorySource first(data, size);
    const JournalScan look = scan_journal(first, SetIdentity{}, &store->state, *buffer);
    fuzz::require(same_store(store->state, *untouched));
    fuzz::require(look.state != JournalState::Matches || look.recorded == SetIdentity{});

    Bounds bounds;
    store->state.observers.add(&bounds);
    MemorySource second(data, size);
    const JournalScan scan = scan_journal(second, look.recorded, &store->state, *buffer);
    store->check();
    fuzz::require(scan.whole_bytes <= size);

    auto pieces = std::make_unique<Pieces>(data, size);
    auto by_pieces = std::make_unique<LevelStore>();
    fuzz::require(same_scan(scan_journal(*pieces, look.recorded, by_pieces.get(), *buffer), scan));
    fuzz::require(same_store(*by_pieces, store->state));
    fuzz::require(bounds.begun == bounds.ended && bounds.begun <= 1);
    fuzz::require(!store->state.observers.step_open);
    fuzz::require(bounds.cells <= scan.cells);
    if (scan.state != JournalState::Matches) {
        fuzz::require(same_store(store->state, *untouched));
        fuzz::require(scan.records == 0 || scan.state == JournalState::Mismatch);
        return;
    }
    fuzz::require(scan.whole_bytes >= kJournalHeaderBytes);
    fuzz::require(scan.torn == (scan.whole_bytes < size));
    fuzz::require(bounds.begun == (scan.records > 0 ? 1 : 0));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    replay_or_refuse(data, size);
    const std::vector<std::uint8_t> fixed = with_checksums(data, size);
    replay_or_refuse(fixed.data(), fixed.size());
    return 0;
}
