// Drawing the information overlay from a survey of the level.
#include "editor/overlays/info.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <optional>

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

private:
    char text_[kScreenCols + 32] = {};  // room for the one piece that runs over the row
    std::size_t length_ = 0;
};

// The screen row of a row of the page scrolled to top; none when it is off the screen.
std::optional<int> screen_row(int top, int row) {
    const int on_screen = row - top;
    if (on_screen < 0 || on_screen >= kStatusRow) return std::nullopt;
    return on_screen;
}

void put_row(Editor& editor, int top, int row, int col, const char* text, std::uint8_t attr) {
    if (const std::optional<int> at = screen_row(top, row)) put_string_at(editor.screen, col, *at, text, attr);
}

void add_position(RowText& row, int cell) { row.add(" %d,%d", cell % kLevelSide, cell / kLevelSide); }

void draw_start(Editor& editor, const LevelSurvey& survey, int top) {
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
    put_row(editor, top, 1, 0, row.text(), kTextAttr);
}

constexpr char kUndefinedLabel[] = "Codes no code file defines:";
constexpr int kUndefinedIndent = static_cast<int>(sizeof kUndefinedLabel) - 1;  // where codes line up
constexpr int kPieceChars = 5;                                                  // " 0x3f", " map:"
constexpr int kPiecesARow = (kScreenCols - kUndefinedIndent) / kPieceChars;
// Every code of both planes undefined, with the two planes' names: the most rows the list takes.
constexpr int kMaxUndefinedRows = (2 + kCodes + kCodes - 1 + kPiecesARow - 1) / kPiecesARow;

// The undefined codes, wrapped into rows of the screen's width: each row after the first starts
// under the first code, so that no code is cut and none is left out.
class UndefinedRows {
public:
    UndefinedRows() {
        for (auto& row : rows_) {
            row.fill(' ');
            row[kScreenCols] = '\0';
        }
        std::copy(kUndefinedLabel, kUndefinedLabel + kUndefinedIndent, rows_[0].begin());
    }
    void add(const char* piece) {
        if (col_ + kPieceChars > kScreenCols) {
            ++count_;
            col_ = kUndefinedIndent;
        }
        std::copy(piece, piece + kPieceChars, rows_[static_cast<std::size_t>(count_ - 1)].begin() + col_);
        col_ += kPieceChars;
    }
    bool empty() const { return col_ == kUndefinedIndent && count_ == 1; }
    int count() const { return count_; }
    const char* row(int n) const { return rows_[static_cast<std::size_t>(n)].data(); }

private:
    std::array<std::array<char, kScreenCols + 1>, kMaxUndefinedRows> rows_{};
    int count_ = 1;
    int col_ = kUndefinedIndent;
};

// first_code 1 leaves out the empty object, which needs no definition.
void add_undefined(UndefinedRows& rows, const char* plane, const CodeTable& table,
                   const std::array<std::uint16_t, 256>& counts, int first_code) {
    bool named = false;
    for (int code = first_code; code < kCodes; ++code) {
        if (counts[code] == 0 || table[code].defined) continue;
        char piece[kPieceChars + 4];  // room for any int, which the format cannot know is a code
        if (!named) {
            std::snprintf(piece, sizeof piece, " %s:", plane);
            rows.add(piece);
        }
        named = true;
        std::snprintf(piece, sizeof piece, " 0x%02x", code);
        rows.add(piece);
    }
}

// What the overlay shows, made once: the page is as tall as the undefined codes make it, and
// is scrolled when taller than the screen.
struct InfoPage {
    LevelSurvey survey;
    UndefinedRows undefined;
    int extra_rows() const { return undefined.count() - 1; }  // below the screen's 24 rows
};

void draw_undefined(Editor& editor, const InfoPage& page, int top) {
    if (page.undefined.empty()) {
        char text[kScreenCols + 1];
        std::snprintf(text, sizeof text, "%s none", kUndefinedLabel);
        put_row(editor, top, 2, 0, text, kTextAttr);
        return;
    }
    for (int n = 0; n < page.undefined.count(); ++n) put_row(editor, top, 2 + n, 0, page.undefined.row(n), kTextAttr);
}

