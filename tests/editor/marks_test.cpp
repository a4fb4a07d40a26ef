// What the new commands show on the page: the marked block's highlight and the messages, and the
// page given back exactly once they are gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

const std::vector<int> MAP_MODE = script({'E', 'E'});

// Each pair of scripts ends on the same page: the first with a highlight or a message shown and
// taken away again, the second without.
TEST(EditorPage, HighlightsAndMessagesLeaveThePage) {
    struct Case {
        const char* what;
        std::vector<int> with, without;
    };
    const Case cases[] = {
        {"block ended by b", script({'b', RIGHT, RIGHT, DOWN, DOWN, 'b'}), script({RIGHT, RIGHT, DOWN, DOWN})},
        {"block scrolled down, Esc", script({'b', PGDN, PGDN, PGDN, ESC}), script({PGDN, PGDN, PGDN})},
        {"block scrolled up", script({'b', LEFT, PGUP, PGUP, PGUP, 'b'}), script({LEFT, PGUP, PGUP, PGUP})},
        {"block then a level switch", script({'b', RIGHT, F(2), RIGHT}), script({RIGHT, F(2), RIGHT})},
        {"copy", script({'b', END, DOWN, 'y', LEFT}), script({END, DOWN, LEFT})},
        {"nothing to undo", script({'u', RIGHT}), script({RIGHT})},
        {"not found", join({MAP_MODE, script({'/', 'x'})}), MAP_MODE},
        {"mode Off, over its text", script({'d', RIGHT}), script({RIGHT})},
        {"fill of nothing", join({MAP_MODE, script({'G', 'f', DOWN})}), join({MAP_MODE, script({'G', DOWN})})},
        {"draw that changed nothing", join({MAP_MODE, script({'G', 'd', 'd', UP})}),
         join({MAP_MODE, script({'G', UP})})},
    };
    for (const Case& c : cases) {
        auto with = std::make_unique<Session>();
        with->run(c.with);
        auto without = std::make_unique<Session>();
        without->run(c.without);
        EXPECT_TRUE(with->screen.page.cells == without->screen.page.cells) << c.what;
        EXPECT_EQ(with->screen.page.cursor_col, without->screen.page.cursor_col) << c.what;
        EXPECT_EQ(with->screen.page.cursor_row, without->screen.page.cursor_row) << c.what;
    }
}

// While marking, the block's cells in the view show other colours and the rest is as it would
// be without the block; the message gives the block's size.
TEST(EditorPage, TheBlockIsHighlightedWhileMarking) {
    struct Case {
        const char* what;
        std::vector<int> moves;
        int x0, y0, x1, y1;
        const char* message;
    };
    const Case cases[] = {
        {"three by two", script({RIGHT, RIGHT, DOWN}), 10, 30, 12, 31, "Block 3x2"},
        {"up and left", script({LEFT, UP, UP}), 9, 28, 10, 30, "Block 2x3"},
        {"taller than the view", script({PGDN, PGDN, PGDN}), 10, 30, 10, 60, "Block 1x31"},
        {"one cell", script({}), 10, 30, 10, 30, "Block 1x1"},
    };
    for (const Case& c : cases) {
        auto marked = std::make_unique<Session>();
        marked->run(join({script({'b'}), c.moves}));
        auto plain = std::make_unique<Session>();
        plain->run(c.moves);
        EXPECT_EQ(marked->message(), c.message) << c.what;
        const int top = marked->view.view_top;
        ASSERT_EQ(top, plain->view.view_top) << c.what;
        for (int row = 0; row < 24; ++row) {
            for (int x = 0; x < 64; ++x) {
                const int y = top + row;
                const bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                const std::uint8_t attr = plain->screen.page.attr_at(x, row);
                // Colours swapped; where both are alike, their opposites.
                std::uint8_t swapped = static_cast<std::uint8_t>((attr << 4) | (attr >> 4));
                if (swapped == attr) swapped = static_cast<std::uint8_t>(attr ^ 0x77);
                EXPECT_EQ(marked->screen.page.glyph_at(x, row), plain->screen.page.glyph_at(x, row));
                ASSERT_EQ(marked->screen.page.attr_at(x, row), in ? swapped : attr) << c.what << " " << x << "," << y;
            }
        }
    }
}

TEST(EditorPage, DrawSaysSoWhileOn) {
    auto s = std::make_unique<Session>();
    s->run(join({MAP_MODE, script({'d', RIGHT, 'x', PGDN})}));
    EXPECT_EQ(s->message(), "Draw");
    s = std::make_unique<Session>();
    s->run(join({MAP_MODE, script({'d', RIGHT, 'g'})}));
    EXPECT_EQ(s->message(), "");
}

}  // namespace
}  // namespace vellori::test
