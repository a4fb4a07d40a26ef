// Saving: the bytes written, the round trip through loading, backups, and failures that harm nothing.
#include "mapset/save/save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "mapset/format/bytes.h"
#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::PrintTo;

namespace fs = std::filesystem;
using test::Bytes;

// Runs save_maps in a scratch directory and compares the files it leaves with the store, with
// bytes written out by hand, or with the files that were there before. varied_store builds the
// same data on every run, and load_set reads a saved set back through the loader for the round
// trips. File names are relative, so each test relies on its fixture for the working directory.
// Saving also fills in the position fields of the store's own headers, so headers are compared
// only after a save. Two tables drive the backup and failure suites, while the remaining failures
// use real directories and links.
constexpr int kUnmarkedLevel = 4;

// Level 3 gets its marker at (17, 19) and level 9 at (47, 55). Only level 1 has equal coordinates,
// (7, 7), so a loader or cell_index that swapped x and y would fail on the other levels.
int marker_x(int level) { return level * 5 + 2; }
int marker_y(int level) { return level * 6 + 1; }

// Copies at most 16 bytes and no terminator: "The long way round" has 18 letters and is stored as
// "The long way rou". A shorter title leaves the rest of the field as it was.
void set_title(LevelHeader& header, const char* title) {
    std::memcpy(header.title.data(), title, std::min<std::size_t>(std::strlen(title), 16));
}

// Ten levels of runs of every length and scattered codes, a start marker in each but one, and
// headers with their own magic words and titles (empty, short, all sixteen bytes).
std::unique_ptr<LevelStore> varied_store() {
    auto store = std::make_unique<LevelStore>();
    std::uint32_t seed = 2024;
    // A linear congruential generator with unsigned wraparound and a fixed seed, so each call of
    // varied_store gives identical planes. The upper 16 bits are returned because the low bits of
    // such a generator repeat after short periods.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int level = 0; level < kLevels; ++level) {
        for (int c = 0; c < kLevelCells;) {
            // Level 8 draws runs of one cell, the case where packing gains nothing; the other
            // levels draw lengths from 1 to 9. LayoutAgreesWithHeadersAndHead depends on this for
            // the size it expects.
            const int run = level == 8 ? 1 : static_cast<int>(next() % 9 + 1);
            const auto map_code = static_cast<std::uint8_t>(next() % 256);
            const auto obj_code = static_cast<std::uint8_t>(0x20 + next() % 0x20);  // no markers
            // The second condition cuts the last run at the end of the level, so it cannot spill
            // into the next level's cells.
            for (int i = 0; i < run && c < kLevelCells; ++i, ++c) {
                // Level 9 is cleared to a single run of zeros per plane, apart from the marker
                // placed in its object plane below.
                store->map_plane[level * kLevelCells + c] = level == 9 ? 0 : map_code;
                store->obj_plane[level * kLevelCells + c] = level == 9 ? 0 : obj_code;
            }
        }
        if (level != kUnmarkedLevel) {
            // Must come after the fill, which would overwrite it. The codes go from 0x13 to 0x16,
            // below the filler range of 0x20 to 0x3F, so a level holds one marker at most.
            store->obj_plane[cell_index(level, marker_x(level), marker_y(level))] =
                static_cast<std::uint8_t>(0x13 + level % 4);
        }
        LevelHeader& header = store->level_headers[level];
        header.magic_code = {static_cast<std::uint16_t>(level), 0xBEEF, static_cast<std::uint16_t>(0xFFFF - level)};
        header.map_start = 999;  // saving puts the right positions in
    }
    set_title(store->level_headers[1], "Sixteen letters!");
    set_title(store->level_headers[2], "Hall");
    set_title(store->level_headers[3], "The long way round");
    return store;
}

// Reads the HEAD file first, then the ten levels from the MAP file. The checks are EXPECT and not
// ASSERT because a fatal gtest assertion cannot be used in a function that returns a value.
std::unique_ptr<LevelStore> load_set(LoadMessages& said) {
    auto store = std::make_unique<LevelStore>();
    auto loader = std::make_unique<MapLoader>();
    EXPECT_TRUE(read_head(*store, said, "maphead.wl1"));
    for (std::int16_t level = 0; level < kLevels; ++level) {
        EXPECT_EQ(load_level(*store, *loader, said, "maptemp.wl1", level), LevelLoad::Loaded);
    }
    return store;
}

