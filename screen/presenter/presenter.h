// Turns text pages into the bytes that make a terminal show them: CP437 glyphs as UTF-8, CGA
// colours as SGR, and only what changed since the last page sent. Does no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/bios.h"

namespace vellori {

enum class ColourMode { None, Basic16, Palette256, TrueColour };

// NO_COLOR set (any value) gives None; COLORTERM truecolor/24bit gives TrueColour; a TERM
// naming 256 colours gives Palette256; anything else Basic16. Null pointers mean unset.
ColourMode colour_mode_from_env(const char* term, const char* colorterm, const char* no_color);

// The UTF-8 bytes of a code page 437 character's glyph; 0x00 and 0xFF are blanks.
std::string_view cp437_utf8(std::uint8_t byte);

class Presenter {
public:
    explicit Presenter(ColourMode mode);

    // Appends to out the bytes that bring a terminal that shows the last page rendered (or, after
    // invalidate, anything at all) to showing page, its cursor visible at page's cursor.
    // out should be reserved by the caller; rendering then allocates nothing.
    void render(const TextPage& page, std::string& out);

    // The terminal's content, cursor and colours are unknown: the next render repaints all.
    void invalidate();

private:
    // Implementation-defined state: the cells and attributes the terminal is known to show.
    struct Cache;
    ColourMode mode_;
    TextPage shown_;
    bool known_ = false;
    int cursor_col_ = -1;
    int cursor_row_ = -1;
    int sgr_attr_ = -1;  // attribute whose colours the terminal is set to, -1 unknown
};

}  // namespace vellori
