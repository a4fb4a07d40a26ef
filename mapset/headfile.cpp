// Reading the HEAD file into the offset table, and the bytes of the HEAD file that saving writes.
#include "mapset/headfile.h"

#include <cstdio>

#include "mapset/bytes.h"
#include "mapset/regular_file.h"

namespace vellori {

namespace {

std::int16_t refuse(Console& console, std::FILE* file) {
    print(console, "BAD header\n");
    std::fclose(file);
    return 1;
}

// Reads entries until an EMPTY_SLOT, the end of the file or a full table; returns how many.
std::int16_t read_entries(std::FILE* file, std::array<std::uint32_t, OFFSET_SLOTS>& offsets) {
    std::int16_t count = 0;
    std::uint8_t entry[4];
    while (count < OFFSET_SLOTS && std::fread(entry, 1, sizeof entry, file) == sizeof entry) {
        const std::uint32_t offset = get32(entry);
        if (offset == EMPTY_SLOT) break;
        offsets[count++] = offset;
    }
    return count;
}

}  // namespace

std::int16_t READ_HEAD(LevelStore& store, Console& console, const char* path) {
    bool not_regular = false;
    std::FILE* file = open_regular_file(path, not_regular);
    if (file == nullptr) {
        print(console, "Error on HEAD file open '");
        print(console, path);
        print(console, "'\n");
        if (not_regular) {
            print(console, "Not a regular file: '");
            print(console, path);
            print(console, "'\n");
        }
        return 1;
    }
    std::uint8_t tag[2];
    if (std::fread(tag, 1, sizeof tag, file) != sizeof tag || get16(tag) != HEAD_TAG) {
        return refuse(console, file);
    }
    const std::int16_t count = read_entries(file, store.level_offsets);
    // The table ends at a read error as at the end of the file; the levels it leaves out are
    // then recorded as damaged by a read error.
    store.damage.head_read_error = std::ferror(file) != 0;
    std::fclose(file);
    store.level_count = count;
    return 0;
}

HeadFileBytes head_file_bytes(const HeadEntries& entries) {
    HeadFileBytes bytes{};
    std::uint8_t* p = put16(bytes.data(), HEAD_TAG);
    for (std::uint32_t entry : entries) p = put32(p, entry);
    return bytes;
}

}  // namespace vellori
