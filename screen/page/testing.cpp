// Rows of a text page as readable strings, for test failures.
#include "screen/page/testing.h"

namespace vellori {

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
        text += kHex[attr >> 4];
        text += kHex[attr & 0x0F];
    }
    return text;
}

}  // namespace vellori
