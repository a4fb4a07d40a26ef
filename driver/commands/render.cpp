// The command line's pictures: a level or the whole set drawn with the console font as a PNG.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/commands/views.h"
#include "picture/fontfile.h"
#include "picture/image.h"

namespace vellori {

namespace {

constexpr int kMaxScale = 8;

// A whole decimal number within least..most; false for anything else.
bool whole_number(const char* text, int least, int most, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || parsed < least || parsed > most) return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

int run_render(Program& program, const std::string& origin, const ViewsArgs& args) {
    int level = 0;
    if (args.level != nullptr && !whole_number(args.level, 1, kLevels, level)) {
        std::fprintf(stderr, "vellori: --level takes a level from 1 to 10, not '%s'\n", args.level);
        return 2;
    }
    int scale = 1;
    if (args.scale != nullptr && !whole_number(args.scale, 1, kMaxScale, scale)) {
        std::fprintf(stderr, "vellori: --scale takes a whole number from 1 to %d, not '%s'\n", kMaxScale, args.scale);
        return 2;
    }
    Fonts fonts(args.font != nullptr ? 1 : 0);
    std::string font_paths = args.font != nullptr ? from_origin(origin, args.font) : "";
    std::string error;
    const bool fonts_read = args.font != nullptr ? read_font_file(font_paths, fonts[0], error)
                                                 : read_console_fonts(fonts, font_paths, error);
    if (!fonts_read) {
        std::fprintf(stderr, "vellori: %s\n", error.c_str());
        return 1;
    }
    const PsfFont& cell = fonts.front();
    const long long width = level > 0 ? kLevelSide * cell.width : whole_set_picture_width(cell);
    const long long height = level > 0 ? kLevelSide * cell.height : whole_set_picture_height(cell);
    if (width * height * scale * scale > kMaxPicturePixels) {
        std::fprintf(stderr, "vellori: a picture of %lldx%lld pixels is too large; try a smaller --scale\n",
                     width * scale, height * scale);
        return 2;
    }
    if (const int status = load_for_view(program, args.set_dir != nullptr ? args.set_dir : "."); status != 0) {
        return status;
    }

    const Image image = scaled(level > 0 ? render_level(program.store, program.codes, fonts, level - 1)
                                         : render_set(program.store, program.codes, fonts),
                               scale);
    std::vector<std::uint8_t> png;
    if (!encode_png(image, png, error)) {
        std::fprintf(stderr, "vellori: the picture cannot be made: %s\n", error.c_str());
        return 1;
    }
    char name[16];
    std::snprintf(name, sizeof name, "level%02d.png", level);
    const std::string shown = args.out != nullptr ? args.out : level > 0 ? name : "levels.png";
    if (!write_whole_file(from_origin(origin, shown.c_str()), png.data(), png.size())) {
        std::fprintf(stderr, "vellori: cannot write '%s': %s\n", shown.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("Wrote %s: %dx%d pixels, drawn with %s\n", shown.c_str(), image.width, image.height,
                font_paths.c_str());
    return 0;
}

}  // namespace vellori
