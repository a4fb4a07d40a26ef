// The overlays take nothing from the heap while editing: every operator new is counted while
// the overview, the information overlay and the level overlay are open, moved over and closed,
// while levels are copied and swapped, objects hidden and a title edited.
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
    // Undefined map codes enough for the information overlay to scroll.
    for (int x = 0; x < 40; ++x) s->store.map_plane[cell_index(0, x, 50)] = static_cast<std::uint8_t>(0x80 + x);
    const std::vector<int> keys =
        join({script({'v', kPgDn, kPgDn, kRight, kHome, kUp, '\r', 'i', 'x', 'v', kEnd, kEsc, 'i', kF1}),
              // The information scrolled, the objects hidden and shown, the levels copied and swapped
              // and undone, the title edited at its cursor.
              script({'i', kDown, kEnd, kUp, 'x', 'h', kRight, 'h', 'l', kDown, kEnd, kEsc, 'l', '3', 'c', 'u', 'U'}),
              script({'l', '1', 's', 'u', kF1, 'U', 't', kLeft, kHome, 'A', Key::scan(ScanCode::Delete), kEnd,
                      kBackspace, '\r', 'u', kEsc, 'n'})});
    s->returned.reserve(8);  // the session's own record of the levels gone to
    EXPECT_EQ(allocations_while(*s, keys), 0u);
}

}  // namespace
}  // namespace vellori::test
