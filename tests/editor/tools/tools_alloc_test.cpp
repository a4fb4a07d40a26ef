// The editing tools take nothing from the heap while editing: every operator new is counted
// while the brush, the block commands, the finds, go to, the picker and undo are used.
#include <gtest/gtest.h>

#include <memory>

#include "tests/editor/alloc_count.h"
#include "tests/editor/session.h"

namespace vellori::test {
namespace {

TEST(ToolsHeap, NoAllocationWhileTheToolsAreUsed) {
    auto s = std::make_unique<Session>();
    s->store.obj_plane[cell_index(0, 11, 31)] = 0x13;  // a start marker to copy, so a paste says so
    const std::vector<int> keys = join({
        script({'E', 'E', 'd', kRight, '.', kRight, right_click(2, 2), kDown, wheel_down(), kLeft, 'd'}),
        script({press(5, 22), drag(5, 23), drag(5, 24), drag(70, 24), drag(6, 24), release(6, 24)}),
        script({'b', kRight, kDown, 'R', 'b', kRight, kDown, '/', '\\', '*', 'x', ']', '[', '|', '-'}),
        script({'j', '4', '0', ',', '9', kEnter, 'P', 'p', 'j', '9', '9', kEnter, kEsc, 'E', 'E'}),
        script({kTab, '7', '0', kEnter, '/', 'u', 'u', 'U', 'x', 'j', '1', kEnter, '1', kEsc, kF1}),
    });
    EXPECT_EQ(allocations_while(*s, keys), 0u);
}

}  // namespace
}  // namespace vellori::test
