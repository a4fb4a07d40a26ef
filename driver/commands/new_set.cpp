// A new map set from nothing: the code files copied in, then ten plain levels saved beside them.
#include "driver/commands/new_set.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "driver/commands/check.h"
#include "driver/commands/views.h"
#include "driver/escaped_text.h"
#include "files/paths.h"
#include "files/set_names.h"
#include "mapset/text/survey.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;

// The files that make a map set, or tell of one: the pair, the records of a save that was cut
// off, which the next start finishes or undoes, and the backups, which the new set's first save
// would replace. A new set is written only where none of them is.
constexpr const char* kSetFiles[] = {kSetHeadPath, kSetMapPath,     kCommitRecord,
                                     kUndoRecord,  kHeadBackupPath, kMapBackupPath};

constexpr const char* kCodeFiles[] = {kMapCodePath, kObjCodePath};

// A code a new level is made of: the first the set's code files define whose name is the word,
// else the first whose name holds it (in any case), else the one the demo code files give it.
struct Part {
    const char* role;
    Plane plane;
    std::string_view word;
    std::uint8_t fallback;
    bool start_marker;  // only the start marker codes will do
};

constexpr Part kWall{"wall", Plane::Map, "wall", 0x01, false};
constexpr Part kFloor{"floor", Plane::Map, "floor", 0x6C, false};
constexpr Part kStart{"start", Plane::Obj, "start", 0x13, true};
constexpr const Part* kParts[] = {&kWall, &kFloor, &kStart};

// The start marker stands in the middle, where the editor opens with floor all around.
constexpr int kStartX = kLevelSide / 2;
constexpr int kStartY = kLevelSide / 2;

std::string lower_name(const CodeEntry& entry) {
    std::string name(entry.name.data());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return name;
}

std::uint8_t pick_code(const CodeTables& codes, const Part& part) {
    const CodeTable& table = part.plane == Plane::Map ? codes.map_codes : codes.obj_codes;
    int picked = part.fallback;
    int picked_rank = 0;  // 2: the name is the word, 1: the name holds it
    for (int code = 0; code < kCodes; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        if (!table[code].defined || (part.start_marker && !is_start_marker(byte))) continue;
        const std::string name = lower_name(table[code]);
        const int rank = name == part.word ? 2 : name.find(part.word) != std::string::npos ? 1 : 0;
        if (rank > picked_rank) {
            picked = code;
            picked_rank = rank;
        }
    }
    return static_cast<std::uint8_t>(picked);
}

// What of a set is there already, as "maphead.wl1 and maptemp.wl1"; empty when nothing.
std::string set_files_present() {
    std::string listed;
    int count = 0;
    int shown = 0;
    for (const char* name : kSetFiles) count += path_exists(name) ? 1 : 0;
    for (const char* name : kSetFiles) {
        if (!path_exists(name)) continue;
        ++shown;
        if (shown > 1) listed += shown == count ? " and " : ", ";
        listed += name;
    }
    return listed;
}

// Copies the code files the directory lacks from codes; false after saying why when one cannot
// be, with what was copied before it left in place (a second run copies only the rest).
bool copy_code_files(const std::string& where, const CodeFilesPlace& codes, std::string& copied) {
    for (const char* name : kCodeFiles) {
        if (path_exists(name)) continue;
        const std::string from = codes.dir + "/" + name;
        std::string bytes;
        if (!codes.found || read_text_file(from, bytes) != ReadResult::Ok) {
            std::fprintf(stderr, "vellori: %s is not in %s and cannot be read from %s: nothing was written\n", name,
                         where.c_str(), escaped(from).c_str());
            return false;
        }
        if (!write_whole_file(name, bytes.data(), bytes.size())) {
            std::fprintf(stderr, "vellori: cannot write %s in %s: %s\n", name, where.c_str(), std::strerror(errno));
            return false;
        }
        copied += copied.empty() ? name : std::string(" and ") + name;
    }
    return true;
}

