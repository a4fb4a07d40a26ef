// The merge driver on the command line: reading the three texts, writing the result in OURS's
// place, and the list of conflicts on the standard error.
#include "driver/commands/merge.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/commands/views.h"
#include "driver/escaped_text.h"
#include "files/paths.h"
#include "mapset/text/merge.h"

namespace vellori {

namespace {

constexpr BySide<const char*> kSideNames = {"base", "ours", "theirs"};

// Why a file could not be read, or null when it was.
const char* read_problem(ReadResult result) {
    switch (result) {
    case ReadResult::Ok:
        return nullptr;
    case ReadResult::NotRegular:
        return "not a regular file";
    case ReadResult::TooLarge:
        return "too large for a level's text";
    case ReadResult::Missing:
    case ReadResult::Unreadable:
        break;
    }
    return std::strerror(errno);
}

// The value of one side, or "none" for the base of two texts that have none.
template <class Show>
std::string side_value(const LevelMerge& merge, int side, Show show) {
    return side == static_cast<int>(MergeSide::Base) && !merge.has_base ? "none" : show(side);
}

// One conflict as a line: what it is, then the value of each side.
template <class Show>
void print_conflict(const LevelMerge& merge, const std::string& what, Show show) {
    std::string line = "vellori: level " + std::to_string(merge.level + 1) + " " + what + ":";
    for (int side = 0; side < kMergeSides; ++side) {
        line += std::string(side == 0 ? " " : ", ") + kSideNames[side] + " " + side_value(merge, side, show);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

void print_conflicts(const LevelMerge& merge) {
    if (merge.title_conflict) {
        print_conflict(merge, "title", [&](int side) {
            // Appended, not `"\"" + escape_title(...)`: GCC 12 at -O3 takes that for an overlapping
            // copy and fails the build with a false -Werror=restrict.
            std::string quoted = "\"";
            quoted += escape_title(merge.titles[side]);
            return quoted + "\"";
        });
    }
    if (merge.magic_conflict) {
        print_conflict(merge, "magic", [&](int side) {
            const MagicWords& words = merge.magic[side];
            return hex(words[0], 4) + " " + hex(words[1], 4) + " " + hex(words[2], 4);
        });
    }
    if (merge.start_conflict) {
        print_conflict(merge, "start", [&](int side) {
            return std::to_string(merge.starts[side].x) + "," + std::to_string(merge.starts[side].y);
        });
    }
    for (const CellConflict& cell : merge.cells) {
        const std::string where = std::string(cell.plane == Plane::Map ? "map " : "obj ") + std::to_string(cell.x) +
                                  "," + std::to_string(cell.y);
        print_conflict(merge, where, [&](int side) { return "0x" + hex(cell.codes[side], 2); });
    }
    const int count = merge.conflicts();
    std::fprintf(stderr, "vellori: level %d: %d %s, marked between \"%s\" and \"%s\"\n", merge.level + 1, count,
                 count == 1 ? "conflict" : "conflicts", kOursMark.data(), kTheirsMark.data());
}

}  // namespace

int run_merge(const char* base, const char* ours, const char* theirs) {
    const BySide<const char*> paths = {base, ours, theirs};
    BySide<std::string> texts;
    for (int side = 0; side < kMergeSides; ++side) {
        if (const char* problem = read_problem(read_text_file(paths[side], texts[side]))) {
            std::fprintf(stderr, "vellori: cannot read %s '%s': %s; nothing merged\n", kSideNames[side],
                         escaped(paths[side]).c_str(), problem);
            return 2;
        }
    }
    const auto merge = std::make_unique<LevelMerge>();
    MergeRefusal refusal;
    if (!merge_level_texts({texts[0], texts[1], texts[2]}, *merge, refusal)) {
        const int side = static_cast<int>(refusal.side);
        std::fprintf(stderr, "vellori: %s:%d:%d: %s\n", escaped(paths[side]).c_str(), refusal.error.line,
                     refusal.error.column, refusal.error.message.c_str());
        std::fprintf(stderr, "vellori: %s is not the text of a level; nothing merged, '%s' left as it was\n",
                     kSideNames[side], escaped(ours).c_str());
        return 2;
    }
    // Beside OURS and renamed over it, with its mode: a link there is replaced, never written through.
    if (!write_whole_file(ours, merge->text.data(), merge->text.size())) {
        std::fprintf(stderr, "vellori: cannot write the merge over '%s': %s; nothing merged\n", escaped(ours).c_str(),
                     std::strerror(errno));
        return 2;
    }
    flush_directory_of(ours);  // the result is in place; a flush that fails cannot undo that
    if (merge->conflicts() == 0) return 0;
    print_conflicts(*merge);
    return 1;
}

}  // namespace vellori
