// The PNG form of pictures, made one row at a time: the bytes go out as they are made, so that
// a picture of any size holds no more than a few rows and the compressor's window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/image.h"

namespace vellori {

// Where a picture's PNG bytes go, in blocks as they are made. A write that fails returns false,
// which ends the picture.
class PngSink {
public:
    virtual ~PngSink() = default;
    virtual bool write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// Writes picture as PNG into out, every pixel a square of scale x scale pixels. False with error
// set when libpng refuses, or when out failed (out knows why).
bool write_png(const Picture& picture, int scale, PngSink& out, std::string& error);

// The image as PNG bytes, the same bytes write_png makes of the same pixels; false with error
// set when libpng refuses.
bool encode_png(const Image& image, std::vector<std::uint8_t>& png, std::string& error);

}  // namespace vellori
