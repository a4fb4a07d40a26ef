// Damage recorded while loading: each way a level can load other than whole is named for that
// level, while what the level shows stays as the loading rules give it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "mapset/save/save.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PrintTo;

using Kinds = std::array<DamageKind, kLevels>;

std::uint32_t head_entry(int level) {
    const Bytes head = test::read_file("maphead.wl1");
    return get32(head.data() + 2 + 4 * level);
}

void patch_words(std::uint32_t at, const std::vector<std::uint16_t>& words) {
    Bytes map = test::read_file("maptemp.wl1");
    for (std::size_t i = 0; i < words.size(); ++i) put16(map.data() + at + 2 * i, words[i]);
    test::write_file("maptemp.wl1", map);
}

// The test seams of the two readers: a read error at an offset of either file.
struct Seams {
    MapLoader& loader;
    std::optional<std::int64_t> head_fail_read_at = std::nullopt;
};

struct DamageCase {
    const char* name;
    std::function<void(Seams&)> spoil;
    Kinds kinds;
};

constexpr DamageKind kNone = DamageKind::None;
constexpr DamageKind kBrokenRun = DamageKind::NotLiteral | DamageKind::Decoder | DamageKind::CellCount;

class LoadDamageTest : public test::InTempDir, public ::testing::WithParamInterface<DamageCase> {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        auto store = std::make_unique<LevelStore>();
        for (int i = 0; i < kLevels * kLevelCells; ++i) store->map_plane[i] = static_cast<std::uint8_t>(i / 700);
        ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    }

    std::unique_ptr<LevelStore> load(MapLoader& loader, std::optional<std::int64_t> head_fail_read_at = std::nullopt) {
        auto store = std::make_unique<LevelStore>();
        read_head(*store, said, "maphead.wl1", head_fail_read_at);
        for (std::int16_t level = 0; level < kLevels; ++level) {
            EXPECT_EQ(load_level(*store, loader, said, "maptemp.wl1", level), LevelLoad::Loaded) << test::text_of(said);
        }
        return store;
    }

    LoadMessages said;
};

