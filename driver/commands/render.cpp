// The command line's pictures: a level or the whole set drawn with the console font as a PNG.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/commands/views.h"
#include "driver/escaped_text.h"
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

// --out - sends the picture to the standard output, for a pipe.
constexpr std::string_view kStandardOutput = "-";

// What --out names: a PNG file (the data is PNG whatever the name, so the name must say so), or
// the standard output when that is not a terminal, which would take the bytes for commands.
// Prints why not and returns false when it is neither.
bool out_fits(std::string_view out) {
    constexpr std::string_view kExtension = ".png";
    if (out == kStandardOutput) {
        if (::isatty(STDOUT_FILENO) == 0) return true;
        std::fprintf(stderr,
                     "vellori: --out - writes the picture to the standard output, which is a terminal; "
                     "send it to a pipe or a file\n");
        return false;
    }
    const bool png = out.size() >= kExtension.size() &&
                     std::equal(kExtension.begin(), kExtension.end(), out.end() - kExtension.size(),
                                [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    if (!png) {
        std::fprintf(stderr, "vellori: --out takes a file name ending in .png, or -, not '%s'\n", escaped(out).c_str());
    }
    return png;
}

// The picture's bytes into the temporary beside the file they replace, or to the standard output
// when there is no file; a write that fails keeps its errno for the message.
class ReplacerSink final : public PngSink {
public:
    explicit ReplacerSink(FileReplacer* file) : file_(file) {}
    bool write(const std::uint8_t* bytes, std::size_t count) override {
        if (file_ != nullptr ? file_->write(bytes, count) : std::fwrite(bytes, 1, count, stdout) == count) return true;
        failed = true;
        saved_errno = errno;
        return false;
    }

    bool failed = false;
    int saved_errno = 0;

private:
    FileReplacer* file_;
};

}  // namespace

int run_render(Program& program, const std::string& origin, const ViewsArgs& args) {
    int level = 0;
    if (args.level != nullptr && !whole_number(args.level, 1, kLevels, level)) {
        std::fprintf(stderr, "vellori: --level takes a level from 1 to 10, not '%s'\n", escaped(args.level).c_str());
        return 2;
    }
    int scale = 1;
    if (args.scale != nullptr && !whole_number(args.scale, 1, kMaxPictureScale, scale)) {
        std::fprintf(stderr, "vellori: --scale takes a whole number from 1 to %d, not '%s'\n", kMaxPictureScale,
                     escaped(args.scale).c_str());
        return 2;
    }
    if (args.out != nullptr && !out_fits(args.out)) return 2;
    Fonts fonts(args.font != nullptr ? 1 : 0);
    std::string font_paths = args.font != nullptr ? from_origin(origin, args.font) : "";
    std::string error;
    const bool fonts_read = args.font != nullptr ? read_font_file(font_paths, fonts[0], error)
                                                 : read_console_fonts(fonts, font_paths, error);
    if (!fonts_read) {
        std::fprintf(stderr, "vellori: %s\n", escaped(error).c_str());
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
    // Written beside its name and renamed into place once whole, as it is drawn: row by row; or
    // to the standard output as it is drawn.
    const bool to_stdout = shown == kStandardOutput;
    const SaveOptions options;
    SaveDisk disk{options};
    FileReplacer file(disk, SavedFile::Map);
    ReplacerSink sink(to_stdout ? nullptr : &file);
    const std::string target = to_stdout ? "the picture to the standard output" : quoted(shown);
    const auto cannot_write = [&target](int why) {
        std::fprintf(stderr, "vellori: cannot write %s: %s\n", target.c_str(), std::strerror(why));
        return 1;
    };
    if (!to_stdout && file.create(from_origin(origin, shown.c_str()).c_str()) != CreateResult::Created) {
        return cannot_write(errno);
    }
    if (!write_png(picture, scale, sink, error)) {
        if (sink.failed) return cannot_write(sink.saved_errno);
        std::fprintf(stderr, "vellori: the picture cannot be made: %s\n", error.c_str());
        return 1;
    }
    if (to_stdout) return std::fflush(stdout) == 0 ? 0 : cannot_write(errno);
    if (!file.finish() || !file.commit()) return cannot_write(errno);
    std::printf("Wrote %s: %dx%d pixels, drawn with %s\n", escaped(shown).c_str(), picture.width() * scale,
                picture.height() * scale, escaped(font_paths).c_str());
    return 0;
}

}  // namespace vellori
