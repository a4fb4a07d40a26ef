// Finding and reading the console font: gzread reads plain files as they are, so one path
// serves both forms.
#include "picture/fontfile.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/regular_file.h"

namespace vellori {

namespace {

// 8x16 fonts with a Unicode table, in the order they are asked for a character: the first has
// all of code page 437 but four accented letters, which the second has.
constexpr const char* kConsoleFonts[] = {
    "/usr/share/consolefonts/FullGreek-VGA16.psf.gz",
    "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
};

// Larger than any console font; a file beyond it is not one.
constexpr std::size_t kMaxFontBytes = 4 << 20;

}  // namespace

bool read_font_file(const std::string& path, PsfFont& font, std::string& error) {
    // A regular file only, opened without waiting: a FIFO in its place is refused at once.
    bool not_regular = false;
    const int fd = open_regular_fd(path.c_str(), not_regular);
    if (not_regular) {
        error = "the font '" + path + "' is not a regular file";
        return false;
    }
    gzFile file = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        const int why = errno;
        if (fd >= 0) ::close(fd);
        error = "cannot open the font '" + path + "': " + std::strerror(why);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[16384];
    int got = 0;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0 && bytes.size() <= kMaxFontBytes) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    int zerror = Z_OK;
    const char* zmessage = got < 0 ? gzerror(file, &zerror) : nullptr;
    const std::string reason = zmessage != nullptr ? zmessage : "";
    gzclose(file);
    if (got < 0) {
        error = "cannot read the font '" + path + "': " + reason;
        return false;
    }
    if (bytes.size() > kMaxFontBytes) {
        error = "the font '" + path + "' is too large for a console font";
        return false;
    }
    std::string why;
    if (!parse_psf(bytes, font, why)) {
        error = "the font '" + path + "' cannot be used: " + why;
        return false;
    }
    return true;
}

bool read_console_fonts(std::vector<PsfFont>& fonts, std::string& paths, std::string& error) {
    return read_fonts_of(kConsoleFonts, fonts, paths, error);
}

bool read_fonts_of(std::span<const char* const> candidates, std::vector<PsfFont>& fonts, std::string& paths,
                   std::string& error) {
    fonts.clear();
    paths.clear();
    for (const char* candidate : candidates) {
        if (::access(candidate, R_OK) != 0) continue;
        PsfFont font;
        if (!read_font_file(candidate, font, error)) return false;
        // Glyphs of another size would not fit the cells the first font gives.
        if (!fonts.empty() && (font.width != fonts[0].width || font.height != fonts[0].height)) continue;
        fonts.push_back(std::move(font));
        paths += (paths.empty() ? "" : ", ") + std::string(candidate);
    }
    if (!fonts.empty()) return true;
    error = std::string("no console font found (looked for ") + (candidates.empty() ? "" : candidates[0]) +
            "); install the Debian package " + kFontPackage + " (apt-get install " + kFontPackage + ")";
    return false;
}

}  // namespace vellori
