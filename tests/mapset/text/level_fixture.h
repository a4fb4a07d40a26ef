// The level the merge tests begin from, and its text with edits: so that a test names only the
// cells it changes, and the lines it expects, in a few words.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mapset/text/textform.h"

namespace vellori::test {

// Level 3, so that a merge reads the level's number rather than taking the first: every map
// cell 0x02, every obj cell 0x00 but a start marker (0x13) at 2,5; title "Gate".
constexpr int kFixtureLevel = 2;
constexpr std::uint8_t kFixtureMap = 0x02;
constexpr int kFixtureStartX = 2;
constexpr int kFixtureStartY = 5;

// The lines of the text (from 1, as an editor counts them) of the title, the start, and the
// rows of the planes.
constexpr int kTitleLine = 2;
constexpr int kMagicLine = 3;
constexpr int kStartLine = 4;
constexpr int map_line(int y) { return 6 + y; }
constexpr int obj_line(int y) { return 71 + y; }

inline std::unique_ptr<LevelStore> fixture_store() {
    auto store = std::make_unique<LevelStore>();
    for (int cell = 0; cell < kLevelCells; ++cell) store->map_plane[kFixtureLevel * kLevelCells + cell] = kFixtureMap;
    store->obj_plane[cell_index(kFixtureLevel, kFixtureStartX, kFixtureStartY)] = 0x13;
    store->level_headers[kFixtureLevel].title = {'G', 'a', 't', 'e'};
    return store;
}

// Applies one edit: "map X,Y HH", "obj X,Y HH", "title TEXT" (printable ASCII) or
// "magic HHHH HHHH HHHH".
inline void apply_edit(LevelStore& store, const std::string& edit) {
    unsigned x = 0;
    unsigned y = 0;
    unsigned code = 0;
    LevelHeader& header = store.level_headers[kFixtureLevel];
    if (std::sscanf(edit.c_str(), "map %u,%u %x", &x, &y, &code) == 3) {
        store.map_plane[cell_index(kFixtureLevel, static_cast<int>(x), static_cast<int>(y))] =
            static_cast<std::uint8_t>(code);
    } else if (std::sscanf(edit.c_str(), "obj %u,%u %x", &x, &y, &code) == 3) {
        store.obj_plane[cell_index(kFixtureLevel, static_cast<int>(x), static_cast<int>(y))] =
            static_cast<std::uint8_t>(code);
    } else if (edit.rfind("title ", 0) == 0) {
        header.title.fill(0);
        for (std::size_t i = 6; i < edit.size() && i - 6 < header.title.size(); ++i) {
            header.title[i - 6] = static_cast<std::uint8_t>(edit[i]);
        }
    } else {
        unsigned words[3] = {};
        if (std::sscanf(edit.c_str(), "magic %x %x %x", &words[0], &words[1], &words[2]) != 3) std::abort();
        for (int i = 0; i < 3; ++i) header.magic_code[i] = static_cast<std::uint16_t>(words[i]);
    }
}

// The text of the fixture level with the edits made.
inline std::string fixture_text(const std::vector<std::string>& edits = {}) {
    const auto store = fixture_store();
    for (const std::string& edit : edits) apply_edit(*store, edit);
    return level_text(*store, kFixtureLevel);
}

// The text's line number (from 1), without its line end.
inline std::string line_of(const std::string& text, int number) {
    std::size_t at = 0;
    for (int i = 1; i < number; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

// Row y of a plane as the text writes it, of the fixture with the edits made.
inline std::string fixture_row(bool map, int y, const std::vector<std::string>& edits = {}) {
    return line_of(fixture_text(edits), map ? map_line(y) : obj_line(y));
}

// text with lines first..last (from 1) replaced by block, which holds whole lines.
inline std::string replace_lines(const std::string& text, int first, int last, const std::string& block) {
    std::size_t from = 0;
    for (int i = 1; i < first; ++i) from = text.find('\n', from) + 1;
    std::size_t to = from;
    for (int i = first; i <= last; ++i) to = text.find('\n', to) + 1;
    return text.substr(0, from) + block + text.substr(to);
}

// The lines between the marks of a conflict: ours' lines, then theirs'.
inline std::string marked(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
    std::string block = "<<<<<<< ours\n";
    for (const std::string& line : ours) block += line + "\n";
    block += "=======\n";
    for (const std::string& line : theirs) block += line + "\n";
    return block + ">>>>>>> theirs\n";
}

}  // namespace vellori::test
