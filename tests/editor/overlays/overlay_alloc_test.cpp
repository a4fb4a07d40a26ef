// The overlays take nothing from the heap while editing: every operator new is counted while
// the overview and the information overlay are open, moved over and closed.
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
    const std::vector<int> keys =
        script({'v', kPgDn, kPgDn, kRight, kHome, kUp, '\r', 'i', 'x', 'v', kEnd, kEsc, 'i', kF1, kEsc});
    s->hooks = {{0, [] { counting = true; }}, {keys.size() - 1, [] { counting = false; }}};
    allocations = 0;
    s->run(keys);
    counting = false;
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(s->keys_read, keys.size());
}

}  // namespace
}  // namespace vellori::test
