// The word run-length code in which every plane is stored: encoder and word-at-a-time decoder.
#pragma once

#include <cstdint>

#include "mapset/levelstore.h"

namespace vellori {

constexpr std::uint16_t kStateLiteral = 0x9ABC;
constexpr std::uint16_t kStateCount = 0x1234;
constexpr std::uint16_t kStateValue = 0x5678;
constexpr int kMaxPlaneWords = 4097;

// The decoder's state lives for the whole run, across planes and levels; nothing resets it.
struct DecoderState {
    std::uint16_t run_state = kStateLiteral;
    std::uint16_t run_count = 1;
};

// Encodes one plane (0 map, other obj) of a level into words (room for 4097); returns the count.
std::int16_t encode_plane(std::uint16_t* words, const LevelStore& store, int level, int plane);

// Takes one word of a plane: 0 to go on, 2/3/4 for a fault, the word itself (256 or more) at the
// end of the plane.
std::uint16_t decode_word(DecoderState& state, std::uint8_t* buffer, std::int16_t& position, std::int16_t capacity,
                          std::uint16_t word);

// Passes count little-endian words from bytes to decode_word in turn while it returns 0; returns
// the last result and sets taken to the number of words passed. The loader's fast path.
std::uint16_t decode_words(DecoderState& state, std::uint8_t* buffer, std::int16_t& position, std::int16_t capacity,
                           const std::uint8_t* bytes, int count, int& taken);

}  // namespace vellori
