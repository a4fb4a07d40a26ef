// Rows of a text page and keys as readable strings, for test failures.
#include "screen/page/testing.h"

namespace vellori {

void PrintTo(const Key& key, std::ostream* out) {
    switch (key.kind()) {
    case Key::Kind::Character:
        // Only printable ASCII is shown as a character before its code; Enter gives just (0xd).
        // The stream is set back to decimal afterwards, so that later numbers aren't printed in
        // hex.
        if (key.code() >= 0x20 && key.code() < 0x7F) *out << "'" << static_cast<char>(key.code()) << "' ";
        *out << "(0x" << std::hex << static_cast<int>(key.code()) << std::dec << ")";
        return;
    case Key::Kind::Special:
        *out << "scan code " << static_cast<int>(key.code());
        return;
    case Key::Kind::Mouse:
        *out << "mouse report";
        return;
    case Key::Kind::End:
        *out << "end";
        return;
    }
}

// Both bounds are included; left beyond right gives an empty string.
std::string row_text(const TextPage& page, int row, int left, int right) {
    std::string text;
    for (int col = left; col <= right; ++col) text += static_cast<char>(page.glyph_at(col, row));
    return text;
}

std::string row_attrs(const TextPage& page, int row, int left, int right) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int col = left; col <= right; ++col) {
        const std::uint8_t attr = page.attr_at(col, row);
        // High digit first, so 0x1F reads "1f". Column col starts at 2 * (col - left) in the
        // string.
        text += kHex[attr >> 4];
        text += kHex[attr & 0x0F];
    }
    return text;
}

}  // namespace vellori
