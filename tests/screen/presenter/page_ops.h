// The few page changes the presenter's tests need, written straight onto TextPage's cells.
#pragma once

#include <cstdint>

#include "screen/page/text_screen.h"

namespace vellori::test {

void put_cell(TextPage& page, int col, int row, std::uint8_t glyph, std::uint8_t attr);
void put_text(TextPage& page, int col, int row, const char* text, std::uint8_t attr);
void fill_rect(TextPage& page, int left, int top, int right, int bottom, std::uint8_t attr);
// Moves the rectangle's rows up (or down) by one and blanks the row that opens, in attr.
void scroll_rect(TextPage& page, int left, int top, int right, int bottom, bool up, std::uint8_t attr);

}  // namespace vellori::test
