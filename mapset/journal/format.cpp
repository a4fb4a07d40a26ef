// The recovery journal's bytes: the CRC, and the header's file entries.
#include "mapset/journal/format.h"

#include <cstring>

#include "mapset/format/bytes.h"

namespace vellori {

namespace {

// Turns numbers and file identities into the journal's bytes and back, and computes the checksum
// over them. make_header fills a zeroed block field by field and seals it last with the CRC of all
// that precedes it; get_file_entry undoes put_file_entry for the reader. The table crc32 looks
// bytes up in is built at compile time.
constexpr std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = crc_table();

std::uint8_t* put64(std::uint8_t* p, std::uint64_t v) {
    p = put32(p, static_cast<std::uint32_t>(v));
    return put32(p, static_cast<std::uint32_t>(v >> 32));
}

void put_file_entry(std::uint8_t* p, const char* name, const FileIdentity& id) {
    std::memset(p, 0, journal::kFileEntryBytes);
    // The name and its terminator have to fit in 16 bytes, since the size goes in at byte 16.
    std::memcpy(p, name, std::strlen(name) + 1);  // with its terminator: a name field is zero-padded
    p = put64(p + 16, id.size);
    p = put64(p, static_cast<std::uint64_t>(id.mtime_sec));
    p = put32(p, id.mtime_nsec);
    p = put32(p, 0);
    put64(p, id.inode);
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
    // Undoes the final inversion of an earlier call, so a checksum can go on over a second buffer:
    // crc32(b, n, crc32(a, m)) is that of a followed by b.
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace journal {

std::uint64_t get64(const std::uint8_t* p) { return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32; }

bool get_file_entry(const std::uint8_t* p, const char* name, FileIdentity& id) {
    std::array<std::uint8_t, 16> want{};
    std::memcpy(want.data(), name, std::strlen(name));
    // All 16 bytes are compared, padding too, so a longer name that begins with the wanted one is
    // refused.
    if (std::memcmp(p, want.data(), want.size()) != 0) return false;
    id.exists = true;
    id.size = get64(p + 16);
    id.mtime_sec = static_cast<std::int64_t>(get64(p + 24));
    id.mtime_nsec = get32(p + 32);
    id.inode = get64(p + 40);
    return true;
}

void make_header(std::uint8_t* p, const SetIdentity& files, std::int64_t created) {
    std::memset(p, 0, kJournalHeaderBytes);
    std::memcpy(p, kMagic, sizeof kMagic);
    put64(p + 8, static_cast<std::uint64_t>(created));
    put_file_entry(p + kFilesAt, kFileNames[0], files.head);
    put_file_entry(p + kFilesAt + kFileEntryBytes, kFileNames[1], files.map);
    put32(p + kHeaderCrcAt, crc32(p, kHeaderCrcAt));
}

}  // namespace journal

}  // namespace vellori
