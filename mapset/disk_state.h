// What the run knows of the map files on disk: the damage found while loading, per level, and
// the outcome of the last save.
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

constexpr std::size_t kSaveMessageBytes = 76;

// How the last save ended, beyond its status: what the status row should say.
struct SaveReport {
    std::int16_t status = 0;                        // what save_maps returned
    bool backup_failed = false;                     // a .old copy could not be made; the earlier one is whole
    bool dir_not_synced = false;                    // saved, but a directory could not be flushed to disk
    bool in_place = false;                          // both files were rewritten in place, not replaced
    bool originals_kept = false;                    // this save kept the damaged files as *.damaged
    int calls = 0;                                  // system calls the save made (for the fault-injection test)
    std::array<char, kSaveMessageBytes> message{};  // for the status row; empty: nothing to add
};

}  // namespace vellori
