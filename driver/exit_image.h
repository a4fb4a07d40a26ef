// The exit screen image shown in the top ten rows at the end, and the banner's credit text.
#pragma once

#include <array>
#include <cstdint>

namespace vellori {

constexpr int kExitImageBytes = 1600;  // 10 rows of 80 cells, each a character and an attribute

// Copied unchanged into colour text video memory at offset 0: screen rows 0-9.
extern const std::array<std::uint8_t, kExitImageBytes> kExitImage;

// Printed in the banner after the program title and three blanks.
inline constexpr char kBannerCredit[] = "map editor for ten-level map sets";

}  // namespace vellori
