// Reading the HEAD file into the offset table, and the bytes of the HEAD file that saving writes.
#include "mapset/format/headfile.h"

#include <cstdio>

#include "files/regular_file.h"
#include "mapset/format/bytes.h"

namespace vellori {

namespace {

std::int16_t refuse(Console& console, std::FILE* file) {
    print(console, "BAD header\n");
    std::fclose(file);
    return 1;
}

// Reads entries until an kEmptySlot, the end of the file or a full table; returns how many.
// read_error tells a table that ended in a read error from one that ended with the file.
std::int16_t read_entries(std::FILE* file, std::array<std::uint32_t, kOffsetSlots>& offsets, std::int64_t fail_read_at,
                          bool& read_error) {
    std::int16_t count = 0;
    std::uint8_t entry[4];
    std::int64_t at = 2;
    read_error = false;
    while (count < kOffsetSlots) {
        if (fail_read_at >= 0 && at + 4 > fail_read_at) {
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

std::int16_t read_head(LevelStore& store, Console& console, const char* path) {
    return read_head(store, console, path, -1);
}

std::int16_t read_head(LevelStore& store, Console& console, const char* path, std::int64_t fail_read_at) {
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
    std::uint8_t tag[2] = {};  // a file cut short must not be read as the mark
    if (std::fread(tag, 1, sizeof tag, file) != sizeof tag || get16(tag) != kHeadTag) {
        if (get16(tag) == kHeadRewriteMark) {
            print(console, "A save that rewrote the map files in place was cut off:\n");
            print(console, "maptemp.old and maphead.old hold the set before it, if that save made them\n");
        }
        return refuse(console, file);
    }
    // The table ends at a read error as at the end of the file; the levels it leaves out are
    // then recorded as damaged by a read error.
    const std::int16_t count = read_entries(file, store.level_offsets, fail_read_at, store.damage.head_read_error);
    std::fclose(file);
    store.level_count = count;
    return 0;
}

HeadFileBytes head_file_bytes(const HeadEntries& entries) {
    HeadFileBytes bytes{};
    std::uint8_t* p = put16(bytes.data(), kHeadTag);
    for (std::uint32_t entry : entries) p = put32(p, entry);
    return bytes;
}

}  // namespace vellori
