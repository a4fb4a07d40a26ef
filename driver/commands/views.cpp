// Export and import of the text form, and the comparison of two sets, on the command line.
#include "driver/commands/views.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "driver/commands/check.h"
#include "driver/escaped_text.h"
#include "driver/startup.h"
#include "files/regular_file.h"
#include "mapset/save/filewriter.h"
#include "mapset/save/save.h"
#include "mapset/text/diff.h"
#include "mapset/text/textform.h"

namespace vellori {

namespace {

// Keeps what loading prints, to be shown only when the set does not load.
class KeptConsole final : public Console {
public:
    void write(const char* bytes, std::size_t count) override { text.append(bytes, count); }
    std::string text;
};

// A text file is about 25 KB; anything far larger is not one of ours.
constexpr long kMaxTextBytes = 1 << 20;

}  // namespace

// Reads in chunks until fread gives nothing. When the file cannot be opened, text keeps what it
// held before, so a caller that reuses one string, as run_import does, must look at the result
// first. After TooLarge it holds only the part read so far.
ReadResult read_text_file(const std::string& path, std::string& text) {
    bool not_regular = false;
    std::FILE* file = open_regular_file(path.c_str(), not_regular);
    if (not_regular) return ReadResult::NotRegular;
    // Relies on errno as the failed open left it, so no other call may come between. Callers also
    // print errno for Unreadable.
    if (file == nullptr) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    text.clear();
    char chunk[8192];
    std::size_t n = 0;
    ReadResult result = ReadResult::Ok;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, n);
        // Tested after each chunk, so memory stays bounded whatever the file's size: at most one
        // chunk beyond the limit is held. A text of exactly 1048576 bytes still passes.
        if (static_cast<long>(text.size()) > kMaxTextBytes) {
            result = ReadResult::TooLarge;
            break;
        }
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells a complete
    // text from one cut short.
    if (result == ReadResult::Ok && std::ferror(file)) result = ReadResult::Unreadable;
    std::fclose(file);
    return result;
}

namespace {

// Prints each difference as one line, the codes with their names in the code tables given, and
// counts the levels that differ.
class PrintedDiff final : public DiffSink {
public:
    explicit PrintedDiff(const CodeTables& codes) : codes_(codes) {}
    void title_differs(int level, const Title& before, const Title& after) override {
        std::printf("level %d title \"%s\" -> \"%s\"\n", level + 1, escape_title(before).c_str(),
                    escape_title(after).c_str());
        // Title and magic changes are not part of the cell count, so this flag is how run_diff
        // learns that a level without changed cells still differs.
        header_differs = true;
    }
    void magic_differs(int level, const std::array<std::uint16_t, 3>& before,
                       const std::array<std::uint16_t, 3>& after) override {
        std::printf("level %d magic %04x %04x %04x -> %04x %04x %04x\n", level + 1, before[0], before[1], before[2],
                    after[0], after[1], after[2]);
        header_differs = true;
    }
    // Sets no flag: run_diff counts changed cells from what diff_level returns.
    void cell_differs(const CellChange& c) override {
        // The same byte is a different code in each plane, so the plane picks the table. Both the
        // old and the new code are named from this one table, which run_diff takes from the first
        // set.
        const CodeTable& table = c.plane == Plane::Map ? codes_.map_codes : codes_.obj_codes;
        std::printf("level %d %s %d,%d 0x%02x %s -> 0x%02x %s\n", c.level + 1, c.plane == Plane::Map ? "map" : "obj",
                    c.x, c.y, c.before, code_name(table[c.before]).c_str(), c.after, code_name(table[c.after]).c_str());
    }
    bool header_differs = false;

private:
    const CodeTables& codes_;
};

// Changes the process's current directory and leaves it there. A relative dir is therefore
// resolved against origin; otherwise run_diff's second directory would be looked up inside the
// first.
int load_dir(Program& program, const std::string& origin, const char* dir) {
    const std::string path = from_origin(origin, dir);
    if (::chdir(path.c_str()) != 0) {
        std::fprintf(stderr, "vellori: cannot open the directory '%s': %s\n", escaped(dir).c_str(),
                     std::strerror(errno));
        return 2;
    }
    // With damage shown, a nonzero status means the set did not load at all. It is folded into 2
    // because run_diff uses 1 for sets that differ.
    return load_for_view(program, dir, true) == 0 ? 0 : 2;
}

std::string cell_count(int cells) { return cells == 1 ? "1 cell" : std::to_string(cells) + " cells"; }

std::string cells_differ(int cells) { return cell_count(cells) + (cells == 1 ? " differs" : " differ"); }

}  // namespace