void make_level(LevelStore& store, int level, const std::uint8_t (&codes)[std::size(kParts)]) {
    for (int y = 0; y < kLevelSide; ++y) {
        for (int x = 0; x < kLevelSide; ++x) {
            const bool border = x == 0 || y == 0 || x == kLevelSide - 1 || y == kLevelSide - 1;
            store.map_plane[cell_index(level, x, y)] = border ? codes[0] : codes[1];
        }
    }
    store.obj_plane[cell_index(level, kStartX, kStartY)] = codes[2];
    const std::string title = "Level " + std::to_string(level + 1);
    std::copy(title.begin(), title.end(), store.level_headers[level].title.begin());
}

}  // namespace

CodeFilesPlace code_files_place() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    const auto holds_both = [](const fs::path& dir) {
        std::error_code ignored;
        return fs::is_regular_file(dir / kMapCodePath, ignored) && fs::is_regular_file(dir / kObjCodePath, ignored);
    };
    CodeFilesPlace place;
    for (const char* from_program : {VELLORI_CODES_FROM_PROGRAM, VELLORI_SOURCE_CODES_FROM_PROGRAM}) {
        const fs::path dir = (program.parent_path() / from_program).lexically_normal();
        if (place.dir.empty()) place.dir = dir.string();
        if (!error && holds_both(dir)) return {dir.string(), true};
    }
    return place;
}

bool make_set_dir(const char* dir) {
    if (dir == nullptr) return true;
    std::error_code error;
    fs::create_directories(dir, error);
    if (!error) return true;
    std::fprintf(stderr, "vellori: cannot make the directory '%s': %s\n", escaped(dir).c_str(),
                 error.message().c_str());
    return false;
}

int run_new(Program& program, const char* dir, const CodeFilesPlace& codes) {
    const std::string where = dir != nullptr ? quoted(dir) : "this directory";
    if (const std::string there = set_files_present(); !there.empty()) {
        const bool whole = path_exists(kSetHeadPath) && path_exists(kSetMapPath);
        std::fprintf(stderr, "vellori: %s holds %s already (%s): nothing was written\n", where.c_str(),
                     whole ? "a map set" : "part of a map set", there.c_str());
        return 1;
    }
    std::string copied;
    if (!copy_code_files(where, codes, copied)) return 1;
    // The codes are named as the editor will read them: from the code files now beside the set.
    program.codes_report = load_codes(program.codes);
    std::uint8_t picked[std::size(kParts)];
    for (std::size_t i = 0; i < std::size(kParts); ++i) picked[i] = pick_code(program.codes, *kParts[i]);
    for (int level = 0; level < kLevels; ++level) make_level(program.store, level, picked);
    if (!report_save(program.set.last_save(), program.set.save_set() == SaveStatus::Saved)) return 1;

    if (!copied.empty()) std::printf("Copied %s from %s\n", copied.c_str(), escaped(codes.dir).c_str());
    std::printf(
        "Wrote a new map set in %s (maptemp.wl1, maphead.wl1)\n"
        "Ten levels, \"Level 1\" to \"Level 10\", each made of:\n",
        where.c_str());
    for (std::size_t i = 0; i < std::size(kParts); ++i) {
        const Part& part = *kParts[i];
        const CodeTable& table = part.plane == Plane::Map ? program.codes.map_codes : program.codes.obj_codes;
        const CodeEntry& entry = table[picked[i]];
        std::printf(
            "  %-6s %s 0x%02x %s%s%s\n", part.role, part.plane == Plane::Map ? "map" : "obj", picked[i],
            code_name(entry).c_str(), entry.defined ? "" : " (defined by no code file)",
            part.start_marker ? (" at " + std::to_string(kStartX) + "," + std::to_string(kStartY)).c_str() : "");
    }
    std::printf("Edit it: vellori%s%s\n", dir != nullptr ? " " : "", dir != nullptr ? escaped(dir).c_str() : "");
    return 0;
}

}  // namespace vellori
