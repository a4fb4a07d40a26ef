// What the block and drawing commands show on the page: the marked block's highlight and the
// messages, and the page given back exactly once they are gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

const std::vector<int> kMapMode = script({'E', 'E'});

// Each pair of scripts ends on the same page: the first with a highlight or a message shown and
// taken away again, the second without.
TEST(EditorPage, HighlightsAndMessagesLeaveThePage) {
    struct Case {
        const char* what;
        std::vector<int> with, without;
    };
    const Case cases[] = {
        {"block ended by b", script({'b', kRight, kRight, kDown, kDown, 'b'}), script({kRight, kRight, kDown, kDown})},
        {"block scrolled down, Esc", script({'b', kPgDn, kPgDn, kPgDn, kEsc}), script({kPgDn, kPgDn, kPgDn})},
        {"block scrolled up", script({'b', kLeft, kPgUp, kPgUp, kPgUp, 'b'}), script({kLeft, kPgUp, kPgUp, kPgUp})},
        {"block then a level switch", script({'b', kRight, fkey(2), kRight}), script({kRight, fkey(2), kRight})},
        {"copy", script({'b', kEnd, kDown, 'y', kLeft}), script({kEnd, kDown, kLeft})},
        {"nothing to undo", script({'u', kRight}), script({kRight})},
        {"not found", join({kMapMode, script({'/', 'C'})}), kMapMode},
        {"mode Off, over its text", script({'d', kRight}), script({kRight})},
        {"fill of nothing", join({kMapMode, script({'G', 'f', kDown})}), join({kMapMode, script({'G', kDown})})},
        {"draw that changed nothing", join({kMapMode, script({'G', 'd', 'd', kUp})}),
         join({kMapMode, script({'G', kUp})})},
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
        {"three by two", script({kRight, kRight, kDown}), 10, 30, 12, 31, "Block 3x2"},
        {"up and left", script({kLeft, kUp, kUp}), 9, 28, 10, 30, "Block 2x3"},
        {"taller than the view", script({kPgDn, kPgDn, kPgDn}), 10, 30, 10, 60, "Block 1x31"},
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
    s->run(join({kMapMode, script({'d', kRight, 'C', kPgDn})}));
    EXPECT_EQ(s->message(), "Draw");
    s = std::make_unique<Session>();
    s->run(join({kMapMode, script({'d', kRight, 'g'})}));
    EXPECT_EQ(s->message(), "Draw") << "get changes the brush's code, drawing stays on";
    s = std::make_unique<Session>();
    s->run(join({kMapMode, script({'d', kRight, 'E'})}));
    EXPECT_EQ(s->message(), "");
}

}  // namespace
}  // namespace vellori::test
