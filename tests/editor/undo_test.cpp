// Undo and redo through the run's history: steps, chains across levels and saves, the altered
// flag, the cursor and the messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

std::string message(const Session& s) {
    std::string text = s.text(24, 54, 79);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::uint8_t map_at(const Session& s, int level, int x, int y) { return s.store.map_plane[cell_index(level, x, y)]; }

// Level index 0 starts at (10, 30) in the fixture; map mode places 0x6C.
TEST(EditorUndo, TakesBackAndReplaysAPlace) {
    auto s = std::make_unique<Session>();
    s->run(script({'E', 'E', ' ', RIGHT, 'u'}));
    EXPECT_EQ(map_at(*s, 0, 10, 30), fixture_map_code(0, 10, 30));
    EXPECT_EQ(s->store.cursor_x, 10) << "the cursor goes back to what changed";
    EXPECT_EQ(message(*s), "Undo: place, 1 cell");
    EXPECT_EQ(s->state.map_altered, 0) << "back as loaded";
    expect_view_shows(*s, 0, s->view.view_top);

    s = std::make_unique<Session>();
    s->run(script({'E', 'E', ' ', 'u', RIGHT, CTRL_Y}));
    EXPECT_EQ(map_at(*s, 0, 10, 30), 0x6C);
    EXPECT_EQ(message(*s), "Redo: place, 1 cell");
    EXPECT_EQ(s->state.map_altered, 1);
    expect_view_shows(*s, 0, s->view.view_top);
}

}  // namespace
}  // namespace vellori::test
