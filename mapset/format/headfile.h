// The HEAD file: the table of offsets at which each level's header starts in the MAP file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "mapset/format/load_messages.h"
#include "mapset/levelstore.h"

namespace vellori {

constexpr int kHeadEntries = 100;  // entries in a HEAD file written by saving
constexpr int kHeadFileBytes = 2 + 4 * kHeadEntries;

// What a save that rewrites both files in place puts in the HEAD file's tag while it rewrites
// the MAP file: a save cut off there leaves a set that is refused, not one read through the old
// offsets.
constexpr std::uint16_t kHeadRewriteMark = 0x5356;

using HeadEntries = std::array<std::uint32_t, kHeadEntries>;
using HeadFileBytes = std::array<std::uint8_t, kHeadFileBytes>;

// Reads the HEAD file at path into level_offsets and level_count; false when the file cannot be
// opened or its tag is wrong, with the reason added to said (of no level).
// At most kOffsetSlots entries are read; a longer table ends the reading there.
// A table that ends in a read error sets store.damage.head_read_error. The test seam
// fail_read_at makes reading at or past that offset of the file fail.
bool read_head(LevelStore& store, LoadMessages& said, const char* path,
               std::optional<std::int64_t> fail_read_at = std::nullopt);

// The bytes of a HEAD file with these entries: the tag, then every entry little-endian.
HeadFileBytes head_file_bytes(const HeadEntries& entries);

}  // namespace vellori
