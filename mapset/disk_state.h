// The damage found while the map files loaded, per level: what the run knows of how the files on
// disk differ from what they were meant to hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mapset/format/wordcode.h"

namespace vellori {

constexpr int kDamageLevels = 10;

// What went wrong while a level loaded, as flags: a level can go wrong in several ways at once.
// The level still shows what the loading rules give it; these only say that it is not what the
// file meant to hold.
enum class DamageKind : std::uint8_t {
    None = 0,
    Refused = 1 << 0,     // the HEAD file does not list the level
    ReadError = 1 << 1,   // reading the file failed (not its end)
    CutShort = 1 << 2,    // the file ended inside the level's header or a plane
    Decoder = 1 << 3,     // the decoder gave up on a word (decoder_result says why)
    CellCount = 1 << 4,   // a plane decoded to other than 4096 cells
    NotLiteral = 1 << 5,  // decoding began inside a run left open by an earlier fault
};

constexpr DamageKind operator|(DamageKind a, DamageKind b) {
    return static_cast<DamageKind>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr DamageKind operator&(DamageKind a, DamageKind b) {
    return static_cast<DamageKind>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr DamageKind& operator|=(DamageKind& a, DamageKind b) { return a = a | b; }
// Whether kinds holds kind.
constexpr bool has(DamageKind kinds, DamageKind kind) { return (kinds & kind) != DamageKind::None; }

struct LevelDamage {
    DamageKind kinds = DamageKind::None;
    Decoded decoder_result = Decoded::More;  // the first fault of the decoder, with DamageKind::Decoder
    std::array<std::int16_t, 2> cells{};     // cells each plane decoded to (map, obj)
};

struct LoadDamage {
    std::array<LevelDamage, kDamageLevels> levels{};
    bool head_read_error = false;  // the HEAD file's table ended in a read error
    // The first save after a damaged load kept the files as read (*.damaged): later saves of
    // the run need not keep them again.
    bool originals_kept = false;

    bool any() const {
        for (const LevelDamage& level : levels) {
            if (level.kinds != DamageKind::None) return true;
        }
        return false;
    }
};

// Writes "level  n: what went wrong, ..." for a damaged level (n from 1), without a newline.
void describe_damage(const LevelDamage& damage, int level, char* text, std::size_t size);

}  // namespace vellori
