// Rows to PNG through libpng's row interface, the compressed bytes gathered into large blocks.
#include "picture/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace vellori {

namespace {

// libpng refuses a side over its limit (a million pixels, which readers keep too): the largest
// picture, all ten levels in the largest glyphs at the largest scale, is well within it.
static_assert(static_cast<long long>(set_picture_width(kMaxGlyphWidth)) * kMaxPictureScale <= PNG_USER_WIDTH_MAX);
static_assert(static_cast<long long>(set_picture_height(kMaxGlyphHeight)) * kMaxPictureScale <= PNG_USER_HEIGHT_MAX);

// The bytes gathered before they go to the sink: libpng hands them over a few at a time.
constexpr std::size_t kBlockBytes = 64 * 1024;

// One PNG being written: an 8-bit RGB image, not interlaced, marked sRGB, at zlib's default
// level, every row filtered "up" (less the row above it). libpng's default tries all five
// filters on every row and keeps the best; on pictures of cells in flat colours, whose rows
// mostly repeat the row above or differ from it in whole glyph lines, that trial cost more time
// than the compression, for files of about the size "up" alone gives (within 3% either way on
// the pictures measured; the repeated rows of an enlarged picture "up" makes all zeros).
//
// libpng reports an error by a long jump to the setjmp of the call that met it, so every call
// into libpng is made from a member that sets one, and nothing in those members needs a
// destructor.
class PngWriter {
public:
    explicit PngWriter(PngSink& out) : out_(out) { block_.reserve(kBlockBytes); }
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool begin(int width, int height);
    bool write_row(const std::uint8_t* rgb);
    bool end();
    const char* error() const { return error_; }

private:
    static void on_error(png_structp png, png_const_charp message);
    static void on_warning(png_structp, png_const_charp) {}
    static void on_write(png_structp png, png_bytep bytes, std::size_t count);
    static void on_flush(png_structp) {}
    bool send_block();

    PngSink& out_;
    std::vector<std::uint8_t> block_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    char error_[160] = {};
};

void PngWriter::on_error(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
    if (self->error_[0] == 0) std::snprintf(self->error_, sizeof self->error_, "%s", message);
    png_longjmp(png, 1);
}

void PngWriter::on_write(png_structp png, png_bytep bytes, std::size_t count) {
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
    while (count > 0) {
        const std::size_t room = kBlockBytes - self->block_.size();
        const std::size_t taken = count < room ? count : room;
        self->block_.insert(self->block_.end(), bytes, bytes + taken);
        bytes += taken;
        count -= taken;
        if (self->block_.size() == kBlockBytes && !self->send_block()) png_error(png, "the bytes cannot be written");
    }
}

bool PngWriter::send_block() {
    const bool sent = block_.empty() || out_.write(block_.data(), block_.size());
    block_.clear();
    return sent;
}

bool PngWriter::begin(int width, int height) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &on_error, &on_warning);
    if (png_ == nullptr) {
        std::snprintf(error_, sizeof error_, "libpng cannot start");
        return false;
    }
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) png_error(png_, "libpng cannot start");
    png_set_write_fn(png_, this, &on_write, &on_flush);
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png_, info_, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png_, info_);
    return true;
}

bool PngWriter::write_row(const std::uint8_t* rgb) {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_write_row(png_, rgb);
    return true;
}

bool PngWriter::end() {
    if (setjmp(png_jmpbuf(png_)) != 0) return false;
    png_write_end(png_, info_);
    if (!send_block()) png_error(png_, "the bytes cannot be written");
    return true;
}

// Gathers the bytes in memory.
class MemorySink final : public PngSink {
public:
    explicit MemorySink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool write(const std::uint8_t* bytes, std::size_t count) override {
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

}  // namespace

bool write_png(const Picture& picture, int scale, PngSink& out, std::string& error) {
    PngWriter writer(out);
    // A row as drawn, and as written: each pixel scale times.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()) * 3);
    std::vector<std::uint8_t> wide(scale > 1 ? row.size() * static_cast<std::size_t>(scale) : 0);
    const std::uint8_t* written_row = scale > 1 ? wide.data() : row.data();
    bool written = writer.begin(picture.width() * scale, picture.height() * scale);
    for (int y = 0; written && y < picture.height(); ++y) {
        picture.draw_row(y, row.data());
        if (scale > 1) scale_row(row.data(), picture.width(), scale, wide.data());
        for (int k = 0; written && k < scale; ++k) written = writer.write_row(written_row);
    }
    written = written && writer.end();
    if (!written) error = writer.error();
    return written;
}

bool encode_png(const Image& image, std::vector<std::uint8_t>& png, std::string& error) {
    png.clear();
    MemorySink sink(png);
    PngWriter writer(sink);
    bool written = writer.begin(image.width, image.height);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
    for (int y = 0; written && y < image.height; ++y) written = writer.write_row(&image.rgb[y * row_bytes]);
    written = written && writer.end();
    if (!written) error = writer.error();
    return written;
}

}  // namespace vellori
