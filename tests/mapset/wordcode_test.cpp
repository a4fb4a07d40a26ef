// The word run-length code: the encoder's output at its boundaries, the decoder word by word.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "mapset/wordcode.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::PrintTo;

using Words = std::vector<std::uint16_t>;
using Cells = std::array<std::uint8_t, LEVEL_CELLS>;

// Counted from zero, so this level's cells begin at 7 * 4096 = 28672 in a plane, with another
// level's cells right before them.
constexpr int LEVEL = 7;

struct EncodeCase {
    const char* name;
    void (*fill)(Cells&);  // cells start as 0
    Words words;           // the whole encoded plane; empty: checked by the test itself
};

// Neighbours always differ here, so no run forms and each cell costs a word: 4096 literals and the
// mark make 4097 words, which still fit the test's 4100.
Words alternating_literals() {
    Words words;
    for (int i = 0; i < LEVEL_CELLS; ++i) words.push_back(static_cast<std::uint16_t>(i % 2));
    words.push_back(PLANE_MARK);
    return words;
}

// In each row the literals and the run counts add up to the 4096 cells, as in 60 + 8 + 4028. Four
// equal codes are the shortest run; three stay literals, since a run's tag, count and value take
// three words anyway. Rows of the level are 64 cells, so the run at 60 to 67 shows that a row end
// does not split it.
const EncodeCase ENCODE_CASES[] = {
    {"one code", [](Cells& c) { c.fill(0x6C); }, {RUN_TAG, 4096, 0x6C, PLANE_MARK}},
    {"ten then the rest",
     [](Cells& c) { std::fill_n(c.begin(), 10, 1); },
     {RUN_TAG, 10, 1, RUN_TAG, 4086, 0, PLANE_MARK}},
    {"three equal are literals",
     [](Cells& c) {
         c[0] = c[1] = c[2] = 5;
         c[3] = 7;
     },
     {5, 5, 5, 7, RUN_TAG, 4092, 0, PLANE_MARK}},
    {"four equal are a run",
     [](Cells& c) { std::fill_n(c.begin(), 4, 9); },
     {RUN_TAG, 4, 9, RUN_TAG, 4092, 0, PLANE_MARK}},
    {"run across a row end",
     [](Cells& c) { std::fill_n(c.begin() + 60, 8, 3); },
     {RUN_TAG, 60, 0, RUN_TAG, 8, 3, RUN_TAG, 4028, 0, PLANE_MARK}},
    {"last cell alone", [](Cells& c) { c[4095] = 0xFF; }, {RUN_TAG, 4095, 0, 0xFF, PLANE_MARK}},
    {"first cell alone, then three",
     [](Cells& c) {
         // The order matters: the fill covers the whole level, then both ends are overwritten,
         // leaving 4092 twos between one literal and three.
         c.fill(2);
         c[0] = 1;
         c[4093] = c[4094] = c[4095] = 4;
     },
     {1, RUN_TAG, 4092, 2, 4, 4, 4, PLANE_MARK}},
    {"no repeats",
     [](Cells& c) {
         for (int i = 0; i < LEVEL_CELLS; ++i) c[i] = static_cast<std::uint8_t>(i % 2);
     },
     alternating_literals()},
};

class EncodePlane : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodePlane, WritesTheCodeAndDecodesBack) {
    const EncodeCase& c = GetParam();
    Cells cells{};
    c.fill(cells);
    auto store = std::make_unique<LevelStore>();
    std::copy(cells.begin(), cells.end(), store->obj_plane.begin() + LEVEL * LEVEL_CELLS);
    store->map_plane.fill(0x42);  // the other plane and the other levels must not leak in
    // The cell just before the level in the same plane: an encoder starting one cell early would
    // put 0x43 at the front of its output.
    store->obj_plane[LEVEL * LEVEL_CELLS - 1] = 0x43;

    std::array<std::uint16_t, 4100> out{};
    const std::int16_t count = ENCODE_PLANE(out.data(), *store, LEVEL, 1);
    EXPECT_EQ(Words(out.begin(), out.begin() + count), c.words);

