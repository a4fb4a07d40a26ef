// Merging two designers' edits of one level's text, cell by cell against the text both began
// from: edits to different cells of one row merge, where a merge of lines sees one changed line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mapset/levelstore.h"
#include "mapset/text/textform.h"

namespace vellori {

// The three texts of a merge, and everything of theirs kept in this order.
enum class MergeSide : std::uint8_t { Base, Ours, Theirs };
constexpr int kMergeSides = 3;
template <class T>
using BySide = std::array<T, kMergeSides>;

// The marks around a conflict, as git writes them: the lines of ours, then those of theirs.
inline constexpr std::string_view kOursMark = "<<<<<<< ours";
inline constexpr std::string_view kSidesMark = "=======";
inline constexpr std::string_view kTheirsMark = ">>>>>>> theirs";

using MagicWords = std::array<std::uint16_t, 3>;

struct CellConflict {
    Plane plane = Plane::Map;
    int x = 0;
    int y = 0;
    BySide<std::uint8_t> codes{};
};

// A cell as a column and a row.
struct CellPlace {
    int x = 0;
    int y = 0;
    bool operator==(const CellPlace&) const = default;
};

struct LevelMerge {
    int level = 0;                    // 0..9, as the first line of ours names it
    bool has_base = true;             // false: the base was empty (both sides added the file), so every
                                      // difference between ours and theirs is a conflict
    std::vector<CellConflict> cells;  // the map plane's, then the obj plane's, in row order
    bool title_conflict = false;
    BySide<Title> titles{};
    bool magic_conflict = false;  // the three words are one value: they are not merged apart
    BySide<MagicWords> magic{};
    // Both sides moved the start, to different places. The start comes from the start markers,
    // so every obj cell that is a start marker on one side and not on the other is a conflict
    // too: either side's lines then give that side's start.
    bool start_conflict = false;
    BySide<CellPlace> starts{};
    // The merged text. A line the two sides' resolutions share stands once; each run of lines in
    // which they differ stands between the marks, ours (the clean merge with ours' side of each
    // conflict) then theirs. Its start line is the one its obj plane gives.
    std::string text;

    int conflicts() const {
        return static_cast<int>(cells.size()) + (title_conflict ? 1 : 0) + (magic_conflict ? 1 : 0) +
               (start_conflict ? 1 : 0);
    }
};

// Where the texts do not read as one level: the side, and its fault.
struct MergeRefusal {
    MergeSide side = MergeSide::Ours;
    TextError error;
};

// Merges ours and theirs (each the text of a level) with base, the text they both began from,
// or an empty base when they have none. A value one side changed takes that side's; one both
// changed alike takes it; one they changed differently is a conflict. The start and level lines
// are not merged: the level is the one ours names, and the start comes from the merged obj plane.
// Returns false, with refusal filled, when a text is not the text of that level.
bool merge_level_texts(const BySide<std::string_view>& texts, LevelMerge& merge, MergeRefusal& refusal);

}  // namespace vellori
