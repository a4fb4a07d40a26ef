// The word run-length code in which every plane is stored: encoder and word-at-a-time decoder.
#pragma once

#include <cstdint>

#include "mapset/store_observer.h"

namespace vellori {

struct LevelStore;

constexpr std::uint16_t kStateLiteral = 0x9ABC;
constexpr std::uint16_t kStateCount = 0x1234;
constexpr std::uint16_t kStateValue = 0x5678;
constexpr int kMaxPlaneWords = 4097;

// The decoder's state lives for the whole run, across planes and levels; nothing resets it.
struct DecoderState {
    std::uint16_t run_state = kStateLiteral;
    std::uint16_t run_count = 1;
};

// Encodes one plane of a level into words (room for 4097); returns the count.
std::int16_t encode_plane(std::uint16_t* words, const LevelStore& store, int level, Plane plane);

// What the decoder made of one word.
enum class Decoded : std::uint8_t {
    More,        // taken: the plane goes on
    PlaneEnd,    // a word of 256 or more where a literal was due: the plane ends at that word
    RunTooLong,  // the cells would pass the buffer's capacity: nothing written
    BadState,    // the decoder's state is none of its three
    TagInRun,    // a run tag where a run's count or value was due
};

// Whether the decoder gave up on the word: the plane is broken there.
constexpr bool is_fault(Decoded decoded) { return decoded != Decoded::More && decoded != Decoded::PlaneEnd; }

// Takes one word of a plane.
Decoded decode_word(DecoderState& state, std::uint8_t* buffer, std::int16_t& position, std::int16_t capacity,
                    std::uint16_t word);

// Passes count little-endian words from bytes to decode_word in turn while it gives More; returns
// the last result and sets taken to the number of words passed (the last of them is the one that
// ended the plane, or the fault). The loader's fast path.
Decoded decode_words(DecoderState& state, std::uint8_t* buffer, std::int16_t& position, std::int16_t capacity,
                     const std::uint8_t* bytes, int count, int& taken);

}  // namespace vellori
