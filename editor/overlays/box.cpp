// Framed boxes for the overlays, drawn cell by cell through the page services.
#include "editor/overlays/box.h"

#include <algorithm>
#include <cstring>

namespace vellori {

namespace {

// Code page 437's double lines.
constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr std::uint8_t kAcross = 0xCD, kDown = 0xBA;

void put(Screen& screen, int col, int row, int glyph, std::uint8_t attr) {
    set_cursor(screen, col, row);
    put_glyph(screen, glyph, attr);
}

// A line of the frame: the corners, the double line between, and text set into it.
void frame_line(Screen& screen, const BoxPlace& box, int row, std::uint8_t first, std::uint8_t last, const char* text,
                bool at_end) {
    const int inner = box.right - box.left - 1;
    put(screen, box.left, row, first, box.attr);
    for (int col = box.left + 1; col < box.right; ++col) put(screen, col, row, kAcross, box.attr);
    put(screen, box.right, row, last, box.attr);
    if (text == nullptr || inner < 5) return;
    // One blank either side of the text, and a piece of line between it and the corner.
    const int length = static_cast<int>(std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(inner - 4)));
    const int start = at_end ? box.right - 2 - length : box.left + 3;
    put(screen, start - 1, row, ' ', box.attr);
    for (int i = 0; i < length; ++i) put(screen, start + i, row, static_cast<unsigned char>(text[i]), box.attr);
    put(screen, start + length, row, ' ', box.attr);
}

}  // namespace

void draw_box(Screen& screen, const BoxPlace& box, const char* caption, const char* hint) {
    frame_line(screen, box, box.top, kTopLeft, kTopRight, caption, false);
    for (int row = box.top + 1; row < box.bottom; ++row) {
        put(screen, box.left, row, kDown, box.attr);
        for (int col = box.left + 1; col < box.right; ++col) put(screen, col, row, ' ', box.attr);
        put(screen, box.right, row, kDown, box.attr);
    }
    frame_line(screen, box, box.bottom, kBottomLeft, kBottomRight, hint, true);
}

void put_field(Screen& screen, int col, int row, const char* text, int width, std::uint8_t attr) {
    bool ended = false;
    for (int i = 0; i < width; ++i) {
        ended = ended || text[i] == '\0';
        put(screen, col + i, row, ended ? ' ' : static_cast<unsigned char>(text[i]), attr);
    }
}

}  // namespace vellori
