// Reading the HEAD file into the offset table, and the bytes of the HEAD file that saving writes.
#include "mapset/format/headfile.h"

#include <cstdio>
#include <optional>

#include "files/regular_file.h"
#include "mapset/format/bytes.h"

namespace vellori {

namespace {

bool refuse(LoadMessages& said, const char* path, std::FILE* file) {
    said.add(LoadNote::HeadBadTag, std::nullopt, path);
    std::fclose(file);
    return false;
}

// Reads entries until an kEmptySlot, the end of the file or a full table; returns how many.
// read_error tells a table that ended in a read error from one that ended with the file.
std::int16_t read_entries(std::FILE* file, std::array<std::uint32_t, kOffsetSlots>& offsets,
                          std::optional<std::int64_t> fail_read_at, bool& read_error) {
    std::int16_t count = 0;
    std::uint8_t entry[4];
    std::int64_t at = 2;
    read_error = false;
    while (count < kOffsetSlots) {
        if (fail_read_at && at + 4 > *fail_read_at) {
            read_error = true;
            break;
        }
        if (std::fread(entry, 1, sizeof entry, file) != sizeof entry) {
            read_error = std::ferror(file) != 0;
            break;
        }
        at += 4;
        const std::uint32_t offset = get32(entry);
        if (offset == kEmptySlot) break;
        offsets[count++] = offset;
    }
    return count;
}

}  // namespace

bool read_head(LevelStore& store, LoadMessages& said, const char* path, std::optional<std::int64_t> fail_read_at) {
    bool not_regular = false;
    std::FILE* file = open_regular_file(path, not_regular);
    if (file == nullptr) {
        said.add(LoadNote::HeadNotOpened, std::nullopt, path);
        if (not_regular) said.add(LoadNote::HeadNotRegular, std::nullopt, path);
        return false;
    }
    std::uint8_t tag[2] = {};  // a file cut short must not be read as the mark
    if (std::fread(tag, 1, sizeof tag, file) != sizeof tag || get16(tag) != kHeadTag) {
        if (get16(tag) == kHeadRewriteMark) said.add(LoadNote::HeadRewriteCut, std::nullopt, path);
        return refuse(said, path, file);
    }
    // The table ends at a read error as at the end of the file; the levels it leaves out are
    // then recorded as damaged by a read error.
    const std::int16_t count = read_entries(file, store.level_offsets, fail_read_at, store.damage.head_read_error);
    std::fclose(file);
    store.level_count = count;
    return true;
}

HeadFileBytes head_file_bytes(const HeadEntries& entries) {
    HeadFileBytes bytes{};
    std::uint8_t* p = put16(bytes.data(), kHeadTag);
    for (std::uint32_t entry : entries) p = put32(p, entry);
    return bytes;
}

}  // namespace vellori
