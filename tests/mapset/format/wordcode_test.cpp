// The word run-length code: the encoder's output at its boundaries, the decoder word by word.
#include "mapset/format/wordcode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::PrintTo;

using Words = std::vector<std::uint16_t>;
using Cells = std::array<std::uint8_t, kLevelCells>;

// Checks the encoder against exact word lists and the decoder against exact results, positions and
// states. Each encoded plane is also fed back through decode_word, so both sides must agree on the
// code. A cell is either one literal word or part of a run written as kRunTag, count and value,
// and a plane closes with kPlaneMark. The decoder keeps its state in DecoderState between words,
// which is why many cases start or end in the middle of a run. The last test holds decode_words to
// the behaviour of decode_word on generated streams.
constexpr int kLevel = 7;

struct EncodeCase {
    const char* name;
    void (*fill)(Cells&);  // cells start as 0
    Words words;           // the whole encoded plane; empty: checked by the test itself
};

// One word for each cell and the mark make 4097 words, the most a plane can need, since a run of
// four or more cells takes only three.
Words alternating_literals() {
    Words words;
    for (int i = 0; i < kLevelCells; ++i) words.push_back(static_cast<std::uint16_t>(i % 2));
    words.push_back(kPlaneMark);
    return words;
}

// A run starts at four equal cells: three would take three words either way. Rows do not matter,
// so cells 60 to 67 form a single run of 8, and the counts and literals of each case add up to
// 4096 cells.
const EncodeCase kEncodeCases[] = {
    {"one code", [](Cells& c) { c.fill(0x6C); }, {kRunTag, 4096, 0x6C, kPlaneMark}},
    {"ten then the rest",
     [](Cells& c) { std::fill_n(c.begin(), 10, 1); },
     {kRunTag, 10, 1, kRunTag, 4086, 0, kPlaneMark}},
    {"three equal are literals",
     [](Cells& c) {
         c[0] = c[1] = c[2] = 5;
         c[3] = 7;
     },
     {5, 5, 5, 7, kRunTag, 4092, 0, kPlaneMark}},
    {"four equal are a run",
     [](Cells& c) { std::fill_n(c.begin(), 4, 9); },
     {kRunTag, 4, 9, kRunTag, 4092, 0, kPlaneMark}},
    {"run across a row end",
     [](Cells& c) { std::fill_n(c.begin() + 60, 8, 3); },
     {kRunTag, 60, 0, kRunTag, 8, 3, kRunTag, 4028, 0, kPlaneMark}},
    {"last cell alone", [](Cells& c) { c[4095] = 0xFF; }, {kRunTag, 4095, 0, 0xFF, kPlaneMark}},
    {"first cell alone, then three",
     [](Cells& c) {
         c.fill(2);
         c[0] = 1;
         // Three equal cells at the very end stay literals too: 1 + 4092 + 3 cells fill the plane.
         c[4093] = c[4094] = c[4095] = 4;
     },
     {1, kRunTag, 4092, 2, 4, 4, 4, kPlaneMark}},
    {"no repeats",
     [](Cells& c) {
         for (int i = 0; i < kLevelCells; ++i) c[i] = static_cast<std::uint8_t>(i % 2);
     },
     alternating_literals()},
};

class EncodePlane : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodePlane, WritesTheCodeAndDecodesBack) {
    const EncodeCase& c = GetParam();
    Cells cells{};
    c.fill(cells);
    auto store = std::make_unique<LevelStore>();
    std::copy(cells.begin(), cells.end(), store->obj_plane.begin() + kLevel * kLevelCells);
    store->map_plane.fill(0x42);  // the other plane and the other levels must not leak in
    // This is the last cell of level 6, right before the plane under test; an encoder starting one
    // cell early would pick it up.
    store->obj_plane[kLevel * kLevelCells - 1] = 0x43;

    // Room for the longest plane, 4097 words.
    std::array<std::uint16_t, 4100> out{};
    const std::int16_t count = encode_plane(out.data(), *store, kLevel, Plane::Obj);
    EXPECT_EQ(Words(out.begin(), out.begin() + count), c.words);

