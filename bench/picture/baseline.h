// The baseline of the picture figures, a PNG made the plain way: the whole picture drawn and
// enlarged in memory, then libpng's one-call writer called twice, the first time only to learn
// the size (which compresses the whole picture too), and the bytes written at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/image.h"

namespace vellori::bench {

bool baseline_encode_png(const Image& image, std::vector<std::uint8_t>& png, std::string& error);

// --render the baseline way: the set in the current directory loaded, level (1..10, 0 for all ten)
// drawn at scale with the console fonts (or font_path), written beside out and renamed into
// place. 0 when the picture was written.
int baseline_render(int level, int scale, const char* font_path, const char* out);

}  // namespace vellori::bench
