// The command line's views of a map set: its text form (export and import), and a comparison
// of two sets.
#pragma once

#include <string>

#include "driver/program.h"

namespace vellori {

// The option values these commands take; null when not given. Paths are as the user typed
// them, relative to origin, the directory the program was started in.
struct ViewsArgs {
    const char* to = nullptr;       // --to TEXT_DIR of --export
    const char* level = nullptr;    // --level N of --render
    const char* out = nullptr;      // --out FILE.png of --render
    const char* scale = nullptr;    // --scale K of --render
    const char* font = nullptr;     // --font FILE of --render: a PSF font in the place of the console's
    const char* set_dir = nullptr;  // the set's directory as given, for messages (null: ".")
    bool force = false;             // --force: write what a set that loaded damaged holds
};

// Writes level01.txt ... level10.txt of the set in the current directory into --to (default:
// origin). 0 when all ten were written; a set that loaded damaged is written only with force
// (else kSetDamaged, and nothing written).
int run_export(Program& program, const std::string& origin, const ViewsArgs& args);

// Reads the ten text files in text_dir and saves them as the set in the current directory.
// Nothing is written unless all ten read whole. 0 when the set was saved.
int run_import(const std::string& origin, const char* text_dir);

// Compares the sets in dir_a and dir_b: 0 the same, 1 they differ, 2 one of them does not load.
int run_diff(Program& program, const std::string& origin, const char* dir_a, const char* dir_b);

// Loads the set in the current directory for a command that only reads it, quietly: on failure
// the loader's messages and the load error go to the standard error, and the exit status of the
// load error is returned (0: loaded). A set that loads damaged is loaded, with a warning and the
// loader's messages on the standard error, when damaged_shown; else it is refused so, with
// kSetDamaged, for a command whose files would pass a cut-off level for a whole one.
int load_for_view(Program& program, const char* where, bool damaged_shown);

// Draws level --level N (1..10), or all ten, into the PNG file --out (default: level01.png ...
// level10.png, or levels.png, in origin; "-": the standard output, when it is no terminal). 0
// when the picture was written; a set that loaded damaged is drawn only with force (else
// kSetDamaged).
int run_render(Program& program, const std::string& origin, const ViewsArgs& args);

enum class ReadResult { Ok, Missing, Unreadable, NotRegular, TooLarge };

// Reads the text file at path whole into text; a file far larger than a level's text is not
// read to its end. On Missing and Unreadable errno tells why.
ReadResult read_text_file(const std::string& path, std::string& text);

// Replaces the file at path with bytes whole (a temporary renamed over it); false on failure,
// with errno telling why.
bool write_whole_file(const std::string& path, const void* bytes, std::size_t count);

// A code's name in a code table, without the blanks that pad it, escaped as a title is, so that
// no name from a code file reaches the terminal as a command; "Undefined" for a code no file
// defines.
std::string code_name(const CodeEntry& entry);

// path as the user gave it, taken from origin when relative.
std::string from_origin(const std::string& origin, const char* path);

}  // namespace vellori
