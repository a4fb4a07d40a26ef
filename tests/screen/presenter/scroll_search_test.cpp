// The scroll search, steered by the page's own scrolls: a move the row search cannot see is still
// sent as a scroll, and a record that no longer fits the page costs nothing and shows the page right.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "screen/page/text_screen.h"
#include "screen/presenter/presenter.h"
#include "vterm_screen.h"

namespace vellori {
namespace {

using test::VtermScreen;

constexpr int kViewRight = 63;
constexpr int kViewBottom = 23;

void put(Screen& screen, int col, int row, int glyph, int attr) {
    set_cursor(screen, col, row);
    put_glyph(screen, glyph, attr);
}

// A map row of light glyphs (one UTF-8 byte) or heavy ones (three), in varied colours.
void draw_map_row(Screen& screen, int row, bool heavy, std::mt19937& rng) {
    const int light[] = {'.', ',', ':', '#'};
    const int shades[] = {0xB0, 0xB1, 0xB2, 0xDB};
    for (int col = 0; col <= kViewRight; ++col) {
        put(screen, col, row, heavy ? shades[rng() % 4] : light[rng() % 4], 0x01 + static_cast<int>(rng() % 14));
    }
}

Screen light_map(std::mt19937& rng) {
    Screen screen;
    for (int row = 0; row <= kViewBottom; ++row) draw_map_row(screen, row, false, rng);
    for (int row = 0; row < 20; ++row) put(screen, 70, row, 'A' + row, 0x1F);
    return screen;
}

// The view moves ten rows at once, as a page up does: ten one-row scrolls, each opening a row
// at the top that is drawn in heavy glyphs. The rows that came in outweigh those that moved, so
// rows chosen by weight point at no scroll.
void page_up(Screen& screen, std::mt19937& rng) {
    for (int i = 0; i < 10; ++i) {
        scroll_down(screen, 0, 0, kViewRight, kViewBottom, 1, 0x07);
        draw_map_row(screen, 0, true, rng);
    }
}

struct Rendered {
    std::string bytes;
    std::string difference;
};

// Renders first, then next, into a fresh presenter and terminal; the bytes of the second frame.
Rendered second_frame(const TextPage& first, const TextPage& next) {
    Presenter presenter(ColourMode::Basic16);
    VtermScreen vt(25, 80);
    std::string out;
    presenter.render(first, out);
    vt.feed(out);
    out.clear();
    presenter.render(next, out);
    vt.feed(out);
    return {out, vt.difference_from(next, ColourMode::Basic16)};
}

TEST(PageScrolls, AMoveTheSearchMissesIsStillScrolled) {
    std::mt19937 rng(3);
    Screen screen = light_map(rng);
    const TextPage before = screen.page;
    page_up(screen, rng);
    TextPage unrecorded = screen.page;
    unrecorded.scrolled = before.scrolled;  // the same cells, with no word of the scrolls

    const Rendered told = second_frame(before, screen.page);
    const Rendered searched = second_frame(before, unrecorded);
    EXPECT_EQ(told.difference, "");
    EXPECT_EQ(searched.difference, "");
    EXPECT_NE(told.bytes.find("\x1b[1;24r\x1b[H\x1bM\x1bM\x1bM\x1bM\x1bM\x1bM\x1bM\x1bM\x1bM\x1bM\x1b[r"),
              std::string::npos);
    // The fourteen rows that moved are not sent again: 64 cells each, a byte and more each.
    EXPECT_LT(told.bytes.size() + 14 * 64, searched.bytes.size());
}

// Rows of one floor colour look alike wherever they are, so most of their cells are right in
// place; what moved with them are the objects, scattered and each costing a move and two colour
// changes. A scroll that brings them along pays, and is sent.
TEST(PageScrolls, AlikeRowsWithScatteredObjectsStillScroll) {
    std::mt19937 rng(5);
    Screen screen;
    const auto floor_row = [&](int row) {
        for (int col = 0; col <= kViewRight; ++col) {
            const bool object = rng() % 6 == 0;
            put(screen, col, row, object ? 0x01 + static_cast<int>(rng() % 20) : 'd',
                object ? 0x40 + static_cast<int>(rng() % 15) : 0x2E);
        }
    };
    for (int row = 0; row <= kViewBottom; ++row) floor_row(row);
    const TextPage before = screen.page;
    for (int i = 0; i < 8; ++i) {
        scroll_down(screen, 0, 0, kViewRight, kViewBottom, 1, 0x07);
        floor_row(0);
    }
    const Rendered told = second_frame(before, screen.page);
    EXPECT_EQ(told.difference, "");
    EXPECT_NE(told.bytes.find("\x1b[1;24r\x1b[H\x1bM"), std::string::npos) << told.bytes.size() << " bytes, no scroll";
}

// Scrolls recorded and then undone by drawing the old cells back (as an overlay restored does),
// or runs of scrolls that cancel out, bring no scroll that does not pay.
TEST(PageScrolls, ARecordThatNoLongerFitsCostsNothing) {
    std::mt19937 rng(4);
    Screen screen = light_map(rng);
    const TextPage before = screen.page;
    const struct {
        const char* name;
        void (*change)(Screen&);
    } cases[] = {
        {"drawn back",
         [](Screen& s) {
             const auto cells = s.page.cells;
             scroll_up(s, 0, 0, kViewRight, kViewBottom, 3, 0x07);
             write_page_cells(s, cells.data(), kPageBytes);
             put(s, 5, 5, 'x', 0x4E);
         }},
        {"up and down again",
         [](Screen& s) {
             scroll_up(s, 0, 0, kViewRight, kViewBottom, 1, 0x07);
             scroll_down(s, 0, 0, kViewRight, kViewBottom, 1, 0x07);
         }},
    };
    for (const auto& c : cases) {
        screen.page = before;
        c.change(screen);
        TextPage unrecorded = screen.page;
        unrecorded.scrolled = before.scrolled;
        const Rendered told = second_frame(before, screen.page);
        EXPECT_EQ(told.difference, "") << c.name;
        EXPECT_EQ(told.bytes, second_frame(before, unrecorded).bytes) << c.name;
    }
}

// Frames made of the page's own scrolls and draws, many in a row through one presenter: whichever
// way each frame goes out (with the scrolls or without), the terminal shows the page after it.
TEST(PageScrolls, EveryFrameShowsThePageWhicheverWayItWent) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        Screen screen = light_map(rng);
        Presenter presenter(ColourMode::Basic16);
        VtermScreen vt(25, 80);
        std::string out;
        for (int frame = 0; frame < 30; ++frame) {
            for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) {
                const int lines = 1 + static_cast<int>(rng() % 12);
                const int top = static_cast<int>(rng() % 4);
                const int bottom = kViewBottom - static_cast<int>(rng() % 4);
                const bool up = rng() % 2 == 0;
                (up ? scroll_up : scroll_down)(screen, 0, top, kViewRight, bottom, lines, 0x07);
                for (int row = 0; row < std::min(lines, bottom - top + 1); ++row) {
                    draw_map_row(screen, up ? bottom - row : top + row, rng() % 2 == 0, rng);
                }
            }
            for (int n = static_cast<int>(rng() % 20); n > 0; --n) {
                put(screen, static_cast<int>(rng() % 80), static_cast<int>(rng() % 25),
                    'a' + static_cast<int>(rng() % 26), static_cast<int>(rng() % 0x80));
            }
            set_cursor(screen, static_cast<int>(rng() % 80), static_cast<int>(rng() % 25));
            out.clear();
            presenter.render(screen.page, out);
            vt.feed(out);
            ASSERT_EQ(vt.difference_from(screen.page, ColourMode::Basic16), "")
                << "seed " << seed << ", frame " << frame;
        }
    }
}

}  // namespace
}  // namespace vellori