    DecoderState state;
    std::array<std::uint8_t, 6400> buffer{};
    std::int16_t position = 0;
    std::uint16_t result = 0;
    // Any result but 0 stops the loop, so ending with PLANE_MARK shows that no earlier word was
    // refused or taken for an end.
    for (int i = 0; i < count && result == 0; ++i) {
        result = DECODE_WORD(state, buffer.data(), position, 6399, out[i]);
    }
    EXPECT_EQ(result, PLANE_MARK);
    // The mark itself writes no cell, so the position stays at the 4096 cells decoded before it.
    EXPECT_EQ(position, LEVEL_CELLS);
    EXPECT_TRUE(std::equal(cells.begin(), cells.end(), buffer.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodePlane, ::testing::ValuesIn(ENCODE_CASES), test::CaseName{});

TEST(EncodePlane, SelectsTheMapPlane) {
    auto store = std::make_unique<LevelStore>();
    std::fill_n(store->map_plane.begin() + 2 * LEVEL_CELLS, LEVEL_CELLS, 0x11);
    std::array<std::uint16_t, 4100> out{};
    ASSERT_EQ(ENCODE_PLANE(out.data(), *store, 2, 0), 4);
    // A level of one repeated code takes four words whichever code it is, so the count cannot tell
    // the planes apart; the run's value can.
    EXPECT_EQ(out[2], 0x11);
}

// One stream fed to DECODE_WORD from a given state. Result 0 means go on; in the literal state a
// word of 256 or more that is not the tag comes back as the result. The rows also show 2 for a
// literal or run that would pass the capacity, 3 for a word met in an unknown state, and 4 for a
// tag where none may stand.
struct DecodeCase {
    const char* name;
    DecoderState before;
    std::int16_t position;
    Words words;
    Words results;  // one for each word
    std::int16_t position_after;
    // run_count keeps the length of the last run once it is written, and a literal sets it back to
    // 1, even one refused at capacity. A refused run stays in STATE_VALUE with its count, and the
    // position does not move.
    DecoderState after;
    // A 0 after the expected cells shows that the run stopped there. The list may be shorter than
    // the run, and only the listed cells are compared.
    std::vector<std::uint8_t> cells;  // the buffer from the starting position on
};

// One less than the buffer's 6400, so cell 6399 is a guard that must stay 0. From 6390 a run of 9
// ends exactly at 6399 and fits; a run of 10 is refused. In 16 bits, 100 + 65535 would wrap to 99
// and seem to fit.
constexpr std::int16_t CAPACITY = 6399;
constexpr DecoderState LITERAL{STATE_LITERAL, 1};

// clang-format off
const DecodeCase DECODE_CASES[] = {
    {"literal", LITERAL, 0, {0x05}, {0}, 1, LITERAL, {0x05}},
    {"literal 255", LITERAL, 0, {0xFF}, {0}, 1, LITERAL, {0xFF}},
    {"256 ends the plane", LITERAL, 0, {256}, {256}, 0, LITERAL, {0}},
    {"plane mark ends the plane", LITERAL, 5, {PLANE_MARK}, {PLANE_MARK}, 5, LITERAL, {0}},
    {"run keeps the low byte", LITERAL, 0, {RUN_TAG, 3, 0x0105}, {0, 0, 0}, 3,
     {STATE_LITERAL, 3}, {5, 5, 5, 0}},
    {"tag twice, then the count", LITERAL, 0, {RUN_TAG, RUN_TAG, 2, 7}, {0, 4, 0, 0}, 2,
     {STATE_LITERAL, 2}, {7, 7, 0}},
    {"plane mark as a count", LITERAL, 0, {RUN_TAG, PLANE_MARK, 1}, {0, 0, 2}, 0,
     {STATE_VALUE, 8192}, {0}},
    {"count of 32768 cannot wrap", LITERAL, 100, {RUN_TAG, 0x8000, 1}, {0, 0, 2}, 100,
     {STATE_VALUE, 0x8000}, {0}},
    {"count 65535 cannot wrap", LITERAL, 100, {RUN_TAG, 0xFFFF, 1}, {0, 0, 2}, 100,
     {STATE_VALUE, 0xFFFF}, {0}},
    {"run of zero cells", LITERAL, 0, {RUN_TAG, 0, 9, 8}, {0, 0, 0, 0}, 1, LITERAL, {8, 0}},
    {"run ends at capacity", LITERAL, 6390, {RUN_TAG, 9, 1}, {0, 0, 0}, 6399,
     {STATE_LITERAL, 9}, {1, 1, 1}},
    {"run passes capacity", LITERAL, 6390, {RUN_TAG, 10, 1}, {0, 0, 2}, 6390,
     {STATE_VALUE, 10}, {0}},
    {"literal at capacity", {STATE_LITERAL, 30}, 6399, {4}, {2}, 6399, LITERAL, {}},
    {"tag where a value is due", LITERAL, 0, {RUN_TAG, 4, RUN_TAG, 6}, {0, 0, 4, 0}, 4,
     {STATE_LITERAL, 4}, {6, 6, 6, 6, 0}},
    {"pending value from before", {STATE_VALUE, 3}, 0, {0x2007}, {0}, 3,
     {STATE_LITERAL, 3}, {7, 7, 7, 0}},
    {"pending count from before", {STATE_COUNT, 1}, 0, {0x2000, 5}, {0, 2}, 0,
     {STATE_VALUE, 0x2000}, {0}},
    {"unknown state", {0x1111, 1}, 0, {5, 300, RUN_TAG}, {3, 3, 4}, 0, {0x1111, 1}, {0}},
};
// clang-format on

class DecodeWord : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeWord, GivesResultsPositionAndState) {
    const DecodeCase& c = GetParam();
    DecoderState state = c.before;
    std::array<std::uint8_t, 6400> buffer{};
    std::int16_t position = c.position;
    Words results;
    // Words are fed on after a nonzero result, unlike in the round trip above, so a row can show
    // how decoding resumes after a misplaced tag.
    for (std::uint16_t word : c.words)
        results.push_back(DECODE_WORD(state, buffer.data(), position, CAPACITY, word));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(position, c.position_after);
    EXPECT_EQ(state.run_state, c.after.run_state);
    EXPECT_EQ(state.run_count, c.after.run_count);
    const auto from = buffer.begin() + c.position;
    EXPECT_EQ(std::vector<std::uint8_t>(from, from + c.cells.size()), c.cells);
    EXPECT_EQ(buffer[6399], 0) << "no cell beyond capacity";
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeWord, ::testing::ValuesIn(DECODE_CASES), test::CaseName{});

// The loader's block decoder must give what DECODE_WORD gives word by word: the same results,
// cells, position and state, for streams of literals, runs, faults and end words, from any state,
// up to and at the buffer's capacity.
TEST(DecodeWords, AgreesWithDecodeWord) {
    // Each pick may land as a literal, count or value. One run of 4000 fits from the low starting
    // positions, but a second would reach past 6399 and is refused.
    constexpr std::uint16_t PICKS[] = {0, 1, 0x13, 0xFF, 256, 0x0105, RUN_TAG, PLANE_MARK, 3, 4, 4000};
    constexpr DecoderState STARTS[] = {{STATE_LITERAL, 1}, {STATE_COUNT, 1}, {STATE_VALUE, 7}, {0x1111, 1}};
    // A fixed seed gives the same 3000 streams on every run, so a trial number in a failure
    // message can be reproduced.
    std::uint32_t seed = 7;
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::uint8_t> bytes;
        // Gives 0 to 39 words; with none, both decoders must return 0, take nothing and leave the
        // state as it was.
        const int count = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 40;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            const std::uint16_t word = (seed >> 20) % 2 ? static_cast<std::uint16_t>((seed >> 8) % 256)
                                                        : PICKS[(seed >> 12) % std::size(PICKS)];
            test::append16(bytes, word);
        }
        // Four states and a choice of position that repeats every three trials share no factor, so
        // each state also starts at 6390, nine cells short of capacity.
        const DecoderState start = STARTS[trial % std::size(STARTS)];
        const auto from = static_cast<std::int16_t>(trial % 3 == 0 ? 6390 : trial % 50);

