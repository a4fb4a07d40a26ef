// Damage found while loading, in words: one line a level for the start-up and --check.
#include <cstdio>

#include "mapset/disk_state.h"

namespace vellori {

namespace {

// Builds a level's line by appending to the caller's buffer: the level's number counted from one,
// the kinds found in the order of the table, then the decoder's result and the cell counts, which
// need values from the damage record.
struct KindText {
    DamageKind kind;
    const char* text;
};

constexpr KindText kKindTexts[] = {
    {DamageKind::Refused, "not listed in maphead.wl1"},
    {DamageKind::ReadError, "read error"},
    {DamageKind::CutShort, "file ends early"},
    {DamageKind::NotLiteral, "began in a broken run"},
};

const char* decoder_text(Decoded result) {
    switch (result) {
    case Decoded::RunTooLong:
        return "run too long";
    case Decoded::TagInRun:
        return "run tag inside a run";
    default:
        return "bad decoder state";
    }
}

}  // namespace

void describe_damage(const LevelDamage& damage, int level, char* text, std::size_t size) {
    std::size_t at = 0;
    const auto add = [&](const char* format, auto... values) {
        // snprintf returns the full length even when it cuts the text short, so at can pass size;
        // without this check size - at would wrap round.
        if (at >= size) return;
        const int n = std::snprintf(text + at, size - at, format, values...);
        if (n > 0) at += static_cast<std::size_t>(n);
    };
    add("level %2d:", level + 1);
    // Level 2 with a read error and a short file gives "level  3: read error, file ends early".
    const char* separator = " ";
    for (const KindText& entry : kKindTexts) {
        if (!has(damage.kinds, entry.kind)) continue;
        add("%s%s", separator, entry.text);
        separator = ", ";
    }
    if (has(damage.kinds, DamageKind::Decoder)) {
        add("%s%s", separator, decoder_text(damage.decoder_result));
        separator = ", ";
    }
    if (has(damage.kinds, DamageKind::CellCount)) {
        add("%smap %d, obj %d cells", separator, damage.cells[0], damage.cells[1]);
    }
}

}  // namespace vellori
