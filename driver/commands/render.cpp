// The command line's pictures: a level or the whole set drawn with the console font as a PNG.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/commands/views.h"
#include "mapset/save/filewriter.h"
#include "picture/fontfile.h"
#include "picture/image.h"
#include "picture/png.h"

namespace vellori {

namespace {

// A whole decimal number within least..most; false for anything else.
bool whole_number(const char* text, int least, int most, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || parsed < least || parsed > most) return false;
    value = static_cast<int>(parsed);
    return true;
}

// The picture's bytes into the temporary beside the file they replace; a write that fails keeps
// its errno for the message.
class ReplacerSink final : public PngSink {
public:
    explicit ReplacerSink(FileReplacer& file) : file_(file) {}
    bool write(const std::uint8_t* bytes, std::size_t count) override {
        if (file_.write(bytes, count)) return true;
        failed = true;
        saved_errno = errno;
        return false;
    }

    bool failed = false;
    int saved_errno = 0;

private:
    FileReplacer& file_;
};

}  // namespace

int run_render(Program& program, const std::string& origin, const ViewsArgs& args) {
    int level = 0;
    if (args.level != nullptr && !whole_number(args.level, 1, kLevels, level)) {
        std::fprintf(stderr, "vellori: --level takes a level from 1 to 10, not '%s'\n", args.level);
        return 2;
    }
    int scale = 1;
    if (args.scale != nullptr && !whole_number(args.scale, 1, kMaxPictureScale, scale)) {
        std::fprintf(stderr, "vellori: --scale takes a whole number from 1 to %d, not '%s'\n", kMaxPictureScale,
                     args.scale);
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
    if (const int status = load_for_view(program, args.set_dir != nullptr ? args.set_dir : ".", args.force);
        status != 0) {
        return status;
    }

    const Picture picture(program.store, program.codes, fonts, level > 0 ? level - 1 : Picture::kWholeSet);
    char name[16];
    std::snprintf(name, sizeof name, "level%02d.png", level);
    const std::string shown = args.out != nullptr ? args.out : level > 0 ? name : "levels.png";
    // Written beside its name and renamed into place once whole, as it is drawn: row by row.
    const SaveOptions options;
    SaveDisk disk{options};
    FileReplacer file(disk, SavedFile::Map);
    ReplacerSink sink(file);
    const auto cannot_write = [&shown](int why) {
        std::fprintf(stderr, "vellori: cannot write '%s': %s\n", shown.c_str(), std::strerror(why));
        return 1;
    };
    if (file.create(from_origin(origin, shown.c_str()).c_str()) != CreateResult::Created) return cannot_write(errno);
    if (!write_png(picture, scale, sink, error)) {
        if (sink.failed) return cannot_write(sink.saved_errno);
        std::fprintf(stderr, "vellori: the picture cannot be made: %s\n", error.c_str());
        return 1;
    }
    if (!file.finish() || !file.commit()) return cannot_write(errno);
    std::printf("Wrote %s: %dx%d pixels, drawn with %s\n", shown.c_str(), picture.width() * scale,
                picture.height() * scale, font_paths.c_str());
    return 0;
}

}  // namespace vellori