    DecoderState state;
    std::array<std::uint8_t, 6400> buffer{};
    std::int16_t position = 0;
    Decoded result = Decoded::More;
    std::uint16_t last_word = 0;
    // Stops at the first result other than More, so an end or a fault before the final word shows
    // in last_word or in the position.
    for (int i = 0; i < count && result == Decoded::More; ++i) {
        result = decode_word(state, buffer.data(), position, 6399, out[i]);
        last_word = out[i];
    }
    EXPECT_EQ(result, Decoded::PlaneEnd);
    EXPECT_EQ(last_word, kPlaneMark);
    // The plane must come out complete, although the buffer would take more cells.
    EXPECT_EQ(position, kLevelCells);
    EXPECT_TRUE(std::equal(cells.begin(), cells.end(), buffer.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodePlane, ::testing::ValuesIn(kEncodeCases), test::CaseName{});

TEST(EncodePlane, SelectsTheMapPlane) {
    auto store = std::make_unique<LevelStore>();
    std::fill_n(store->map_plane.begin() + 2 * kLevelCells, kLevelCells, 0x11);
    std::array<std::uint16_t, 4100> out{};
    ASSERT_EQ(encode_plane(out.data(), *store, 2, Plane::Map), 4);
    // A plane of zeros also encodes to four words, so the count alone would not tell which plane
    // was read.
    EXPECT_EQ(out[2], 0x11);
}

struct DecodeCase {
    const char* name;
    DecoderState before;
    std::int16_t position;
    Words words;
    std::vector<Decoded> results;  // one for each word
    std::int16_t position_after;
    DecoderState after;
    // Many cases list one zero more than is written, which shows that the run stopped where it
    // should.
    std::vector<std::uint8_t> cells;  // the buffer from the starting position on
};

// One less than the buffer's size, so the last cell is left as a guard. From position 6390 a run
// of 9 ends exactly at capacity, while a run of 10 is refused whole.
constexpr std::int16_t kCapacity = 6399;
// A literal sets run_count to 1, even one refused at capacity, while a finished run leaves its own
// count behind.
constexpr DecoderState kLiteral{kStateLiteral, 1};
using enum Decoded;

// clang-format off
const DecodeCase kDecodeCases[] = {
    {"literal", kLiteral, 0, {0x05}, {More}, 1, kLiteral, {0x05}},
    {"literal 255", kLiteral, 0, {0xFF}, {More}, 1, kLiteral, {0xFF}},
    {"256 ends the plane", kLiteral, 0, {256}, {PlaneEnd}, 0, kLiteral, {0}},
    {"plane mark ends the plane", kLiteral, 5, {kPlaneMark}, {PlaneEnd}, 5, kLiteral, {0}},
    {"run keeps the low byte", kLiteral, 0, {kRunTag, 3, 0x0105}, {More, More, More}, 3,
     {kStateLiteral, 3}, {5, 5, 5, 0}},
    {"tag twice, then the count", kLiteral, 0, {kRunTag, kRunTag, 2, 7}, {More, TagInRun, More, More}, 2,
     {kStateLiteral, 2}, {7, 7, 0}},
    {"plane mark as a count", kLiteral, 0, {kRunTag, kPlaneMark, 1}, {More, More, RunTooLong}, 0,
     {kStateValue, 8192}, {0}},
    {"count of 32768 cannot wrap", kLiteral, 100, {kRunTag, 0x8000, 1}, {More, More, RunTooLong}, 100,
     {kStateValue, 0x8000}, {0}},
    {"count 65535 cannot wrap", kLiteral, 100, {kRunTag, 0xFFFF, 1}, {More, More, RunTooLong}, 100,
     {kStateValue, 0xFFFF}, {0}},
    {"run of zero cells", kLiteral, 0, {kRunTag, 0, 9, 8}, {More, More, More, More}, 1, kLiteral, {8, 0}},
    {"run ends at capacity", kLiteral, 6390, {kRunTag, 9, 1}, {More, More, More}, 6399,
     {kStateLiteral, 9}, {1, 1, 1}},
    {"run passes capacity", kLiteral, 6390, {kRunTag, 10, 1}, {More, More, RunTooLong}, 6390,
     {kStateValue, 10}, {0}},
    {"literal at capacity", {kStateLiteral, 30}, 6399, {4}, {RunTooLong}, 6399, kLiteral, {}},
    {"tag where a value is due", kLiteral, 0, {kRunTag, 4, kRunTag, 6}, {More, More, TagInRun, More}, 4,
     {kStateLiteral, 4}, {6, 6, 6, 6, 0}},
    {"pending value from before", {kStateValue, 3}, 0, {0x2007}, {More}, 3,
     {kStateLiteral, 3}, {7, 7, 7, 0}},
    {"pending count from before", {kStateCount, 1}, 0, {0x2000, 5}, {More, RunTooLong}, 0,
     {kStateValue, 0x2000}, {0}},
    {"unknown state", {0x1111, 1}, 0, {5, 300, kRunTag}, {BadState, BadState, TagInRun}, 0, {0x1111, 1}, {0}},
};
// clang-format on

class DecodeWord : public ::testing::TestWithParam<DecodeCase> {};

// With a doubled kRunTag, the second one gives TagInRun but the count stays due, so the 2 and 7
// after it still write two sevens. Counts such as 0x8000 must be refused with the position
// unchanged instead of wrapping the 16-bit position.
TEST_P(DecodeWord, GivesResultsPositionAndState) {
    const DecodeCase& c = GetParam();
    DecoderState state = c.before;
    std::array<std::uint8_t, 6400> buffer{};
    std::int16_t position = c.position;
    std::vector<Decoded> results;
    // Goes on after faults and end words, unlike the loader's use of a stream, so the state each
    // of them leaves is tested by the next word.
    for (std::uint16_t word : c.words) results.push_back(decode_word(state, buffer.data(), position, kCapacity, word));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(position, c.position_after);
    EXPECT_EQ(state.run_state, c.after.run_state);
    EXPECT_EQ(state.run_count, c.after.run_count);
    const auto from = buffer.begin() + c.position;
    EXPECT_EQ(std::vector<std::uint8_t>(from, from + c.cells.size()), c.cells);
    EXPECT_EQ(buffer[6399], 0) << "no cell beyond capacity";
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeWord, ::testing::ValuesIn(kDecodeCases), test::CaseName{});

// The loader's block decoder must give what decode_word gives word by word: the same results,
// cells, position and state, for streams of literals, runs, faults and end words, from any state,
// up to and at the buffer's capacity.
TEST(DecodeWords, AgreesWithDecodeWord) {
    // Chosen around the decoder's decisions: 255 and 256 lie on both sides of the literal limit,
    // and two runs of 4000 cannot both fit the buffer.
    constexpr std::uint16_t kPicks[] = {0, 1, 0x13, 0xFF, 256, 0x0105, kRunTag, kPlaneMark, 3, 4, 4000};
    constexpr DecoderState kStarts[] = {{kStateLiteral, 1}, {kStateCount, 1}, {kStateValue, 7}, {0x1111, 1}};
    // A fixed seed gives the same streams on each run, so the trial number in a failure is enough
    // to find it again.
    std::uint32_t seed = 7;
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::uint8_t> bytes;
        // Gives 0 to 39 words; an empty stream must leave both decoders at More with nothing
        // taken.
        const int count = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 40;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            const std::uint16_t word = (seed >> 20) % 2 ? static_cast<std::uint16_t>((seed >> 8) % 256)
                                                        : kPicks[(seed >> 12) % std::size(kPicks)];
            test::append16(bytes, word);
        }
        const DecoderState start = kStarts[trial % std::size(kStarts)];
        // Every third trial starts 9 cells below capacity, so even short runs reach the limit. As
        // there are four starting states, each of them meets this position.
        const auto from = static_cast<std::int16_t>(trial % 3 == 0 ? 6390 : trial % 50);

        DecoderState one = start, block = start;
        std::array<std::uint8_t, 6400> one_buffer{}, block_buffer{};
        std::int16_t one_position = from, block_position = from;
        Decoded one_result = Decoded::More;
        int one_taken = 0;
        while (one_taken < count && one_result == Decoded::More) {
            // The block decoder takes raw bytes, so the words are put together here low byte
            // first, as append16 is expected to lay them down.
            const auto word = static_cast<std::uint16_t>(bytes[2 * one_taken] | bytes[2 * one_taken + 1] << 8);
            one_result = decode_word(one, one_buffer.data(), one_position, 6399, word);
            // The word that stops decoding counts as taken, and decode_words must count it too.
            ++one_taken;
        }
        int block_taken = 0;
        const Decoded block_result =
            decode_words(block, block_buffer.data(), block_position, 6399, bytes.data(), count, block_taken);

        ASSERT_EQ(block_result, one_result) << "trial " << trial;
        ASSERT_EQ(block_taken, one_taken) << "trial " << trial;
        ASSERT_EQ(block_position, one_position) << "trial " << trial;
        ASSERT_EQ(block.run_state, one.run_state) << "trial " << trial;
        ASSERT_EQ(block.run_count, one.run_count) << "trial " << trial;
        // Compares the whole buffers, so a write behind the final position or into the guard cell
        // is noticed as well.
        ASSERT_EQ(block_buffer, one_buffer) << "trial " << trial;
    }
}

}  // namespace
}  // namespace vellori
