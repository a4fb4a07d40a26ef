// Drawing the information overlay from a survey of the level.
#include "editor/info.h"

#include <array>
#include <cstdarg>
#include <cstdio>

#include "editor/overlay.h"
#include "editor/panel.h"
#include "mapset/survey.h"
#include "screen/window.h"

namespace vellori {

namespace {

// Shows a full-screen summary of one level until a key is pressed. INFO_COMMAND saves the page,
// surveys the level once and hands the result to draw, which fills the screen from the top:
// position, start marker, undefined codes, then the two lists side by side. Rows of unknown length
// go through RowText, which cuts them to the screen's width.
constexpr std::uint8_t TEXT_ATTR = 0x0F;
constexpr int LIST_COLS[] = {1, 41};  // the map codes' list, the object codes' list

// One screen row of text, built without the heap; what goes beyond the row ends in "...".
class RowText {
public:
    // Appends one formatted piece. Once the row is full, further pieces are dropped, so callers
    // may go on adding in a loop without checking.
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (length_ >= SCREEN_COLS) return;
        va_list args;
        va_start(args, format);
        const int wrote = std::vsnprintf(text_ + length_, sizeof text_ - length_, format, args);
        va_end(args);
        // vsnprintf returns the length the whole piece would have had, so length_ can pass the end
        // of the buffer here; the check below brings it back. A negative result adds nothing.
        length_ += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
        // A row of exactly SCREEN_COLS characters stays whole; only a longer one gives up its last
        // three to the dots.
        if (length_ > SCREEN_COLS) {
            text_[SCREEN_COLS - 3] = text_[SCREEN_COLS - 2] = text_[SCREEN_COLS - 1] = '.';
            text_[SCREEN_COLS] = 0;
            length_ = SCREEN_COLS;
        }
    }
    const char* text() const { return text_; }
    bool empty() const { return length_ == 0; }

private:
    char text_[SCREEN_COLS + 32] = {};  // room for the one piece that runs over the row
    std::size_t length_ = 0;
};

// The column is the remainder and comes first: cell LEVEL_SIDE + 3 is written as 3,1.
void add_position(RowText& row, int cell) { row.add(" %d,%d", cell % LEVEL_SIDE, cell / LEVEL_SIDE); }

void draw_start(Editor& editor, const LevelSurvey& survey) {
    RowText row;
    if (survey.marker_count == 0) {
        row.add("Start: no start marker; the level starts at 0,0");
    } else if (survey.marker_count == 1) {
        row.add("Start: one marker, at");
        add_position(row, survey.markers[0]);
    } else {
        row.add("Start: %d markers, the last counts:", survey.marker_count);
        // The marker named as the one that counts is the last in the survey's list; the loop below
        // then lists them all, that one included.
        add_position(row, survey.markers[survey.marker_count - 1]);
        row.add(". All:");
        for (int i = 0; i < survey.marker_count; ++i) add_position(row, survey.markers[i]);
    }
    PUT_STRING_AT(editor.screen, 0, 1, row.text(), TEXT_ATTR);
}

// first_code 1 leaves out the empty object, which needs no definition.
void add_undefined(RowText& row, const char* plane, const CodeTable& table,
                   const std::array<std::uint16_t, 256>& counts, int first_code) {
    bool named = false;
    for (int code = first_code; code < CODES; ++code) {
        if (counts[code] == 0 || table[code].defined != 0) continue;
        // The plane's name is written before its first undefined code only, so a plane without one
        // leaves the row untouched and codes.empty() can stand for "none".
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
    PUT_STRING_AT(editor.screen, 0, 2, row.text(), TEXT_ATTR);
}

void draw_list(Editor& editor, int col, const char* heading, const CodeTable& table,
               const std::array<std::uint16_t, 256>& counts) {
    std::array<std::uint8_t, 256> order{};
    const int used = CODES_BY_USE(counts, order);
    char text[48];
    std::snprintf(text, sizeof text, "%s: %d used", heading, used);
    PUT_STRING_AT(editor.screen, col, INFO_FIRST_LIST_ROW - 1, text, VALUE_ATTR);
    // When the codes do not all fit, the last row is kept for the summary line. One code too many
    // therefore shows INFO_LIST_ROWS - 1 entries and "and 2 more codes".
    const int shown = used > INFO_LIST_ROWS ? INFO_LIST_ROWS - 1 : used;
    for (int i = 0; i < shown; ++i) {
        const CODE_ENTRY& entry = table[order[i]];
        const int row = INFO_FIRST_LIST_ROW + i;
        BIOS_GOTOXY(editor.screen, col, row);
        BIOS_PUTCH(editor.screen, entry.glyph, entry.attr);
        // The name is padded and cut to 16 characters, which keeps the counts in line. With a
        // count of up to five digits the text is 27 characters, well within the buffer.
        std::snprintf(text, sizeof text, "0x%02x %-16.16s %5d", order[i], entry.name.data(), counts[order[i]]);
        PUT_STRING_AT(editor.screen, col + 2, row, text, TEXT_ATTR);
    }
    if (shown == used) return;
    int rest = 0;
    for (int i = shown; i < used; ++i) rest += counts[order[i]];
    std::snprintf(text, sizeof text, "and %d more codes in %d cells", used - shown, rest);
    PUT_STRING_AT(editor.screen, col + 2, INFO_FIRST_LIST_ROW + shown, text, TEXT_ATTR);
}

void draw(Editor& editor, std::int16_t level, const LevelSurvey& survey) {
    BIOS_SCROLL_UP(editor.screen, 0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 1, 0, TEXT_ATTR);
    char text[SCREEN_COLS + 1];
    // Levels count from 0 in the code and from 1 on the screen.
    std::snprintf(text, sizeof text, "Level %d  Cursor column %d, row %d", level + 1, editor.store.cursor_x,
                  editor.store.cursor_y);
    PUT_STRING_AT(editor.screen, 0, 0, text, VALUE_ATTR);
    draw_start(editor, survey);
    draw_undefined(editor, survey);
    draw_list(editor, LIST_COLS[0], "Map codes", editor.codes.map_codes, survey.map_counts);
    draw_list(editor, LIST_COLS[1], "Object codes", editor.codes.obj_codes, survey.obj_counts);
    PUT_STRING_AT(editor.screen, 0, STATUS_ROW, "Any key closes", TEXT_ATTR);
}

}  // namespace

std::optional<std::int16_t> INFO_COMMAND(Editor& editor, std::int16_t level, const EditCommand&) {
    PageSnapshot page;
    SAVE_PAGE(editor.screen, page);
    LevelSurvey survey;
    SURVEY_LEVEL(editor.store, level, survey);
    draw(editor, level, survey);
    // A mouse report is no key press; the overlay stays for it. The scan code of an extended
    // key belongs to the same press.
    int key = KEY_MOUSE;
    while (key == KEY_MOUSE) key = KEY_READ(editor.screen);
    // Without this read the scan code would stay behind and be taken for the next key press.
    if (key == 0) KEY_READ(editor.screen);
    RESTORE_PAGE(editor.screen, page);
    return std::nullopt;
}

}  // namespace vellori