// A code file pads a name with blanks to 16 characters; the name shown goes without them.
std::string code_name(const CodeEntry& entry) {
    std::string_view name(entry.name.data());
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    Title bytes{};
    // The buffer starts as zeros and the copy is capped at its size, so a short name ends in zeros
    // and a longer one is cut instead of overrunning it.
    std::copy_n(name.begin(), std::min(name.size(), bytes.size()), bytes.begin());
    return escape_title(bytes);
}

bool write_whole_file(const std::string& path, const void* bytes, std::size_t count) {
    const SaveOptions options;
    SaveDisk disk{options};
    FileReplacer file(disk, SavedFile::Map);
    // The order matters: each step runs only if the one before succeeded, so the commit that puts
    // the new file in place is never reached after a failed write. Callers print errno when this
    // returns false.
    return file.create(path.c_str()) == CreateResult::Created && file.write(bytes, count) && file.finish() &&
           file.commit();
}

// An absolute path, or any path when origin is empty, comes back unchanged. Otherwise "/home/sets"
// and "out" give "/home/sets/out". path must not be null.
std::string from_origin(const std::string& origin, const char* path) {
    if (path[0] == '/' || origin.empty()) return path;
    return origin + "/" + path;
}

// where is used only in the messages; it does not choose what is loaded, so the caller must
// already be in the set's directory, as load_dir sees to. Returns 0 for a whole set, or for a
// damaged one when damaged_shown is set.
int load_for_view(Program& program, const char* where, bool damaged_shown) {
    KeptConsole console;
    program.may_save = false;  // a view only reads the set
    const LoadStatus status = load_map_set(program, console, false);
    const bool loaded = status == LoadStatus::Loaded;
    if (loaded && !program.store.damage.any()) return 0;
    // Runs before the kept text is printed below, as report_load_error is handed the same console.
    const int exit_status = !loaded ? report_load_error(console, status) : damaged_shown ? 0 : kSetDamaged;
    // A damaged set is shown as it loaded only when asked, and never without saying so.
    std::fprintf(stderr,
                 !loaded         ? "vellori: the map set in '%s' does not load:\n"
                 : damaged_shown ? "vellori: warning: the map set in '%s' loaded damaged; what follows shows it as "
                                   "loaded:\n"
                                 : "vellori: the map set in '%s' loaded damaged: nothing written (--force writes it "
                                   "as loaded):\n",
                 escaped(where).c_str());
    // The first line is the banner; the rest is what the loader said.
    const std::size_t after_banner = console.text.find('\n');
    // Skips past the first newline, or prints everything when there is none. It goes to standard
    // error so that standard output carries only the view itself, which may be a picture sent down
    // a pipe.
    std::fputs(console.text.c_str() + (after_banner == std::string::npos ? 0 : after_banner + 1), stderr);
    return exit_status;
}