using SaveTest = test::InTempDir;

TEST_F(SaveTest, SavedSetLoadsBackExactly) {
    auto saved = varied_store();
    ASSERT_EQ(save_maps(*saved), SaveStatus::Saved);
    LoadMessages said;
    auto loaded = load_set(said);
    EXPECT_EQ(test::text_of(said), "");
    EXPECT_EQ(loaded->map_plane, saved->map_plane);
    EXPECT_EQ(loaded->obj_plane, saved->obj_plane);
    for (int level = 0; level < kLevels; ++level) {
        // Equal only because saving replaced the 999 in the saved store's map_start with the real
        // position.
        EXPECT_EQ(test::header_bytes(loaded->level_headers[level]), test::header_bytes(saved->level_headers[level]));
        const bool marked = level != kUnmarkedLevel;
        // A level without a marker loads with its start at (0, 0).
        EXPECT_EQ(loaded->start_x[level], marked ? marker_x(level) : 0) << "level " << level;
        EXPECT_EQ(loaded->start_y[level], marked ? marker_y(level) : 0) << "level " << level;
    }
}

TEST_F(SaveTest, LoadedSetSavesBackByteForByte) {
    auto saved = varied_store();
    ASSERT_EQ(save_maps(*saved), SaveStatus::Saved);
    const Bytes map = test::read_file("maptemp.wl1");
    const Bytes head = test::read_file("maphead.wl1");
    LoadMessages said;
    auto loaded = load_set(said);
    ASSERT_EQ(save_maps(*loaded), SaveStatus::Saved);
    EXPECT_EQ(test::read_file("maptemp.wl1"), map);
    EXPECT_EQ(test::read_file("maphead.wl1"), head);
    // The second save found the first save's files in place, so the backups hold those same bytes.
    EXPECT_EQ(test::read_file("maptemp.old"), map);
    EXPECT_EQ(test::read_file("maphead.old"), head);
}

// The position fields, the HEAD entries and the bytes that frame each level agree.
TEST_F(SaveTest, LayoutAgreesWithHeadersAndHead) {
    auto store = varied_store();
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    const Bytes map = test::read_file("maptemp.wl1");
    const Bytes head = test::read_file("maphead.wl1");
    // Two bytes for the leading word, then 100 entries of four bytes each.
    ASSERT_EQ(head.size(), 402u);
    EXPECT_EQ(Bytes(map.begin(), map.begin() + 8), Bytes(kMapSignature, kMapSignature + 8));
    // Follows the levels as they lie in the file, starting after the 8 signature bytes. Each one
    // takes 38 header bytes, its two planes and 12 closing bytes, with no gap before the next.
    std::uint32_t offset = 8;
    for (int level = 0; level < kHeadEntries; ++level) {
        const std::uint32_t entry = get32(head.data() + 2 + 4 * level);
        if (level >= kLevels) {
            EXPECT_EQ(entry, kEmptySlot);
            continue;
        }
        const LevelHeader& h = store->level_headers[level];
        EXPECT_EQ(entry, offset);
        EXPECT_EQ(Bytes(map.begin() + offset, map.begin() + offset + 38), test::header_bytes(h));
        EXPECT_EQ(h.map_start, offset + 38);
        EXPECT_EQ(h.obj_start, h.map_start + h.map_len);
        EXPECT_EQ(h.obj_end, h.obj_start + h.obj_len);
        EXPECT_EQ(get16(map.data() + h.map_start), kPlaneMark);
        EXPECT_EQ(get16(map.data() + h.obj_start), kPlaneMark);
        // The closing bytes lie past obj_end and are counted in neither plane length: a packed
        // plane of 4096 zeros in 8 bytes, then four letters.
        EXPECT_EQ(Bytes(map.begin() + h.obj_end, map.begin() + h.obj_end + 12),
                  (Bytes{0x00, 0x20, 0xCD, 0xAB, 0x00, 0x10, 0x00, 0x00, '!', 'I', 'D', '!'}));
        offset = h.obj_end + 12;
    }
    EXPECT_EQ(map.size(), offset);
    // One mark word, then one run of three words: 0xABCD, the count 4096 and the value 0. That is
    // 4 words, or 8 bytes.
    EXPECT_EQ(store->level_headers[9].map_len, 8) << "a cleared level";
    // The mark word and 4096 cells stored one word each, 8194 bytes in all.
    EXPECT_EQ(store->level_headers[8].obj_len, 2 * 4097) << "a level without repeats";
}

