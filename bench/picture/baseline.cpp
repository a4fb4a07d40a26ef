// The baseline of the picture figures: the whole-picture, two-call way of making a PNG.
#include "bench/picture/baseline.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "codes/codes.h"
#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "mapset/save/filewriter.h"
#include "picture/fontfile.h"

namespace vellori::bench {

namespace {}  // namespace

// Both calls get the same header and pixels, so the size learned from the first fits the second.
// The row stride of 0 tells libpng that rows lie packed, width * 3 bytes each. On failure the
// message is copied out before header is freed.
bool baseline_encode_png(const Image& image, std::vector<std::uint8_t>& png, std::string& error) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32>(image.width);
    header.height = static_cast<png_uint_32>(image.height);
    header.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call only measures; the second writes into the room it asked for.
    if (png_image_write_to_memory(&header, nullptr, &size, 0, image.rgb.data(), 0, nullptr) == 0) {
        error = header.message;
        png_image_free(&header);
        return false;
    }
    png.resize(size);
    if (png_image_write_to_memory(&header, png.data(), &size, 0, image.rgb.data(), 0, nullptr) == 0) {
        error = header.message;
        png_image_free(&header);
        return false;
    }
    // The second call sets size to the bytes it really wrote, and the vector is cut to that.
    png.resize(size);
    return true;
}

int baseline_render(int level, int scale, const char* font_path, const char* out) {
    // A given font file fills fonts[0], so that slot must exist beforehand; for the console fonts
    // the list starts empty.
    Fonts fonts(font_path != nullptr ? 1 : 0);
    std::string paths = font_path != nullptr ? font_path : "";
    std::string error;
    if (!(font_path != nullptr ? read_font_file(paths, fonts[0], error) : read_console_fonts(fonts, paths, error))) {
        std::fprintf(stderr, "baseline: %s\n", error.c_str());
        return 1;
    }
    auto store = std::make_unique<LevelStore>();
    auto loader = std::make_unique<MapLoader>();
    CodeTables codes;
    LoadMessages said;
    if (!read_head(*store, said, "maphead.wl1")) return 1;
    // Every level must load, even when only one is to be drawn.
    for (std::int16_t l = 0; l < kLevels; ++l) {
        if (load_level(*store, *loader, said, "maptemp.wl1", l) != LevelLoad::Loaded) return 1;
    }
    load_codes(codes);

    // Level counts from 1 here but from 0 in render_level, so 3 draws index 2; 0 draws the whole
    // set.
    const Image image =
        scaled(level > 0 ? render_level(*store, codes, fonts, level - 1) : render_set(*store, codes, fonts), scale);
    std::vector<std::uint8_t> png;
    if (!baseline_encode_png(image, png, error)) {
        std::fprintf(stderr, "baseline: %s\n", error.c_str());
        return 1;
    }
    const SaveOptions options;
    SaveDisk disk{options};
    FileReplacer file(disk, SavedFile::Map);
    // The chain stops at the first step that fails, so commit is reached only after all the bytes
    // are written and finished.
    const bool written = file.create(out) == CreateResult::Created && file.write(png.data(), png.size()) &&
                         file.finish() && file.commit();
    return written ? 0 : 1;
}

}  // namespace vellori::bench
