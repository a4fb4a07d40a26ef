// The recovery journal's file format: its layout, the CRC that guards it, and the header's and
// the records' bytes, shared by the writer and the reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "files/set_names.h"
#include "mapset/levelstore.h"
#include "mapset/save/set_identity.h"

namespace vellori {

// The file, all numbers little-endian:
//   header, 128 bytes: "VLJRNL01", u64 creation time (seconds since 1970), then for the HEAD file
//     and the MAP file as loaded: the name in 16 bytes (zero-padded), u64 size, i64 and u32 the
//     modification time's seconds and nanoseconds, u32 zero, u64 inode; at byte 112 the flags
//     (bit 0: incomplete, a write failed while editing and later changes are missing), zeros up
//     to the last 4 bytes, a CRC-32 of all bytes before them.
//   records, one per editing step that changed something: u32 payload length, u32 sequence
//     number (0 for the first), u8 step kind (for a report; kinds added later replay alike), u8
//     zero, u16 level, u32 CRC-32 of the 12 bytes
//     before it and of the payload; then the payload, a list of entries:
//       'C', u32 first cell, u32 count, count codes: cells first..first+count-1, where cell
//            a is plane a / 40960 (0 map, 1 object) at index a % 40960 (cell_index);
//       'T', u8 level, 16 bytes: the level's new title.
// A record holds the values after its step. A record that is short or whose checksum or
// content is wrong ends the journal: it and everything after it are never replayed.
constexpr std::size_t kJournalHeaderBytes = 128;
constexpr std::size_t kRecordHeaderBytes = 16;
constexpr std::size_t kCellAddresses = 2 * kLevels * kLevelCells;
constexpr std::size_t kCellEntryBytes = 9;        // 'C', first, count
constexpr std::size_t kTitleEntryBytes = 2 + 16;  // 'T', level, title
// Runs of changed cells closer than an entry's own bytes are written as one, so no record holds
// more than every cell once, one entry's bytes and every title.
constexpr std::size_t kMaxRecordPayload = kCellAddresses + kCellEntryBytes + kLevels * kTitleEntryBytes;

// One record with its header: what the writer lays out and the reader reads back.
using JournalBuffer = std::array<std::uint8_t, kRecordHeaderBytes + kMaxRecordPayload>;

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0);

// Where the fields lie, for the writer and the reader alone.
namespace journal {

constexpr char kMagic[8] = {'V', 'L', 'J', 'R', 'N', 'L', '0', '1'};
constexpr std::size_t kFileEntryBytes = 48;
constexpr std::size_t kFilesAt = 16;
constexpr std::size_t kFlagsAt = kFilesAt + 2 * kFileEntryBytes;
constexpr std::uint8_t kIncomplete = 1;
constexpr std::size_t kHeaderCrcAt = kJournalHeaderBytes - 4;
constexpr std::size_t kRecordCrcAt = 12;
constexpr std::uint8_t kCellEntry = 'C';
constexpr std::uint8_t kTitleEntry = 'T';
constexpr std::size_t kPlaneCells = kLevels * kLevelCells;

std::uint64_t get64(const std::uint8_t* p);

// Lays out a header of a journal of files, made at created.
void make_header(std::uint8_t* p, const SetIdentity& files, std::int64_t created);
// Reads the header's entry of one file into id; false when it does not name the file it should.
bool get_file_entry(const std::uint8_t* p, const char* name, FileIdentity& id);
// The names the header gives the HEAD file and the MAP file, in that order.
inline constexpr const char* kFileNames[2] = {kSetHeadPath, kSetMapPath};

}  // namespace journal

}  // namespace vellori