// Level 0 all floor and no objects: the bytes of the level and the start of the HEAD file.
TEST_F(SaveTest, WritesTheExampleLevel) {
    auto store = std::make_unique<LevelStore>();
    // Only level 0 is filled. The other nine stay zero and pack to the same 66 bytes: 38 of
    // header, 8 for each plane and 12 at the end.
    std::fill_n(store->map_plane.begin(), kLevelCells, 0x6C);
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    const Bytes map = test::read_file("maptemp.wl1");
    // clang-format off
    const Bytes level0 = {
        0x2E, 0, 0, 0,  0x36, 0, 0, 0,  0x3E, 0, 0, 0,  8, 0,  8, 0,  // position fields
        0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // magic, title
        0x00, 0x20,  0xCD, 0xAB, 0x00, 0x10, 0x6C, 0x00,  // mark, MAP plane
        0x00, 0x20,  0xCD, 0xAB, 0x00, 0x10, 0x00, 0x00,  // its end word, OBJ plane
        0x00, 0x20,  0xCD, 0xAB, 0x00, 0x10, 0x00, 0x00,  '!', 'I', 'D', '!'};
    // clang-format on
    ASSERT_EQ(map.size(), 8u + 10 * 66);
    EXPECT_EQ(Bytes(map.begin() + 8, map.begin() + 74), level0);
    const Bytes head = test::read_file("maphead.wl1");
    // Entry 0 is 8, just past the signature, and entry 1 is 0x4A, which is 74 = 8 + 66.
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 10), (Bytes{0xCD, 0xAB, 8, 0, 0, 0, 0x4A, 0, 0, 0}));
}

// None of these is a complete set, so the backups must be plain copies of whatever was there. The
// three differ, which tells a replaced backup from a kept one.
const Bytes kOldMap = {'o', 'l', 'd', ' ', 'm', 'a', 'p'};
const Bytes kOldHead = {0xCD, 0xAB, 8, 0, 0, 0};
const Bytes kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

struct BackupCase {
    const char* name;
    bool sources;                   // maptemp.wl1 and maphead.wl1 are there before the save
    bool earlier;                   // backups from an earlier save are there
    Bytes map_backup, head_backup;  // empty: no backup afterwards
};

// Must stay below the byte constants it copies, since objects at namespace scope in one file are
// initialised in the order they are defined.
const BackupCase kBackupCases[] = {
    {"first backups", true, false, kOldMap, kOldHead},
    {"replace earlier backups", true, true, kOldMap, kOldHead},
    {"no sources, no backups", false, false, {}, {}},
    {"no sources keep earlier backups", false, true, kEarlier, kEarlier},
};

// InTempDir already supplies the gtest base class, so only the parameter interface is added, not
// TestWithParam, which would bring in a second one.
class Backups : public test::InTempDir, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(Backups, HoldTheFilesAsTheyWereBeforeTheSave) {
    const BackupCase& c = GetParam();
    if (c.sources) {
        test::write_file("maptemp.wl1", kOldMap);
        test::write_file("maphead.wl1", kOldHead);
    }
    if (c.earlier) {
        test::write_file("maptemp.old", kEarlier);
        test::write_file("maphead.old", kEarlier);
    }
    auto store = varied_store();
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    // Tells a missing backup from one of zero length, which the comparison of contents below
    // cannot do.
    EXPECT_EQ(fs::exists("maptemp.old"), !c.map_backup.empty());
    EXPECT_EQ(test::read_file("maptemp.old"), c.map_backup);
    EXPECT_EQ(test::read_file("maphead.old"), c.head_backup);
    EXPECT_EQ(test::read_file("maphead.wl1").size(), 402u) << "both files are written all the same";
}

