// The word run-length code: runs of four or more equal codes become kRunTag, count, value.
#include "mapset/format/wordcode.h"

#include <algorithm>

#include "mapset/levelstore.h"

namespace vellori {

namespace {

constexpr int kMinRun = 4;  // shorter runs cost no more as literals

std::uint16_t* write_run(std::uint16_t* out, std::uint8_t code, int length) {
    if (length >= kMinRun) {
        *out++ = kRunTag;
        *out++ = static_cast<std::uint16_t>(length);
        *out++ = code;
        return out;
    }
    return std::fill_n(out, length, static_cast<std::uint16_t>(code));
}

// Writes run_count cells of the value's low byte, refusing a run that would pass capacity.
[[gnu::always_inline]] inline Decoded expand(DecoderState& state, std::uint8_t* buffer, std::int16_t& position,
                                             std::int16_t capacity, std::uint16_t value) {
    const int end = position + state.run_count;  // int: a count of 32768 or more cannot wrap
    if (end > capacity) return Decoded::RunTooLong;
    const auto code = static_cast<std::uint8_t>(value);
    if (state.run_count == 1) {
        buffer[position] = code;  // most words are literals: spare them a call to fill
    } else {
        std::fill(buffer + position, buffer + end, code);
    }
    position = static_cast<std::int16_t>(end);
    state.run_state = kStateLiteral;
    return Decoded::More;
}

// The decoder itself, inlined into the loader's loop over a block of words.
[[gnu::always_inline]] inline Decoded decode_one(DecoderState& state, std::uint8_t* buffer, std::int16_t& position,
                                                 std::int16_t capacity, std::uint16_t word) {
    if (word == kRunTag) {
        if (state.run_state != kStateLiteral) return Decoded::TagInRun;
        state.run_state = kStateCount;
        return Decoded::More;
    }
    switch (state.run_state) {
    case kStateCount:
        state.run_count = word;
        state.run_state = kStateValue;
        return Decoded::More;
    case kStateValue:
        return expand(state, buffer, position, capacity, word);
    case kStateLiteral:
        if (word >= 256) return Decoded::PlaneEnd;
        state.run_count = 1;
        return expand(state, buffer, position, capacity, word);
    default:
        return Decoded::BadState;
    }
}

// Copies the literals at the front of the words (words below 256, taken while a literal is
// expected and the buffer has room) and returns how many: the same cells, position and state
// that decode_word would give them one by one, without its tests for every word.
int copy_literals(std::uint8_t* buffer, int at, const std::uint8_t* bytes, int most) {
    int n = 0;
    while (n < most && bytes[2 * n + 1] == 0) {
        buffer[at + n] = bytes[2 * n];
        ++n;
    }
    return n;
}

}  // namespace

std::int16_t encode_plane(std::uint16_t* words, const LevelStore& store, int level, Plane plane) {
    const std::uint8_t* cells = (plane == Plane::Map ? store.map_plane : store.obj_plane).data() + level * kLevelCells;
    std::uint16_t* out = words;
    for (int c = 0; c < kLevelCells;) {
        const std::uint8_t code = cells[c];
        int end = c + 1;
        while (end < kLevelCells && cells[end] == code) ++end;
        out = write_run(out, code, end - c);
        c = end;
    }
    *out++ = kPlaneMark;
    return static_cast<std::int16_t>(out - words);
}

Decoded decode_word(DecoderState& state, std::uint8_t* buffer, std::int16_t& position, std::int16_t capacity,
                    std::uint16_t word) {
    return decode_one(state, buffer, position, capacity, word);
}

// The state and position are kept in locals here, so that the compiler need not reload them
// after every cell written through the byte buffer.
Decoded decode_words(DecoderState& state, std::uint8_t* buffer, std::int16_t& position, std::int16_t capacity,
                     const std::uint8_t* bytes, int count, int& taken) {
    DecoderState local = state;
    std::int16_t at = position;
    Decoded result = Decoded::More;
    int i = 0;
    while (i < count && result == Decoded::More) {
        if (local.run_state == kStateLiteral) {
            const int n = copy_literals(buffer, at, bytes + 2 * i, std::min(count - i, capacity - at));
            if (n > 0) {
                at = static_cast<std::int16_t>(at + n);
                i += n;
                local.run_count = 1;
                continue;
            }
        }
        const auto word = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        result = decode_one(local, buffer, at, capacity, word);
        ++i;
    }
    state = local;
    position = at;
    taken = i;
    return result;
}

}  // namespace vellori
