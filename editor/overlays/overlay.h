// Overlays drawn over the page: the page is kept before and given back whole after, so an
// overlay leaves every cell and the cursor exactly as they were.
#pragma once

#include <array>
#include <cstdint>

#include "screen/page/text_screen.h"

namespace vellori {

struct PageSnapshot {
    std::array<std::uint8_t, kPageBytes> cells{};
    std::uint8_t cursor_col = 0;
    std::uint8_t cursor_row = 0;
};

void save_page(const Screen& screen, PageSnapshot& snapshot);
void restore_page(Screen& screen, const PageSnapshot& snapshot);

}  // namespace vellori