INSTANTIATE_TEST_SUITE_P(Cases, Backups, ::testing::ValuesIn(kBackupCases), test::CaseName{});

// The names in a directory, to see that no temporary file is left behind.
std::set<std::string> names_in(const char* directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

const std::set<std::string> kSetAndBackups = {"maptemp.wl1", "maphead.wl1", "maptemp.old", "maphead.old"};
// The size is known only after a save, so the table holds this mark and the test swaps in a real
// number. It must differ from -1, which the table uses for cases that fail at a step.
constexpr std::int64_t kVariedMapBytes = -2;  // stands for the size of the varied store's MAP file

struct FailureCase {
    const char* name;
    SaveOptions options;
    SaveStatus status;
    // Whether the new MAP file is in place after the failed save. It is false in every row, as a
    // new MAP beside an old HEAD would be a mixed pair.
    bool map_replaced;
};

// clang-format off
const FailureCase kFailureCases[] = {
    {"MAP file not created", {true, -1, WriteStep::Create, SavedFile::Map}, SaveStatus::MapFailed, false},
    {"disk full at once", {true, 0, WriteStep::None, SavedFile::Map}, SaveStatus::MapFailed, false},
    {"disk full inside the MAP file", {true, 20000, WriteStep::None, SavedFile::Map}, SaveStatus::MapFailed, false},
    {"MAP file not flushed", {true, -1, WriteStep::Flush, SavedFile::Map}, SaveStatus::MapFailed, false},
    {"MAP file not renamed", {true, -1, WriteStep::Rename, SavedFile::Map}, SaveStatus::MapFailed, false},
    {"HEAD file not created", {true, -1, WriteStep::Create, SavedFile::Head}, SaveStatus::HeadFailed, false},
    {"disk full inside the HEAD file", {true, kVariedMapBytes, WriteStep::None, SavedFile::Map},
     SaveStatus::HeadFailed, false},
    {"HEAD file not flushed", {true, -1, WriteStep::Flush, SavedFile::Head}, SaveStatus::HeadFailed, false},
    // The MAP file was renamed first and is put back: the pair never mixes.
    {"HEAD file not renamed", {true, -1, WriteStep::Rename, SavedFile::Head}, SaveStatus::HeadRename, false},
};
// clang-format on

class SaveFailure : public test::InTempDir, public ::testing::WithParamInterface<FailureCase> {};

// Every failure returns its status, leaves the old files as they were, leaves no temporary
// behind, and has made the backups.
TEST_P(SaveFailure, LeavesTheOldFiles) {
    const FailureCase& c = GetParam();
    auto store = varied_store();
    // This save only supplies the new MAP bytes and their size. It starts in an empty directory
    // and so makes no backups; those checked at the end come from the failing save.
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    const Bytes new_map = test::read_file("maptemp.wl1");
    test::write_file("maptemp.wl1", kOldMap);
    test::write_file("maphead.wl1", kOldHead);

    SaveOptions options = c.options;
    // Room for the whole MAP file and 100 of the 402 HEAD bytes, so writing stops partway through
    // the HEAD file.
    if (options.disk_room == kVariedMapBytes) options.disk_room = static_cast<std::int64_t>(new_map.size()) + 100;
    EXPECT_EQ(save_maps(*store, options), c.status);
    EXPECT_EQ(test::read_file("maptemp.wl1"), c.map_replaced ? new_map : kOldMap);
    EXPECT_EQ(test::read_file("maphead.wl1"), kOldHead);
    EXPECT_EQ(test::read_file("maptemp.old"), kOldMap);
    EXPECT_EQ(test::read_file("maphead.old"), kOldHead);
    // Comparing the full set of names catches a leftover temporary whatever it is called.
    EXPECT_EQ(names_in("."), kSetAndBackups);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFailure, ::testing::ValuesIn(kFailureCases), test::CaseName{});

TEST_F(SaveTest, DiskWithJustEnoughRoom) {
    auto store = varied_store();
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    // One allowance covers both files together. The backups are not charged to it, as the next
    // save copies an existing set and still fits exactly.
    const auto room = static_cast<std::int64_t>(test::read_file("maptemp.wl1").size() + 402);
    SaveOptions options;
    options.disk_room = room;
    EXPECT_EQ(save_maps(*store, options), SaveStatus::Saved);
    // One byte less still holds the MAP file, so the failure falls on the last byte of the HEAD
    // file.
    options.disk_room = room - 1;
    EXPECT_EQ(save_maps(*store, options), SaveStatus::HeadFailed);
}

// Targets that cannot be replaced for real: a directory in the MAP file's place, and a link
// into a directory that does not exist.
TEST_F(SaveTest, UnwritableTargetsLeaveTheOldFiles) {
    test::write_file("maphead.wl1", kOldHead);
    fs::create_directory("maptemp.wl1");
    auto store = varied_store();
    EXPECT_EQ(save_maps(*store), SaveStatus::MapFailed);
    EXPECT_TRUE(fs::is_directory("maptemp.wl1"));
    EXPECT_EQ(test::read_file("maphead.wl1"), kOldHead);

    // Also shows that nothing was left inside the directory, since fs::remove throws on one that
    // is not empty.
    fs::remove("maptemp.wl1");
    test::write_file("maptemp.wl1", kOldMap);
    fs::remove("maphead.wl1");
    // The link's directory is missing, so the target cannot be created, unlike the dangling link
    // in LinksStayLinks.
    fs::create_symlink("gone/maphead.wl1", "maphead.wl1");
    EXPECT_EQ(save_maps(*store), SaveStatus::HeadFailed);
    EXPECT_EQ(test::read_file("maptemp.wl1"), kOldMap);
    // is_symlink looks at the link itself; fs::exists would follow it and report false.
    EXPECT_TRUE(fs::is_symlink("maphead.wl1"));
}

// A linked file has its target replaced, and the link stays a link; so does a dangling one.
TEST_F(SaveTest, LinksStayLinks) {
    fs::create_directory("real");
    test::write_file("real/map", kOldMap);
    fs::create_symlink("real/map", "maptemp.wl1");
    // Dangling, but its directory exists, so the save can create the target. This link is absolute
    // and the other relative, so both ways of resolving one are covered.
    fs::create_symlink(fs::absolute("real/head"), "maphead.wl1");
    auto store = varied_store();
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    EXPECT_TRUE(fs::is_symlink("maptemp.wl1"));
    EXPECT_TRUE(fs::is_symlink("maphead.wl1"));
    EXPECT_EQ(test::read_file("real/head").size(), 402u);
    // The backup holds the contents of the link's target.
    EXPECT_EQ(test::read_file("maptemp.old"), kOldMap);
    LoadMessages said;
    auto loaded = load_set(said);
    EXPECT_EQ(loaded->map_plane, store->map_plane);
    // No temporary may stay beside the targets either.
    EXPECT_EQ(names_in("real"), std::set<std::string>({"map", "head"}));
}

TEST_F(SaveTest, PermissionBitsAreKept) {
    test::write_file("maptemp.wl1", kOldMap);
    test::write_file("maphead.wl1", kOldHead);
    ::chmod("maptemp.wl1", 0640);
    ::chmod("maphead.wl1", 0604);
    auto store = varied_store();
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    // The struct keyword is needed because a function named stat hides the type.
    struct stat map_info {};
    struct stat head_info {};
    ASSERT_EQ(::stat("maptemp.wl1", &map_info), 0);
    ASSERT_EQ(::stat("maphead.wl1", &head_info), 0);
    // The mask drops the file type bits from st_mode. The two modes differ from each other and
    // from 0644, the usual mode of a new file, so neither a swap nor a default would pass.
    EXPECT_EQ(map_info.st_mode & 07777, 0640u);
    EXPECT_EQ(head_info.st_mode & 07777, 0604u);
}

}  // namespace
}  // namespace vellori
