// Reading the HEAD file: the tables it yields and the files it refuses; the bytes saving writes.
#include "mapset/format/headfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::PrintTo;

using test::Bytes;
using Offsets = std::vector<std::uint32_t>;

// Covers both directions of the HEAD file: read_head turning bytes into level_offsets and
// level_count, and head_file_bytes turning entries into bytes. The read tests write a small file,
// run read_head on a fresh LevelStore, then compare its return value, the store and the printed
// text. Reading stops at the first empty slot, at the twentieth entry or at the end of the file. A
// wrong or incomplete tag refuses the file.
constexpr std::int16_t kCountBefore = 5;  // a refused file must leave level_count alone

// With the default start, counting(3) gives 8, 9, 10; distinct values show an entry that is lost
// or out of place.
Offsets counting(int n, std::uint32_t first = 8) {
    Offsets out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

Offsets with_empty_slots(Offsets entries, int slots) {
    entries.resize(entries.size() + slots, kEmptySlot);
    return entries;
}

struct HeadCase {
    const char* name;
    Bytes file;
    bool read;
    std::int16_t count;
    // Refused cases leave this empty, so for them the table itself is not compared.
    Offsets offsets;  // the first count entries of level_offsets
    std::string message;
};

const HeadCase kHeadCases[] = {
    {"as saving writes it", test::head_bytes(with_empty_slots(counting(10), 90)), true, 10, counting(10), ""},
    {"tag alone", {0xCD, 0xAB}, true, 0, {}, ""},
    {"three entries and stray bytes", test::concat<std::uint8_t>(test::head_bytes(counting(3)), {1, 2}), true, 3,
     counting(3), ""},
    {"ten entries without an empty slot", test::head_bytes(counting(10)), true, 10, counting(10), ""},
    {"empty slot first", test::head_bytes({kEmptySlot, 8, 9}), true, 0, {}, ""},
    {"entries behind an empty slot", test::head_bytes({8, 9, kEmptySlot, 10}), true, 2, {8, 9}, ""},
    {"twenty entries fill the table", test::head_bytes(with_empty_slots(counting(20), 1)), true, 20, counting(20), ""},
    {"more than twenty are cut off", test::head_bytes(counting(30)), true, 20, counting(20), ""},
    {"tag swapped", {0xAB, 0xCD, 8, 0, 0, 0}, false, kCountBefore, {}, "BAD header\n"},
    {"one byte", {0xCD}, false, kCountBefore, {}, "BAD header\n"},
    {"empty file", {}, false, kCountBefore, {}, "BAD header\n"},
};

class ReadHead : public test::InTempDir, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(ReadHead, YieldsTheTable) {
    const HeadCase& c = GetParam();
    test::write_file("maphead.wl1", c.file);
    auto store = std::make_unique<LevelStore>();
    store->level_count = kCountBefore;
    LoadMessages said;

    EXPECT_EQ(read_head(*store, said, "maphead.wl1"), c.read);
    EXPECT_EQ(store->level_count, c.count);
    // The length comes from the expected list, so slots behind it are not compared.
    EXPECT_EQ(Offsets(store->level_offsets.begin(), store->level_offsets.begin() + c.offsets.size()), c.offsets);
    EXPECT_EQ(test::text_of(said), c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadHead, ::testing::ValuesIn(kHeadCases), test::CaseName{});

class ReadHeadMissing : public test::InTempDir {};

TEST_F(ReadHeadMissing, PrintsThePathAndKeepsTheCount) {
    auto store = std::make_unique<LevelStore>();
    LoadMessages said;
    EXPECT_EQ(read_head(*store, said, "maphead.wl1"), false);
    EXPECT_EQ(store->level_count, 0);
    EXPECT_EQ(test::text_of(said), "Error on HEAD file open 'maphead.wl1'\n");
}

TEST(HeadFileBytes, TagThenEveryEntryLittleEndian) {
    HeadEntries entries;
    entries.fill(kEmptySlot);
    entries[0] = 8;
    // Four different bytes make the order visible: in the file they must lie as 04 03 02 01.
    entries[9] = 0x01020304;
    const HeadFileBytes bytes = head_file_bytes(entries);
    // One entry and eight empty slots put the pushed value at index 9, where entries has it; 90
    // more slots then make 100.
    Offsets offsets = with_empty_slots({8}, 8);
    offsets.push_back(0x01020304);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), test::head_bytes(with_empty_slots(offsets, 90)));
}

}  // namespace
}  // namespace vellori
