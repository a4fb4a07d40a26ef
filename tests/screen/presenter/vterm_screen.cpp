// A libvterm terminal for tests: bytes in, then every cell and the cursor as the terminal has them.
#include "vterm_screen.h"

#include <array>
#include <climits>

namespace vellori::test {
namespace {

// Runs terminal output through libvterm and compares the resulting screen with a TextPage. Bytes
// enter through feed, cell and cursor read the terminal's state back, and difference_from walks
// the cells, turns each page attribute into the look it asks for and returns the first mismatch as
// text. Depending on the colour mode, colours are compared as RGB values, as palette indexes or by
// reverse video alone. The wanted colours come from the tables and the palette search here, so
// they do not depend on what the presenter chose.
constexpr std::array<std::uint32_t, 16> kCgaHex = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// The SGR colour (30 + n, 90 + n - 8) that names each CGA colour.
constexpr std::array<int, 16> kSgrIndex = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

int channel(std::uint32_t hex, int shift) { return static_cast<int>((hex >> shift) & 0xFF); }

// Weighs the raw channel values without gamma correction, which is enough because the results are
// only compared with each other.
double luminance(int cga) {
    const std::uint32_t c = kCgaHex[cga];
    return 0.2126 * channel(c, 16) + 0.7152 * channel(c, 8) + 0.0722 * channel(c, 0);
}

// Takes exactly one character of one to three bytes and does not validate it: E2 96 88 gives
// 0x2000 + 0x580 + 0x08 = 0x2588.
char32_t decode_utf8(std::string_view s) {
    const auto byte = [&s](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    if (s.size() == 1) return byte(0);
    if (s.size() == 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

std::string hex(std::uint32_t value) {
    constexpr const char* kDigits = "0123456789abcdef";
    std::string text;
    // The body runs before the test so that zero still gives a digit, "0x0".
    do {
        text.insert(text.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value);
    return "0x" + text;
}

std::string where(int row, int col) {
    return "cell (col " + std::to_string(col) + ", row " + std::to_string(row) + "): ";
}

}  // namespace

VtermScreen::VtermScreen(int rows, int cols) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

// The screen layer belongs to the terminal and goes with it, so screen_ needs no release of its
// own.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
    std::string joined = cut_ + std::string(bytes);
    cut_.clear();
    // Back from the end to the last byte that starts a character; it is whole when the bytes it
    // announces are all there.
    std::size_t start = joined.size();
    // Steps back over continuation bytes (10xxxxxx), four at most, so that start - 1 is the index
    // of the lead byte.
    while (start > 0 && start + 4 > joined.size() && (static_cast<unsigned char>(joined[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(joined[start - 1]);
        // A stray continuation byte counts as length 1 and so is never held back.
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A piece ending in E2 96 has 2 of the 3 bytes its lead announces, so both wait in cut_
        // for the next call.
        if (joined.size() - (start - 1) < length) {
            cut_ = joined.substr(start - 1);
            joined.resize(start - 1);
        }
    }
    vterm_input_write(vt_, joined.data(), joined.size());
}

// Row comes first here, while the page's own accessors take the column first.
VTermScreenCell VtermScreen::cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
}

VTermPos VtermScreen::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
}

namespace {

// What the cell at a position should look like in one colour mode.
struct Expected {
    char32_t glyph;
    int fg;  // CGA colour
    int bg;
    bool blink;
};

Expected expected_cell(const TextPage& page, int col, int row) {
    const std::uint8_t attr = page.attr_at(col, row);
    const bool high = (attr & 0x80) != 0;
    const char32_t glyph = decode_utf8(cp437_utf8(page.glyph_at(col, row)));
    // Bit 7 means blinking or a bright background, as page.blink decides: 0xCE is yellow on red
    // (14 on 4) blinking with it, and a steady 14 on 12 without it.
    return {glyph, attr & 0x0F, ((attr >> 4) & 0x07) + (high && !page.blink ? 8 : 0), high && page.blink};
}

// The entry from 16 up of the standard 256-colour palette (xterm's cube and grey ramp) that lies
// nearest to the CGA colour. libvterm's own cube has other levels, so its RGB values are no guide.
int nearest_entry_search(int cga) {
    const int levels[] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    int best = -1;
    int best_distance = INT_MAX;
    // Entries 0 to 15 are left out because terminals let users redefine them.
    for (int i = 16; i < 256; ++i) {
        const int grey = 8 + 10 * (i - 232);
        // Cube entries are 16 + 36r + 6g + b. CGA blue 0x0000AA lands on 19 (0x0000AF, distance
        // 25), while dark grey 0x555555 lands on grey entry 240 (88 per channel, distance 27).
        const int rgb[3] = {i < 232 ? levels[(i - 16) / 36] : grey, i < 232 ? levels[(i - 16) / 6 % 6] : grey,
                            i < 232 ? levels[(i - 16) % 6] : grey};
        int distance = 0;
        for (int k = 0; k < 3; ++k) {
            const int d = rgb[k] - channel(kCgaHex[cga], 16 - 8 * k);
            distance += d * d;
        }
        // The strict comparison keeps the lowest entry on a tie.
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

int nearest_entry(int cga) {
    // Searched once for all sixteen colours, since every cell compared needs up to two lookups.
    static const std::array<int, 16> kEntries = [] {
        std::array<int, 16> found{};
        for (int c = 0; c < 16; ++c) found[c] = nearest_entry_search(c);
        return found;
    }();
    return kEntries[cga];
}

std::string colour_difference(const VTermColor& got, int cga, ColourMode mode, const char* which) {
    const auto label = [&] { return std::string(which) + " of CGA colour " + std::to_string(cga); };
    switch (mode) {
    case ColourMode::TrueColour: {
        const std::uint32_t rgb = static_cast<std::uint32_t>(got.rgb.red) << 16 | got.rgb.green << 8 | got.rgb.blue;
        // A default colour is refused even when its RGB value matches, because a user's terminal
        // may have other defaults.
        if (!VTERM_COLOR_IS_RGB(&got) || VTERM_COLOR_IS_DEFAULT_FG(&got) || VTERM_COLOR_IS_DEFAULT_BG(&got) ||
            rgb != kCgaHex[cga])
            return label() + " shows as " + (VTERM_COLOR_IS_RGB(&got) ? hex(rgb) : "an indexed colour");
        return {};
    }
    case ColourMode::Basic16:
    case ColourMode::Palette256: {
        const int want = mode == ColourMode::Basic16 ? kSgrIndex[cga] : nearest_entry(cga);
        if (!VTERM_COLOR_IS_INDEXED(&got) || got.indexed.idx != want)
            return label() + " shows as " +
                   (VTERM_COLOR_IS_INDEXED(&got) ? "index " + std::to_string(got.indexed.idx) : "rgb") +
                   ", want index " + std::to_string(want);
        return {};
    }
    // Without colour, difference_from judges the cell by reverse video and does not get here.
    case ColourMode::None:
        break;
    }
    return {};
}

}  // namespace

std::string VtermScreen::difference_from(const TextPage& page, ColourMode mode) const {
    for (int row = 0; row < rows_; ++row) {
        for (int col = 0; col < cols_; ++col) {
            const VTermScreenCell c = cell(row, col);
            // libvterm reports a cell never written or erased as 0, which looks the same as a
            // space.
            const char32_t shown = c.chars[0] == 0 ? U' ' : c.chars[0];
            if (row >= kScreenRows || col >= kScreenCols) {
                if (shown != U' ') return where(row, col) + "outside the page, shows " + hex(shown);
                continue;
            }
            const Expected want = expected_cell(page, col, row);
            // A second code point would be a combining mark, and a width other than 1 would shift
            // the columns after it.
            if (shown != want.glyph || c.chars[1] != 0 || c.width != 1)
                return where(row, col) + "shows " + hex(shown) + ", want " + hex(want.glyph);
            if (static_cast<bool>(c.attrs.blink) != want.blink) return where(row, col) + "blinking is wrong";
            if (mode == ColourMode::None) {
                // Only a background lighter than the foreground is expected reversed: 0x70 is,
                // 0x1F is not. A presenter with reverse_coloured_backgrounds set reverses 0x1F
                // too, so its output does not fit this check.
                const bool reverse = luminance(want.bg) > luminance(want.fg);
                if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&c.bg))
                    return where(row, col) + "has a colour without colour";
                if (static_cast<bool>(c.attrs.reverse) != reverse) return where(row, col) + "reverse video is wrong";
                continue;
            }
            // Reverse video swaps the colours on display but leaves fg and bg as they were, so the
            // colour checks below would not notice it.
            if (c.attrs.reverse) return where(row, col) + "is in reverse video";
            // A blank shows no foreground: the presenter may leave any foreground colour there.
            std::string diff = want.glyph == U' ' ? "" : colour_difference(c.fg, want.fg, mode, "foreground");
            if (diff.empty()) diff = colour_difference(c.bg, want.bg, mode, "background");
            if (!diff.empty()) return where(row, col) + diff;
        }
    }
    // Compared last, so a wrong cell is reported ahead of a wrong cursor.
    const VTermPos pos = cursor();
    if (pos.row != page.cursor_row || pos.col != page.cursor_col)
        return "cursor at (col " + std::to_string(pos.col) + ", row " + std::to_string(pos.row) + "), want (col " +
               std::to_string(page.cursor_col) + ", row " + std::to_string(page.cursor_row) + ")";
    return {};
}

}  // namespace vellori::test
