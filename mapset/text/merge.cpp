// The merge of three texts of a level: each read into a store, merged value by value, and the
// two sides' resolutions written out as one text with their differing lines marked.
#include "mapset/text/merge.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "mapset/store_edit.h"
#include "mapset/text/survey.h"

namespace vellori {

namespace {

constexpr int kBase = static_cast<int>(MergeSide::Base);
constexpr int kOurs = static_cast<int>(MergeSide::Ours);
constexpr int kTheirs = static_cast<int>(MergeSide::Theirs);

// Merges one value of the three sides in place: ours and theirs both become the merged value,
// unless the sides changed it differently (or have no base and differ), which is a conflict
// and leaves both as they are. True on a conflict.
template <class T>
bool merge_value(bool has_base, const T& base, T& ours, T& theirs) {
    if (ours == theirs) return false;
    if (has_base && ours == base) {
        ours = theirs;
        return false;
    }
    if (has_base && theirs == base) {
        theirs = ours;
        return false;
    }
    return true;
}

// Whether the sides changed a value differently, leaving the values alone.
template <class T>
bool conflicts(bool has_base, T base, T ours, T theirs) {
    return merge_value(has_base, base, ours, theirs);
}

CellPlace start_of(const LevelStore& store, int level) {
    LevelSurvey survey;
    survey_level(store, level, survey);
    return {survey.start_x(), survey.start_y()};
}

void merge_plane(BySide<LevelStore>& stores, LevelMerge& merge, Plane plane) {
    const bool markers_conflict = plane == Plane::Obj && merge.start_conflict;
    const auto& base = plane_cells(stores[kBase], plane);
    auto& ours = plane_cells(stores[kOurs], plane);
    auto& theirs = plane_cells(stores[kTheirs], plane);
    for (int cell = 0; cell < kLevelCells; ++cell) {
        const int i = merge.level * kLevelCells + cell;
        const BySide<std::uint8_t> codes{base[i], ours[i], theirs[i]};
        // Where the start is in conflict, a cell that is a start marker on one side only is left
        // to each side: it decides where that side starts.
        const bool conflict = (markers_conflict && is_start_marker(ours[i]) != is_start_marker(theirs[i])) ||
                              merge_value(merge.has_base, base[i], ours[i], theirs[i]);
        if (conflict) merge.cells.push_back({plane, cell % kLevelSide, cell / kLevelSide, codes});
    }
}

// The lines of text, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

void put_lines(std::string& out, const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < lines.size(); ++i) {
        out += lines[i];
        out += '\n';
    }
}

void put_mark(std::string& out, std::string_view mark) {
    out += mark;
    out += '\n';
}

// The two resolutions as one text: lines in the same place that are the same stand once, and each
// run of lines that differ stands between the marks.
std::string marked_text(std::string_view ours_text, std::string_view theirs_text) {
    const std::vector<std::string_view> ours = lines_of(ours_text);
    const std::vector<std::string_view> theirs = lines_of(theirs_text);
    const std::size_t count = std::max(ours.size(), theirs.size());
    const auto same = [&](std::size_t i) { return i < ours.size() && i < theirs.size() && ours[i] == theirs[i]; };
    std::string out;
    out.reserve(ours_text.size() + 2 * kLevelSide * 3);
    for (std::size_t i = 0; i < count;) {
        if (same(i)) {
            put_lines(out, ours, i, i + 1);
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < count && !same(end)) ++end;
        put_mark(out, kOursMark);
        put_lines(out, ours, i, end);
        put_mark(out, kSidesMark);
        put_lines(out, theirs, i, end);
        put_mark(out, kTheirsMark);
        i = end;
    }
    return out;
}

}  // namespace

bool merge_level_texts(const BySide<std::string_view>& texts, LevelMerge& merge, MergeRefusal& refusal) {
    merge = LevelMerge{};
    const std::optional<int> level = read_level_number(texts[kOurs], refusal.error);
    if (!level) {
        refusal.side = MergeSide::Ours;
        return false;
    }
    merge.level = *level;
    merge.has_base = !texts[kBase].empty();
    const auto stores = std::make_unique<BySide<LevelStore>>();
    for (int side = merge.has_base ? kBase : kOurs; side < kMergeSides; ++side) {
        if (!read_level_text(texts[side], merge.level, (*stores)[side], refusal.error)) {
            refusal.side = static_cast<MergeSide>(side);
            return false;
        }
    }
    for (int side = 0; side < kMergeSides; ++side) {
        const LevelHeader& header = (*stores)[side].level_headers[merge.level];
        merge.titles[side] = header.title;
        merge.magic[side] = header.magic_code;
        merge.starts[side] = start_of((*stores)[side], merge.level);
    }
    merge.start_conflict = conflicts(merge.has_base, merge.starts[kBase], merge.starts[kOurs], merge.starts[kTheirs]);
    merge_plane(*stores, merge, Plane::Map);
    merge_plane(*stores, merge, Plane::Obj);

    LevelHeader& ours = (*stores)[kOurs].level_headers[merge.level];
    LevelHeader& theirs = (*stores)[kTheirs].level_headers[merge.level];
    merge.title_conflict = merge_value(merge.has_base, merge.titles[kBase], ours.title, theirs.title);
    merge.magic_conflict = merge_value(merge.has_base, merge.magic[kBase], ours.magic_code, theirs.magic_code);

    const std::string ours_text = level_text((*stores)[kOurs], merge.level);
    const std::string theirs_text = level_text((*stores)[kTheirs], merge.level);
    merge.text = ours_text == theirs_text ? ours_text : marked_text(ours_text, theirs_text);
    return true;
}

}  // namespace vellori
