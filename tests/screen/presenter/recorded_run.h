// The long random runs whose bytes the presenter's tests pin by their hash: editor-like pages and
// changes from a seed, every random value drawn in a statement of its own, so that every compiler
// draws them alike (the order of an argument list's values is the compiler's to choose).
#pragma once

#include <cstdint>
#include <random>

#include "page_ops.h"
#include "screen/presenter/presenter.h"

namespace vellori::test {

class RecordedRun {
public:
    explicit RecordedRun(unsigned seed) : rng_(seed) {}

    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(rng_()); }

    // A map view of varied glyphs and colours, walls among them, the panel's text, a status line.
    TextPage page() {
        TextPage page;
        page.blink = false;
        fill_rect(page, 0, 0, 79, 24, 0x0F);
        const std::uint8_t glyphs[] = {0xB0, 0xB1, 0xDB, 0x2E, 0x01, 0x0F, 0xC4, 0x20, 0xFE, 0x18};
        const std::uint8_t attrs[] = {0x06, 0x02, 0x0A, 0x17, 0x4E, 0x08, 0x0F, 0x71, 0xCE};
        for (int row = 0; row < 24; ++row) {
            for (int col = 0; col < 64; ++col) {
                const std::uint8_t glyph = col % 16 == 0 ? 0xDB : glyphs[pick(10)];
                const std::uint8_t attr = col % 16 == 0 ? 0x06 : attrs[pick(9)];
                put_cell(page, col, row, glyph, attr);
            }
        }
        put_text(page, 65, 0, "Level : 3 ", 0x1F);
        put_text(page, 65, 1, "The Cold Cellar", 0x1F);
        put_text(page, 65, 19, "Map_Code:0x2e", 0x0F);
        put_text(page, 1, 24, "Edit mode - Map: 0x2e            Floor [ ] <g>et map ", 0x0F);
        page.cursor_col = 12;
        page.cursor_row = 10;
        return page;
    }

    std::uint8_t attr() {
        const std::uint8_t common[] = {0x07, 0x0F, 0x1F, 0x4E, 0x8F, 0xF0};
        if (pick(2) == 0) return byte();
        return common[pick(6)];
    }

    // One change of the page, or the presenter told the terminal is in any state.
    void change(TextPage& page, Presenter& presenter) {
        const int what = pick(100);
        if (what < 25) {
            const int col = pick(80);
            const int row = pick(25);
            const std::uint8_t glyph = byte();
            put_cell(page, col, row, glyph, attr());
        } else if (what < 45) {  // a run of one glyph, broken here and there, or of text
            const int row = pick(25);
            const int first = pick(80);
            const int last = first + pick(80 - first);
            const std::uint8_t glyph = byte();
            const std::uint8_t run_attr = attr();
            const bool text = pick(2) == 0;
            for (int c = first; c <= last; ++c) {
                const bool other = pick(6) == 0;
                const std::uint8_t letter = static_cast<std::uint8_t>('a' + pick(26));
                const std::uint8_t other_glyph = byte();
                const std::uint8_t other_attr = attr();
                put_cell(page, c, row, other ? other_glyph : text ? letter : glyph, other ? other_attr : run_attr);
            }
        } else if (what < 60) {  // the map view moves by one to five rows, each new row drawn
            const bool up = pick(2) == 0;
            for (int n = pick(3) == 0 ? 5 : 1; n > 0; --n) {
                scroll_rect(page, 0, 0, 64, 23, up, 0x0F);
                for (int c = 0; c < 64; ++c) {
                    const std::uint8_t glyph = byte();
                    put_cell(page, c, up ? 23 : 0, glyph, attr());
                }
            }
        } else if (what < 67) {  // any rectangle, any direction
            const int left = pick(80);
            const int top = pick(25);
            const int right = left + pick(80 - left);
            const int bottom = top + pick(25 - top);
            const bool up = pick(2) == 0;
            scroll_rect(page, left, top, right, bottom, up, attr());
        } else if (what < 72) {
            fill_rect(page, 0, 0, 79, 24, pick(2) == 0 ? 0x07 : 0x0F);
        } else if (what < 77) {
            page.blink = !page.blink;
        } else if (what < 89) {
            page.cursor_col = static_cast<std::uint8_t>(pick(4) != 0 ? pick(80) : 79);
            page.cursor_row = static_cast<std::uint8_t>(pick(4) != 0 ? pick(25) : 24);
        } else if (what < 95) {  // the edges: the last column and the last row
            const int row = pick(25);
            const std::uint8_t glyph = byte();
            put_cell(page, 79, row, glyph, attr());
            const int col = pick(80);
            const std::uint8_t bottom_glyph = byte();
            put_cell(page, col, 24, bottom_glyph, attr());
        } else if (what < 98) {
            presenter.invalidate();
        } else {
            page = this->page();
        }
    }

private:
    std::mt19937 rng_;
};

}  // namespace vellori::test