TEST_P(LoadDamageTest, IsRecordedPerLevel) {
    auto loader = std::make_unique<MapLoader>();
    Seams seams{*loader};
    GetParam().spoil(seams);
    const auto store = load(*loader, seams.head_fail_read_at);
    for (int level = 0; level < kLevels; ++level) {
        EXPECT_EQ(store->damage.levels[level].kinds, GetParam().kinds[level]) << "level " << level;
    }
    EXPECT_EQ(store->damage.any(), GetParam().kinds != Kinds{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadDamageTest,
    ::testing::Values(
        DamageCase{"whole set", [](Seams&) {}, {}},
        // A run too long for the plane leaves the decoder inside the run: every later plane
        // begins there and decodes nothing, though its bytes are whole.
        DamageCase{"run too long",
                   [](Seams&) {
                       patch_words(head_entry(2) + 40, {0x0007, 0x0007, 0xABCD, 0x2000, 0x006C, 0x2000});
                   },
                   {kNone, kNone, DamageKind::Decoder | DamageKind::CellCount | DamageKind::NotLiteral, kBrokenRun,
                    kBrokenRun, kBrokenRun, kBrokenRun, kBrokenRun, kBrokenRun, kBrokenRun}},
        DamageCase{
            "head lists none",
            [](Seams&) {
                test::write_file("maphead.wl1", test::head_bytes({kEmptySlot, 8}));
            },
            {DamageKind::Refused, DamageKind::Refused, DamageKind::Refused, DamageKind::Refused, DamageKind::Refused,
             DamageKind::Refused, DamageKind::Refused, DamageKind::Refused, DamageKind::Refused, DamageKind::Refused}},
        // The HEAD file's table ends at a read error (after entry 7) as at its end, so the
        // levels after it are refused: the read error is said for them.
        DamageCase{"read error in the head",
                   [](Seams& seams) { seams.head_fail_read_at = 2 + 4 * 7 + 1; },
                   {kNone, kNone, kNone, kNone, kNone, kNone, kNone, DamageKind::Refused | DamageKind::ReadError,
                    DamageKind::Refused | DamageKind::ReadError, DamageKind::Refused | DamageKind::ReadError}},
        // Cut after a run's tag and count: the OBJ plane begins inside that run.
        DamageCase{"read error in a plane",
                   [](Seams& seams) { seams.loader.fail_read_at = head_entry(9) + 44; },
                   {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                    DamageKind::ReadError | DamageKind::CellCount | DamageKind::NotLiteral}},
        DamageCase{"file cut in a plane",
                   [](Seams&) { fs::resize_file("maptemp.wl1", head_entry(9) + 44); },
                   {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                    DamageKind::CutShort | DamageKind::CellCount | DamageKind::NotLiteral}},
        DamageCase{"plane of too few cells",
                   [](Seams&) {
                       patch_words(head_entry(5) + 40, {0xABCD, 0x0FFF, 0x0001, 0x2000});
                   },
                   {kNone, kNone, kNone, kNone, kNone, DamageKind::CellCount, kNone, kNone, kNone, kNone}}),
    test::CaseName{});

// The loading rules decide what the levels show: after the broken run the later levels are
// empty, and the damage of each says why.
TEST_F(LoadDamageTest, BrokenRunLoadsByTheRulesAndSaysSo) {
    patch_words(head_entry(2) + 40, {0x0007, 0x0007, 0xABCD, 0x2000, 0x006C, 0x2000});
    auto loader = std::make_unique<MapLoader>();
    const auto store = load(*loader);
    EXPECT_EQ(store->map_plane[cell_index(2, 0, 0)], 7);
    EXPECT_EQ(store->map_plane[cell_index(2, 2, 0)], 0);
    EXPECT_EQ(store->map_plane[cell_index(6, 10, 10)], 0);
    const LevelDamage& damage = store->damage.levels[2];
    EXPECT_EQ(damage.decoder_result, Decoded::RunTooLong);
    EXPECT_EQ(damage.cells, (std::array<std::int16_t, 2>{2, 0}));
    char text[120];
    describe_damage(damage, 2, text, sizeof text);
    EXPECT_STREQ(text, "level  3: began in a broken run, run too long, map 2, obj 0 cells");
    describe_damage(store->damage.levels[5], 5, text, sizeof text);
    EXPECT_STREQ(text, "level  6: began in a broken run, run tag inside a run, map 0, obj 0 cells");
}

// A read error inside a level's header is no end of the file: it is recorded as such, and the
// loading stops there as it does when no plane mark can be read.
TEST_F(LoadDamageTest, ReadErrorInALevelHeader) {
    auto store = std::make_unique<LevelStore>();
    auto loader = std::make_unique<MapLoader>();
    ASSERT_TRUE(read_head(*store, said, "maphead.wl1"));
    loader->fail_read_at = head_entry(6) + 20;
    EXPECT_EQ(load_level(*store, *loader, said, "maptemp.wl1", 6), LevelLoad::NoPlaneMark);
    EXPECT_EQ(store->damage.levels[6].kinds & DamageKind::ReadError, DamageKind::ReadError);
    EXPECT_EQ(store->damage.levels[6].kinds & DamageKind::CutShort, DamageKind::None);
}

// Something other than a regular file in a map file's place is refused at once: a read from a
// FIFO without a writer would wait for ever.
TEST_F(LoadDamageTest, OnlyRegularFilesAreRead) {
    for (const char* name : {"maptemp.wl1", "maphead.wl1"}) {
        const Bytes kept = test::read_file(name);
        for (const bool fifo : {true, false}) {
            fs::remove(name);
            if (fifo) {
                ASSERT_EQ(::mkfifo(name, 0600), 0);
            } else {
                fs::create_symlink("/dev/zero", name);
            }
            said.clear();
            auto store = std::make_unique<LevelStore>();
            auto loader = std::make_unique<MapLoader>();
            const bool head = name[3] == 'h';
            const bool refused = head ? !read_head(*store, said, name)
                                      : load_level(*store, *loader, said, name, 0) == LevelLoad::MapNotOpened;
            EXPECT_TRUE(refused) << name;
            EXPECT_NE(test::text_of(said).find(std::string("Not a regular file: '") + name + "'"), std::string::npos)
                << test::text_of(said);
        }
        fs::remove(name);
        test::write_file(name, kept);
    }
}

}  // namespace
}  // namespace vellori
