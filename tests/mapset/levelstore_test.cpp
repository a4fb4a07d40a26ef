// Storing decoded planes: how much is stored, the status, and where the start marker is found.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mapset/levelstore.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::PrintTo;

constexpr int LEVEL = 3;
constexpr std::uint8_t OLD = 0x77;  // what the plane held before the call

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

const StoreCase STORE_CASES[] = {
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
    plane.fill(OLD);
    store->start_x[LEVEL] = 9;
    store->start_y[LEVEL] = 9;
    std::array<std::uint8_t, 6400> cells;
    cells.fill(0x01);
    for (const Marker& m : c.markers) cells[m.y * LEVEL_SIDE + m.x] = m.code;

    EXPECT_EQ(STORE_PLANE(*store, LEVEL, c.plane, cells.data(), c.count), c.status);

    for (int i = 0; i < LEVEL_CELLS; ++i) {
        const std::uint8_t want = i < c.stored ? cells[i] : OLD;
        ASSERT_EQ(plane[cell_index(LEVEL, 0, 0) + i], want) << "cell " << i;
    }
    EXPECT_EQ(plane[cell_index(LEVEL, 0, 0) - 1], OLD) << "the level before";
    EXPECT_EQ(plane[cell_index(LEVEL + 1, 0, 0)], OLD) << "the level after";
    EXPECT_EQ(store->start_x[LEVEL], c.start.first);
    EXPECT_EQ(store->start_y[LEVEL], c.start.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, StorePlane, ::testing::ValuesIn(STORE_CASES), test::CaseName{});

}  // namespace
}  // namespace vellori
