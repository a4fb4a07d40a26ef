// The word run-length code: runs of four or more equal codes become RUN_TAG, count, value.
#include "mapset/wordcode.h"

#include <algorithm>

namespace vellori {

namespace {

constexpr int MIN_RUN = 4;  // shorter runs cost no more as literals

std::uint16_t* write_run(std::uint16_t* out, std::uint8_t code, int length) {
    if (length >= MIN_RUN) {
        *out++ = RUN_TAG;
        *out++ = static_cast<std::uint16_t>(length);
        *out++ = code;
        return out;
    }
    return std::fill_n(out, length, static_cast<std::uint16_t>(code));
}

// Writes run_count cells of the value's low byte, refusing a run that would pass capacity.
std::uint16_t expand(DecoderState& state, std::uint8_t* buffer, std::int16_t& position,
                     std::int16_t capacity, std::uint16_t value) {
    const int end = position + state.run_count;  // int: a count of 32768 or more cannot wrap
    if (end > capacity) return 2;
    std::fill(buffer + position, buffer + end, static_cast<std::uint8_t>(value));
    position = static_cast<std::int16_t>(end);
    state.run_state = STATE_LITERAL;
    return 0;
}

}  // namespace

std::int16_t ENCODE_PLANE(std::uint16_t* words, const LevelStore& store, int level, int plane) {
    const std::uint8_t* cells = (plane == 0 ? store.map_plane : store.obj_plane).data() + level * LEVEL_CELLS;
    std::uint16_t* out = words;
    int run_start = 0;
    for (int c = 1; c <= LEVEL_CELLS; ++c) {
        if (c == LEVEL_CELLS || cells[c] != cells[run_start]) {
            out = write_run(out, cells[run_start], c - run_start);
            run_start = c;
        }
    }
    *out++ = PLANE_MARK;
    return static_cast<std::int16_t>(out - words);
}

std::uint16_t DECODE_WORD(DecoderState& state, std::uint8_t* buffer, std::int16_t& position,
                          std::int16_t capacity, std::uint16_t word) {
    if (word == RUN_TAG) {
        if (state.run_state != STATE_LITERAL) return 4;
        state.run_state = STATE_COUNT;
        return 0;
    }
    switch (state.run_state) {
    case STATE_COUNT:
        state.run_count = word;
        state.run_state = STATE_VALUE;
        return 0;
    case STATE_VALUE:
        return expand(state, buffer, position, capacity, word);
    case STATE_LITERAL:
        if (word >= 256) return word;
        state.run_count = 1;
        return expand(state, buffer, position, capacity, word);
    default:
        return 3;
    }
}

}  // namespace vellori
