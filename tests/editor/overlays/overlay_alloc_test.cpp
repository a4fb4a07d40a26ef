// The overlays take nothing from the heap while editing: every operator new is counted while
// the overview and the information overlay are open, moved over and closed.
#include <gtest/gtest.h>

#include <memory>

#include "tests/editor/alloc_count.h"
#include "tests/editor/session.h"

namespace vellori::test {
namespace {

TEST(OverlayHeap, NoAllocationWhileTheOverlaysAreUsed) {
    auto s = std::make_unique<Session>();
    // Markers and an undefined object, so that the information overlay lists them too.
    s->store.obj_plane[cell_index(0, 3, 3)] = 0x13;
    s->store.obj_plane[cell_index(0, 9, 9)] = 0x14;
    const std::vector<int> keys =
        script({'v', kPgDn, kPgDn, kRight, kHome, kUp, '\r', 'i', 'x', 'v', kEnd, kEsc, 'i', kF1, kEsc});
    EXPECT_EQ(allocations_while(*s, keys), 0u);
}

}  // namespace
}  // namespace vellori::test
