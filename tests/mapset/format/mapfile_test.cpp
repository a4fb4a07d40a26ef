// Loading levels from MAP files built word by word: what lands in the store, what is printed.
#include "mapset/format/mapfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mapset/format/bytes.h"
#include "mapset/format/headfile.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::PrintTo;

using test::Bytes;
using Words = std::vector<std::uint16_t>;
using Runs = std::vector<std::pair<int, std::uint8_t>>;  // cells from the start; the rest is 0

// Builds MAP files in memory, writes them with a matching HEAD file and checks what load_level
// leaves in the store, returns and prints. Small builders make a header, its words and the
// expected planes; write_set joins levels into one file and runs read_head, which must come before
// load because the level count and offsets come from it. Store, loader and messages live as long
// as one test, so several loads in a test share decoder state and add to the same text. A refused
// level still returns Loaded and shows only in the messages.
const Words kAllFloor = {kRunTag, 4096, 0x6C, kPlaneMark};
const Words kAllEmpty = {kRunTag, 4096, 0x00, kPlaneMark};
const Runs kFloor = {{4096, 0x6C}};
const Runs kZeros = {};
// A file that ends inside the MAP plane prints this twice, since the OBJ plane is then tried at
// the end of the file as well.
const std::string kInside = "File read error - inside map\n";
const std::string kNoMark = "WIND_FWD_MARK() - no mark found and fread failed\n";

