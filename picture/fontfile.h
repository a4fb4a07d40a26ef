// The console font for pictures: found among those a Debian package installs, read through zlib
// (compressed or not).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "picture/psf.h"

namespace vellori {

// The package that installs the fonts looked for, named in the error when none is found.
constexpr char kFontPackage[] = "console-setup-linux";

// Reads the font at path (a .psf or .psf.gz file). False with error set when it cannot be read.
bool read_font_file(const std::string& path, PsfFont& font, std::string& error);

// Reads the installed 8x16 console fonts with a Unicode table, best for code page 437 first:
// none covers all of it, so a character one lacks is drawn from the next. False with error
// naming the package to install when there is none; paths lists those read.
bool read_console_fonts(std::vector<PsfFont>& fonts, std::string& paths, std::string& error);
// The same over the given candidate paths, in their order.
bool read_fonts_of(std::span<const char* const> candidates, std::vector<PsfFont>& fonts, std::string& paths,
                   std::string& error);

}  // namespace vellori
