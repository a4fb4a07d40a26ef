// Drawing the information overlay from a survey of the level.
#include "editor/overlays/info.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "editor/overlays/overlay.h"
#include "editor/view/panel.h"
#include "mapset/text/survey.h"
#include "screen/page/window.h"

namespace vellori {

namespace {

constexpr std::uint8_t kTextAttr = 0x0F;
constexpr int kListCols[] = {1, 41};  // the map codes' list, the object codes' list

// One screen row of text, built without the heap; what goes beyond the row ends in "...".
class RowText {
public:
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (length_ >= kScreenCols) return;
        va_list args;
        va_start(args, format);
        const int wrote = std::vsnprintf(text_ + length_, sizeof text_ - length_, format, args);
        va_end(args);
        length_ += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
        if (length_ > kScreenCols) {
            text_[kScreenCols - 3] = text_[kScreenCols - 2] = text_[kScreenCols - 1] = '.';
            text_[kScreenCols] = 0;
            length_ = kScreenCols;
        }
    }
    const char* text() const { return text_; }
    bool empty() const { return length_ == 0; }

private:
    char text_[kScreenCols + 32] = {};  // room for the one piece that runs over the row
    std::size_t length_ = 0;
};

void add_position(RowText& row, int cell) { row.add(" %d,%d", cell % kLevelSide, cell / kLevelSide); }

void draw_start(Editor& editor, const LevelSurvey& survey) {
    RowText row;
    if (survey.marker_count == 0) {
        row.add("Start: no start marker; the level starts at 0,0");
    } else if (survey.marker_count == 1) {
        row.add("Start: one marker, at");
        add_position(row, survey.markers[0]);
    } else {
        row.add("Start: %d markers, the last counts:", survey.marker_count);
        add_position(row, survey.markers[survey.marker_count - 1]);
        row.add(". All:");
        for (int i = 0; i < survey.marker_count; ++i) add_position(row, survey.markers[i]);
    }
    put_string_at(editor.screen, 0, 1, row.text(), kTextAttr);
}

// first_code 1 leaves out the empty object, which needs no definition.
void add_undefined(RowText& row, const char* plane, const CodeTable& table,
                   const std::array<std::uint16_t, 256>& counts, int first_code) {
    bool named = false;
    for (int code = first_code; code < kCodes; ++code) {
        if (counts[code] == 0 || table[code].defined != 0) continue;
        if (!named) row.add(" %s:", plane);
        named = true;
        row.add(" 0x%02x", code);
    }
}

void draw_undefined(Editor& editor, const LevelSurvey& survey) {
    RowText codes;
    add_undefined(codes, "map", editor.codes.map_codes, survey.map_counts, 0);
    add_undefined(codes, "obj", editor.codes.obj_codes, survey.obj_counts, 1);
    RowText row;
    row.add("Codes no code file defines:%s", codes.empty() ? " none" : codes.text());
    put_string_at(editor.screen, 0, 2, row.text(), kTextAttr);
}

void draw_list(Editor& editor, int col, const char* heading, const CodeTable& table,
               const std::array<std::uint16_t, 256>& counts) {
    std::array<std::uint8_t, 256> order{};
    const int used = codes_by_use(counts, order);
    char text[48];
    std::snprintf(text, sizeof text, "%s: %d used", heading, used);
    put_string_at(editor.screen, col, kInfoFirstListRow - 1, text, kValueAttr);
    const int shown = used > kInfoListRows ? kInfoListRows - 1 : used;
    for (int i = 0; i < shown; ++i) {
        const CodeEntry& entry = table[order[i]];
        const int row = kInfoFirstListRow + i;
        set_cursor(editor.screen, col, row);
        put_glyph(editor.screen, entry.glyph, entry.attr);
        std::snprintf(text, sizeof text, "0x%02x %-16.16s %5d", order[i], entry.name.data(), counts[order[i]]);
        put_string_at(editor.screen, col + 2, row, text, kTextAttr);
    }
    if (shown == used) return;
    int rest = 0;
    for (int i = shown; i < used; ++i) rest += counts[order[i]];
    std::snprintf(text, sizeof text, "and %d more codes in %d cells", used - shown, rest);
    put_string_at(editor.screen, col + 2, kInfoFirstListRow + shown, text, kTextAttr);
}

void draw(Editor& editor, std::int16_t level, const LevelSurvey& survey) {
    scroll_up(editor.screen, 0, 0, kScreenCols - 1, kScreenRows - 1, 0, kTextAttr);
    char text[kScreenCols + 1];
    std::snprintf(text, sizeof text, "Level %d  Cursor column %d, row %d", level + 1, editor.view.cursor_x,
                  editor.view.cursor_y);
    put_string_at(editor.screen, 0, 0, text, kValueAttr);
    draw_start(editor, survey);
    draw_undefined(editor, survey);
    draw_list(editor, kListCols[0], "Map codes", editor.codes.map_codes, survey.map_counts);
    draw_list(editor, kListCols[1], "Object codes", editor.codes.obj_codes, survey.obj_counts);
    put_string_at(editor.screen, 0, kStatusRow, "Any key closes", kTextAttr);
}

}  // namespace

CommandResult info_command(Editor& editor, std::int16_t level, const EditCommand&) {
    PageSnapshot page;
    save_page(editor.screen, page);
    LevelSurvey survey;
    survey_level(editor.store, level, survey);
    draw(editor, level, survey);
    // A mouse report is no key press; the overlay stays for it.
    while (read_key(editor.screen).is_mouse()) {}
    restore_page(editor.screen, page);
    return CommandResult::stay();
}

}  // namespace vellori