// The pattern runs 1, 8, 15 and so on, so neighbouring bytes differ and a header read from the
// wrong place does not match.
Bytes some_header() {
    Bytes header(kHeaderBytes);
    for (int i = 0; i < kHeaderBytes; ++i) header[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return header;
}

// One level as it lies in the file: header, words before the plane mark, then the planes' words.
struct LevelBytes {
    // The loader must skip these while it looks for the first plane mark.
    Words before_mark;
    Words planes;      // the MAP plane's words and the OBJ plane's words
    bool tail = true;  // the third plane and "!ID!"
};

// Only the mark before the MAP plane is added here; the words in planes must bring their own end
// marks. Cases that end inside a plane need tail set to false, or the decoder would read on into
// the third plane's words.
Bytes level_bytes(const LevelBytes& level) {
    Bytes out = some_header();
    test::append_words(out, level.before_mark);
    test::append16(out, kPlaneMark);
    test::append_words(out, level.planes);
    if (level.tail) {
        test::append_words(out, {kRunTag, 4096, 0});
        out.insert(out.end(), {'!', 'I', 'D', '!'});
    }
    return out;
}

// The rest is padded with zeros: {{100, 5}, {1, 7}} gives 100 fives, one seven and 3995 zeros.
std::vector<std::uint8_t> expand(const Runs& runs) {
    std::vector<std::uint8_t> cells;
    for (auto [count, code] : runs) cells.insert(cells.end(), count, code);
    cells.resize(kLevelCells, 0);
    return cells;
}

// The planes of all levels lie one after another, so level 1 is cells 4096 to 8191.
std::vector<std::uint8_t> plane_of(const std::array<std::uint8_t, kLevels * kLevelCells>& plane, int level) {
    return {plane.begin() + level * kLevelCells, plane.begin() + (level + 1) * kLevelCells};
}

class LoadTest : public test::InTempDir {
protected:
    // Writes a set of these levels behind the given signature, and a HEAD file listing them.
    void write_set(const std::vector<Bytes>& levels, Bytes map = Bytes(kMapSignature, kMapSignature + 8)) {
        std::vector<std::uint32_t> offsets;
        for (const Bytes& level : levels) {
            // Taken before the level is appended, so it points at the level's header: 8 for the
            // first one behind the usual signature.
            offsets.push_back(static_cast<std::uint32_t>(map.size()));
            map.insert(map.end(), level.begin(), level.end());
        }
        test::write_file("maptemp.wl1", map);
        test::write_file("maphead.wl1", test::head_bytes(offsets));
        ASSERT_TRUE(read_head(*store, said, "maphead.wl1"));
    }
    LevelLoad load(std::int16_t level) { return load_level(*store, *loader, said, "maptemp.wl1", level); }

    std::unique_ptr<LevelStore> store = std::make_unique<LevelStore>();
    std::unique_ptr<MapLoader> loader = std::make_unique<MapLoader>();
    LoadMessages said;
};

struct LoadCase {
    const char* name;
    Bytes level;  // level 0 of the file
    LevelLoad status;
    std::string message;
    // Cells decoded before a plane ended early are expected to be kept, but a plane of 4097 cells,
    // which still fits the decoding buffer, must not be stored at all.
    Runs map, obj;
};

// clang-format off
const LoadCase kLoadCases[] = {
    {"plain", level_bytes({{}, test::concat(kAllFloor, kAllEmpty)}), LevelLoad::Loaded, "", kFloor, kZeros},
    {"stray words before the mark",
     level_bytes({{0x0001, 0xFFFF, kRunTag}, test::concat(kAllFloor, kAllEmpty)}), LevelLoad::Loaded, "", kFloor, kZeros},
    {"no third plane nor end",
     level_bytes({{}, test::concat(kAllFloor, {kRunTag, 4096, 0x20, kPlaneMark}), false}), LevelLoad::Loaded, "",
     kFloor, {{4096, 0x20}}},
    {"ends after the header", some_header(), LevelLoad::NoPlaneMark, kNoMark, kZeros, kZeros},
    {"ends with half a word", test::concat(some_header(), {0x00}), LevelLoad::NoPlaneMark, kNoMark, kZeros, kZeros},
    {"ends inside the MAP plane", level_bytes({{}, {kRunTag, 100, 5, 7}, false}), LevelLoad::Loaded, kInside + kInside,
     {{100, 5}, {1, 7}}, kZeros},
    {"ends inside the OBJ plane", level_bytes({{}, test::concat(kAllFloor, {1, 2, 3}), false}), LevelLoad::Loaded,
     kInside, kFloor, {{1, 1}, {1, 2}, {1, 3}}},
    {"MAP plane error carries its state", level_bytes({{}, {4, kRunTag, kRunTag, 3, 9, kPlaneMark}}), LevelLoad::Loaded,
     "", {{1, 4}}, {{3, 9}}},
    {"run past the buffer", level_bytes({{}, {kRunTag, 6400, 1, 2, kPlaneMark}}), LevelLoad::Loaded, "", kZeros, kZeros},
    {"plane over 4096 cells is refused",
     level_bytes({{}, {kRunTag, 4097, 1, kPlaneMark, kRunTag, 4096, 0x20, kPlaneMark}}), LevelLoad::Loaded, "", kZeros,
     {{4096, 0x20}}},
    {"other end word", level_bytes({{}, {kRunTag, 10, 3, 0x0100, kRunTag, 4, 8, 0xFFFF}}), LevelLoad::Loaded, "",
     {{10, 3}}, {{4, 8}}},
};
// clang-format on

class LoadLevel : public LoadTest, public ::testing::WithParamInterface<LoadCase> {};

// In the case where the MAP plane's error carries its state, 4 is stored, then the doubled kRunTag
// ends the plane with a count still due. The OBJ plane goes on from there, so 3 is its count and 9
// its value, giving three nines.
TEST_P(LoadLevel, StoresWhatTheFileHolds) {
    const LoadCase& c = GetParam();
    write_set({c.level});
    EXPECT_EQ(load(0), c.status);
    EXPECT_EQ(test::text_of(said), c.message);
    EXPECT_EQ(plane_of(store->map_plane, 0), expand(c.map));
    EXPECT_EQ(plane_of(store->obj_plane, 0), expand(c.obj));
    EXPECT_EQ(test::header_bytes(store->level_headers[0]), some_header());
    EXPECT_EQ(loader->map_file, nullptr) << "the file is closed";
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadLevel, ::testing::ValuesIn(kLoadCases), test::CaseName{});

TEST_F(LoadTest, SignatureIsNotRead) {
    // The replacement is also 8 bytes long, so the level keeps its offset and only the signature's
    // content differs.
    write_set({level_bytes({{}, test::concat(kAllFloor, kAllEmpty)})}, Bytes(8, 0xEE));
    EXPECT_EQ(load(0), LevelLoad::Loaded);
    EXPECT_EQ(plane_of(store->map_plane, 0), expand(kFloor));
}

TEST_F(LoadTest, MissingMapFile) {
    // With no file written the status is an error of its own, unlike a refused level, which counts
    // as Loaded.
    EXPECT_EQ(load(0), LevelLoad::MapNotOpened);
    EXPECT_EQ(test::text_of(said), "Error on MAP file open 'maptemp.wl1'\n");
}

TEST_F(LoadTest, OffsetBeyondTheEndKeepsTheHeader) {
    write_set({level_bytes({{}, test::concat(kAllFloor, kAllEmpty)})});
    // Far behind the end of this one-level file, so neither header bytes nor a plane mark can be
    // read.
    store->level_offsets[0] = 100000;
    // A value to recognise: it must survive, as no header byte arrives to replace it.
    store->level_headers[0].map_start = 1234;
    EXPECT_EQ(load(0), LevelLoad::NoPlaneMark);
    EXPECT_EQ(test::text_of(said), kNoMark);
    EXPECT_EQ(store->level_headers[0].map_start, 1234u);
}

TEST_F(LoadTest, HeaderCutShortKeepsItsUnreadBytes) {
    Bytes part = some_header();
    part.resize(10);
    write_set({part});
    store->level_headers[0].title[0] = 'Q';
    EXPECT_EQ(load(0), LevelLoad::NoPlaneMark);
    Bytes expected = some_header();
    // The bytes that were not read keep what the fresh store held, which is zero except for the
    // title set above.
    std::fill(expected.begin() + 10, expected.end(), 0);
    // The title starts at byte 22 of the header, behind the 10 bytes the file holds.
    expected[22] = 'Q';
    EXPECT_EQ(test::header_bytes(store->level_headers[0]), expected);
}

// A HEAD file that lists five levels: the other five are refused and stay empty, and the
// refusal is not a load failure.
TEST_F(LoadTest, UnlistedLevelsStayEmpty) {
    write_set(std::vector<Bytes>(5, level_bytes({{}, test::concat(kAllFloor, {kRunTag, 4096, 0x13, kPlaneMark})})));
    std::string expected;
    for (std::int16_t level = 0; level < kLevels; ++level) {
        EXPECT_EQ(load(level), LevelLoad::Loaded) << "level " << level;
        const bool listed = level < 5;
        if (!listed) expected += "BAD level call\n";
        EXPECT_EQ(plane_of(store->map_plane, level), expand(listed ? kFloor : kZeros)) << "level " << level;
        // Every OBJ cell is 0x13, so 63, the last column, shows that the start is not taken from
        // the first cell, which would give 0 like an unlisted level.
        EXPECT_EQ(store->start_x[level], listed ? 63 : 0);
        EXPECT_EQ(store->level_headers[level].map_start, listed ? store->level_headers[0].map_start : 0u);
    }
    EXPECT_EQ(test::text_of(said), expected);
    EXPECT_EQ(loader->map_file, nullptr);
}

TEST_F(LoadTest, ListedLevelsBeyondTheTenAreRefused) {
    write_set(std::vector<Bytes>(12, level_bytes({{}, test::concat(kAllFloor, kAllEmpty)})));
    // Levels 10 and -1 have no place in the store's arrays; the copy shows whether a refused load
    // changed the last header or any start position.
    const LevelStore before = *store;
    EXPECT_EQ(load(kLevels), LevelLoad::Loaded);
    EXPECT_EQ(load(-1), LevelLoad::Loaded);
    EXPECT_EQ(test::text_of(said), "BAD level call\nBAD level call\n");
    EXPECT_EQ(test::header_bytes(store->level_headers[9]), test::header_bytes(before.level_headers[9]));
    EXPECT_EQ(store->start_x, before.start_x);
}

TEST_F(LoadTest, NoHeadFileRefusesEveryLevel) {
    write_set({level_bytes({{}, test::concat(kAllFloor, kAllEmpty)})});
    // write_set has read a HEAD file listing one level, so the count is put back to 0 to act as if
    // none had been read.
    store->level_count = 0;
    said.clear();
    EXPECT_EQ(load(0), LevelLoad::Loaded);
    EXPECT_EQ(test::text_of(said), "BAD level call\n");
    EXPECT_EQ(plane_of(store->map_plane, 0), expand(kZeros));
}

// The decoder's state outlives a level: a level whose OBJ plane ends on a doubled kRunTag
// leaves a count due, so the next level's first word is taken as a count.
TEST_F(LoadTest, DecoderStateCarriesIntoTheNextLevel) {
    write_set({level_bytes({{}, test::concat(kAllFloor, {kRunTag, kRunTag})}),
               level_bytes({{}, test::concat({5, 0x31, kPlaneMark}, kAllEmpty)})});
    // Level 0 must be loaded first and with the same loader, or no count would be due when level 1
    // begins.
    EXPECT_EQ(load(0), LevelLoad::Loaded);
    EXPECT_EQ(load(1), LevelLoad::Loaded);
    // 5 is the count and 0x31 the value; a fresh decoder would have stored them as two single
    // cells.
    EXPECT_EQ(plane_of(store->map_plane, 1), expand({{5, 0x31}}));
    EXPECT_EQ(plane_of(store->obj_plane, 1), expand(kZeros));
}

}  // namespace
}  // namespace vellori