void draw_list(Editor& editor, int top, int first_row, int col, const char* heading, const CodeTable& table,
               const std::array<std::uint16_t, 256>& counts) {
    std::array<std::uint8_t, 256> order{};
    const int used = codes_by_use(counts, order);
    char text[48];
    std::snprintf(text, sizeof text, "%s: %d used", heading, used);
    put_row(editor, top, first_row - 1, col, text, kValueAttr);
    const int shown = used > kInfoListRows ? kInfoListRows - 1 : used;
    for (int i = 0; i < shown; ++i) {
        const CodeEntry& entry = table[order[i]];
        const std::optional<int> row = screen_row(top, first_row + i);
        if (!row) continue;
        set_cursor(editor.screen, col, *row);
        put_glyph(editor.screen, entry.glyph, entry.attr);
        std::snprintf(text, sizeof text, "0x%02x %-16.16s %5d", order[i], entry.name.data(), counts[order[i]]);
        put_string_at(editor.screen, col + 2, *row, text, kTextAttr);
    }
    if (shown == used) return;
    int rest = 0;
    for (int i = shown; i < used; ++i) rest += counts[order[i]];
    std::snprintf(text, sizeof text, "and %d more codes in %d cells", used - shown, rest);
    put_row(editor, top, first_row + shown, col + 2, text, kTextAttr);
}

void draw(Editor& editor, std::int16_t level, const InfoPage& page, int top) {
    scroll_up(editor.screen, 0, 0, kScreenCols - 1, kScreenRows - 1, 0, kTextAttr);
    char text[kScreenCols + 1];
    std::snprintf(text, sizeof text, "Level %d  Cursor column %d, row %d", level + 1, editor.view.cursor_x,
                  editor.view.cursor_y);
    put_row(editor, top, 0, 0, text, kValueAttr);
    draw_start(editor, page.survey, top);
    draw_undefined(editor, page, top);
    const int first_list_row = kInfoFirstListRow + page.extra_rows();
    draw_list(editor, top, first_list_row, kListCols[0], "Map codes", editor.codes.map_codes, page.survey.map_counts);
    draw_list(editor, top, first_list_row, kListCols[1], "Object codes", editor.codes.obj_codes,
              page.survey.obj_counts);
    put_string_at(
        editor.screen, 0, kStatusRow,
        page.extra_rows() > 0 ? "Up, Down, PgUp, PgDn, Home, End scroll; any other key closes" : "Any key closes",
        kTextAttr);
}

// The keys that scroll a page taller than the screen, and by how many rows; any other closes it.
struct ScrollKey {
    ScanCode scan;
    int rows;
};
constexpr int kAll = kMaxUndefinedRows;
constexpr ScrollKey kScrollKeys[] = {
    {ScanCode::Up, -1},   {ScanCode::Down, 1},     {ScanCode::PgUp, -10},
    {ScanCode::PgDn, 10}, {ScanCode::Home, -kAll}, {ScanCode::End, kAll},
};

// The rows a key scrolls the page by, or 0 when it closes the overlay (or no key will come).
int scroll_rows(Key key) {
    for (const ScrollKey& s : kScrollKeys) {
        if (key.is(s.scan)) return s.rows;
    }
    return 0;
}

}  // namespace

CommandResult info_command(Editor& editor, std::int16_t level, const EditCommand&) {
    PageSnapshot snapshot;
    save_page(editor.screen, snapshot);
    InfoPage page;
    survey_level(editor.store, level, page.survey);
    add_undefined(page.undefined, "map", editor.codes.map_codes, page.survey.map_counts, 0);
    add_undefined(page.undefined, "obj", editor.codes.obj_codes, page.survey.obj_counts, 1);
    int top = 0;
    for (;;) {
        draw(editor, level, page, top);
        // A mouse report is no key press; the overlay stays for it. Only a page taller than
        // the screen scrolls; otherwise any key closes it.
        Key key = read_key(editor.screen);
        while (key.is_mouse()) key = read_key(editor.screen);
        const int rows = page.extra_rows() > 0 ? scroll_rows(key) : 0;
        if (rows == 0) break;
        top = std::clamp(top + rows, 0, page.extra_rows());
    }
    restore_page(editor.screen, snapshot);
    return CommandResult::stay();
}

}  // namespace vellori