        DecoderState one = start, block = start;
        std::array<std::uint8_t, 6400> one_buffer{}, block_buffer{};
        std::int16_t one_position = from, block_position = from;
        std::uint16_t one_result = 0;
        int one_taken = 0;
        // The word that gives the first nonzero result counts as taken, and decode_words must
        // report its count the same way.
        while (one_taken < count && one_result == 0) {
            const auto word =
                static_cast<std::uint16_t>(bytes[2 * one_taken] | bytes[2 * one_taken + 1] << 8);
            one_result = DECODE_WORD(one, one_buffer.data(), one_position, 6399, word);
            ++one_taken;
        }
        int block_taken = 0;
        const std::uint16_t block_result =
            decode_words(block, block_buffer.data(), block_position, 6399, bytes.data(), count, block_taken);

        ASSERT_EQ(block_result, one_result) << "trial " << trial;
        ASSERT_EQ(block_taken, one_taken) << "trial " << trial;
        ASSERT_EQ(block_position, one_position) << "trial " << trial;
        ASSERT_EQ(block.run_state, one.run_state) << "trial " << trial;
        ASSERT_EQ(block.run_count, one.run_count) << "trial " << trial;
        ASSERT_EQ(block_buffer, one_buffer) << "trial " << trial;
    }
}

}  // namespace
}  // namespace vellori
