// Storing decoded planes: how much is stored, the status, and where the start marker is found.
#include "mapset/levelstore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::PrintTo;

constexpr int kLevel = 3;
constexpr std::uint8_t kOld = 0x77;  // what the plane held before the call

struct Marker {
    int x, y;
    std::uint8_t code;
};

struct StoreCase {
    const char* name;
    std::int16_t plane;
    std::int16_t count;
    std::vector<Marker> markers;  // placed into cells that are 0x01 otherwise
    std::int16_t status;
    int stored;                 // cells of the level that now hold the new codes
    std::pair<int, int> start;  // start_x, start_y afterwards (they begin as 9, 9)
};

const StoreCase kStoreCases[] = {
    {"full plane", 1, 4096, {}, 2, 4096, {9, 9}},
    {"above 4096 stores nothing", 1, 4097, {{1, 0, 0x13}}, 1, 0, {9, 9}},
    {"loader capacity stores nothing", 1, 6399, {}, 1, 0, {9, 9}},
    {"part of a plane", 0, 100, {}, 0, 100, {9, 9}},
    {"nothing", 1, 0, {}, 0, 0, {9, 9}},
    {"negative count stores nothing", 1, -5, {}, 0, 0, {9, 9}},
    {"greatest row wins", 1, 4096, {{10, 5, 0x14}, {3, 7, 0x16}}, 2, 4096, {3, 7}},
    {"greatest column in the row wins", 1, 4096, {{10, 5, 0x13}, {3, 5, 0x15}}, 2, 4096, {10, 5}},
    {"last cell", 1, 4096, {{0, 0, 0x13}, {63, 63, 0x15}}, 2, 4096, {63, 63}},
    {"0x12 and 0x17 are no markers", 1, 4096, {{4, 4, 0x12}, {5, 5, 0x17}}, 2, 4096, {9, 9}},
    {"markers in the map plane count not", 0, 4096, {{4, 4, 0x13}}, 2, 4096, {9, 9}},
    {"marker beyond count is not stored", 1, 100, {{2, 1, 0x14}, {40, 1, 0x16}}, 0, 100, {2, 1}},
};

class StorePlane : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StorePlane, StoresTheCellsAndFindsTheStart) {
    const StoreCase& c = GetParam();
    auto store = std::make_unique<LevelStore>();
    auto& plane = c.plane == 0 ? store->map_plane : store->obj_plane;
    plane.fill(kOld);
    store->start_x[kLevel] = 9;
    store->start_y[kLevel] = 9;
    std::array<std::uint8_t, 6400> cells;
    cells.fill(0x01);
    for (const Marker& m : c.markers) cells[m.y * kLevelSide + m.x] = m.code;

    EXPECT_EQ(store_plane(*store, kLevel, c.plane, cells.data(), c.count), c.status);

    for (int i = 0; i < kLevelCells; ++i) {
        const std::uint8_t want = i < c.stored ? cells[i] : kOld;
        ASSERT_EQ(plane[cell_index(kLevel, 0, 0) + i], want) << "cell " << i;
    }
    EXPECT_EQ(plane[cell_index(kLevel, 0, 0) - 1], kOld) << "the level before";
    EXPECT_EQ(plane[cell_index(kLevel + 1, 0, 0)], kOld) << "the level after";
    EXPECT_EQ(store->start_x[kLevel], c.start.first);
    EXPECT_EQ(store->start_y[kLevel], c.start.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, StorePlane, ::testing::ValuesIn(kStoreCases), test::CaseName{});

}  // namespace
}  // namespace vellori
