// The overlays take nothing from the heap while editing: every operator new is counted while
// the overview, the information overlay and the level overlay are open, moved over and closed,
// while levels are copied and swapped, objects hidden and a title edited.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "tests/editor/session.h"

namespace {

bool counting = false;
std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    s->hooks = {{0, [] { counting = true; }}, {keys.size() - 1, [] { counting = false; }}};
    s->returned.reserve(8);  // the session's own record of the levels gone to
    allocations = 0;
    s->run(keys);
    counting = false;
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(s->keys_read, keys.size());
}

}  // namespace
}  // namespace vellori::test
