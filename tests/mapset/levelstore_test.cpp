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

// A level with neighbours on both sides: the test reads the cell just before and the one just
// after its 4096 cells in the same plane.
constexpr int kLevel = 3;
constexpr std::uint8_t kOld = 0x77;  // what the plane held before the call

struct Marker {
    int x, y;
    std::uint8_t code;
};

struct StoreCase {
    const char* name;
    Plane plane;
    std::int16_t count;
    std::vector<Marker> markers;  // placed into cells that are 0x01 otherwise
    StoredPlane status;
    int stored;                 // cells of the level that now hold the new codes
    std::pair<int, int> start;  // start_x, start_y afterwards (they begin as 9, 9)
};

// Cell x, y sits at y * 64 + x, which settles the last case: (2, 1) is cell 66 and is stored, (40,
// 1) is cell 104 and is not with a count of 100, so the start is (2, 1) though column 40 would
// otherwise win.
const StoreCase kStoreCases[] = {
    {"full plane", Plane::Obj, 4096, {}, StoredPlane::Whole, 4096, {9, 9}},
    {"above 4096 stores nothing", Plane::Obj, 4097, {{1, 0, 0x13}}, StoredPlane::Refused, 0, {9, 9}},
    {"loader capacity stores nothing", Plane::Obj, 6399, {}, StoredPlane::Refused, 0, {9, 9}},
    {"part of a plane", Plane::Map, 100, {}, StoredPlane::Short, 100, {9, 9}},
    {"nothing", Plane::Obj, 0, {}, StoredPlane::Short, 0, {9, 9}},
    {"negative count stores nothing", Plane::Obj, -5, {}, StoredPlane::Short, 0, {9, 9}},
    {"greatest row wins", Plane::Obj, 4096, {{10, 5, 0x14}, {3, 7, 0x16}}, StoredPlane::Whole, 4096, {3, 7}},
    {"greatest column in the row wins",
     Plane::Obj,
     4096,
     {{10, 5, 0x13}, {3, 5, 0x15}},
     StoredPlane::Whole,
     4096,
     {10, 5}},
    {"last cell", Plane::Obj, 4096, {{0, 0, 0x13}, {63, 63, 0x15}}, StoredPlane::Whole, 4096, {63, 63}},
    {"0x12 and 0x17 are no markers", Plane::Obj, 4096, {{4, 4, 0x12}, {5, 5, 0x17}}, StoredPlane::Whole, 4096, {9, 9}},
    {"markers in the map plane count not", Plane::Map, 4096, {{4, 4, 0x13}}, StoredPlane::Whole, 4096, {9, 9}},
    {"marker beyond count is not stored",
     Plane::Obj,
     100,
     {{2, 1, 0x14}, {40, 1, 0x16}},
     StoredPlane::Short,
     100,
     {2, 1}},
};

class StorePlane : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StorePlane, StoresTheCellsAndFindsTheStart) {
    const StoreCase& c = GetParam();
    auto store = std::make_unique<LevelStore>();
    auto& plane = c.plane == Plane::Map ? store->map_plane : store->obj_plane;
    plane.fill(kOld);
    // No marker in the table sits at (9, 9), so a start that reads 9, 9 afterwards was left alone.
    store->start_x[kLevel] = 9;
    store->start_y[kLevel] = 9;
    // Larger than a level, so that the counts above 4096 (4097 and 6399) still lie within the
    // buffer and a call that did read that far would stay in bounds.
    std::array<std::uint8_t, 6400> cells;
    cells.fill(0x01);
    for (const Marker& m : c.markers) cells[m.y * kLevelSide + m.x] = m.code;

    EXPECT_EQ(store_plane(*store, kLevel, c.plane, cells.data(), c.count), c.status);

    for (int i = 0; i < kLevelCells; ++i) {
        // Cells from c.stored on must keep kOld, which is neither 0x01 nor a code used in the
        // table, so a stray write shows.
        const std::uint8_t want = i < c.stored ? cells[i] : kOld;
        // ASSERT ends the case at the first wrong cell instead of reporting up to 4096 of them.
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