int run_export(Program& program, const std::string& origin, const ViewsArgs& args) {
    // Loading comes before the directory is made, so a set that is refused leaves nothing behind.
    if (const int status = load_for_view(program, args.set_dir != nullptr ? args.set_dir : ".", args.force);
        status != 0) {
        return status;
    }
    const std::string dir = args.to != nullptr ? from_origin(origin, args.to) : origin;
    // A directory that exists already is fine. Only the last folder of the path is made; a missing
    // parent is an error.
    if (args.to != nullptr && ::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "vellori: cannot make the directory '%s': %s\n", escaped(args.to).c_str(),
                     std::strerror(errno));
        return 1;
    }
    for (int level = 0; level < kLevels; ++level) {
        const std::string path = dir + "/" + level_text_name(level);
        const std::string text = level_text(program.store, level);
        // Each file is replaced on its own: if level 4 fails, levels 1 to 3 stay written.
        if (!write_whole_file(path, text.data(), text.size())) {
            std::fprintf(stderr, "vellori: cannot write '%s': %s\n", escaped(path).c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::printf("Wrote level01.txt ... level10.txt in %s\n", escaped(args.to != nullptr ? args.to : ".").c_str());
    return 0;
}

int run_import(const std::string& origin, const char* text_dir) {
    const std::string dir = from_origin(origin, text_dir);
    auto store = std::make_unique<LevelStore>();
    std::string text;
    int refused = 0;
    for (int level = 0; level < kLevels; ++level) {
        const std::string name = level_text_name(level);
        const std::string shown = escaped(std::string(text_dir) + "/" + name);
        TextError error;
        // Each refusal goes on to the next level instead of returning, so one run lists the
        // problems of all ten texts. Only Ok breaks out of the switch to the parsing below.
        switch (read_text_file(dir + "/" + name, text)) {
        case ReadResult::Missing:
            std::fprintf(stderr, "vellori: %s: missing; all ten levels are needed\n", shown.c_str());
            ++refused;
            continue;
        case ReadResult::Unreadable:
            std::fprintf(stderr, "vellori: %s: cannot be read: %s\n", shown.c_str(), std::strerror(errno));
            ++refused;
            continue;
        case ReadResult::NotRegular:
            std::fprintf(stderr, "vellori: %s: not a regular file\n", shown.c_str());
            ++refused;
            continue;
        case ReadResult::TooLarge:
            std::fprintf(stderr, "vellori: %s: too large for a level's text\n", shown.c_str());
            ++refused;
            continue;
        case ReadResult::Ok:
            break;
        }
        if (!read_level_text(text, level, *store, error)) {
            std::fprintf(stderr, "vellori: %s:%d:%d: %s\n", shown.c_str(), error.line, error.column,
                         error.message.c_str());
            ++refused;
        }
    }
    // Nothing has touched the saved set up to here. One refused text is enough to drop the whole
    // store, so a set is never saved with some levels left unread.
    if (refused > 0) {
        std::fprintf(stderr, "vellori: nothing was imported or written\n");
        return 1;
    }
    auto saver = std::make_unique<MapSaver>();
    if (!report_save(saver->report(), saver->save(*store) == SaveStatus::Saved)) return 1;
    std::printf("Imported 10 levels from %s; saved maptemp.wl1 and maphead.wl1\n", escaped(text_dir).c_str());
    return 0;
}

// Returns 0 when the sets are the same, 1 when they differ and 2 when either does not load; the
// second is not tried once the first has failed.
int run_diff(Program& a, const std::string& origin, const char* dir_a, const char* dir_b) {
    const auto second = std::make_unique<Program>();  // the second set, beside the program's own
    Program& b = *second;
    if (load_dir(a, origin, dir_a) != 0 || load_dir(b, origin, dir_b) != 0) return 2;
    int cells = 0;
    int levels = 0;
    for (int level = 0; level < kLevels; ++level) {
        // Made anew for each level so that header_differs starts false; a shared one would count
        // every level after the first changed title.
        PrintedDiff printed(a.codes);
        const int level_cells = diff_level(a.store, b.store, level, printed);
        if (level_cells > 0) std::printf("level %d: %s\n", level + 1, cells_differ(level_cells).c_str());
        cells += level_cells;
        // A level counts once however much of it differs. With only a title changed in level 2 and
        // three cells in level 5, the totals are 2 levels and 3 cells.
        levels += level_cells > 0 || printed.header_differs ? 1 : 0;
    }
    // Tests levels, not cells, since sets that differ only in titles or magic words have a cell
    // total of 0.
    if (levels == 0) {
        std::printf("The map sets are the same\n");
        return 0;
    }
    std::printf("%d of 10 levels %s, %s in all\n", levels, levels == 1 ? "differs" : "differ",
                cell_count(cells).c_str());
    return 1;
}

}  // namespace vellori
