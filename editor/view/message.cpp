// The message place on the status row: shown over the page's cells, and those cells put back.
#include "editor/view/message.h"

#include <algorithm>
#include <cstring>

namespace vellori {

namespace {

constexpr int kRowEnd = 80;

// Each column from first_col to the row's end: the kept cell for those before text_col, else
// the text's character or a blank. Through the page services, so the screen is known to have
// changed; the cursor stays.
void draw_place(Editor& editor, int text_col, const char* text, std::size_t length) {
    const MessageState& m = editor.state.message;
    TextPage& page = editor.screen.page;
    const std::uint8_t col = page.cursor_col;
    const std::uint8_t row = page.cursor_row;
    for (int c = m.first_col; c < kRowEnd; ++c) {
        const auto at = static_cast<std::size_t>(c);
        const auto i = static_cast<std::size_t>(c - text_col);
        set_cursor(editor.screen, c, kMessageRow);
        if (c < text_col) {
            put_glyph(editor.screen, m.under[2 * at], m.under[2 * at + 1]);
        } else {
            put_glyph(editor.screen, i < length ? static_cast<unsigned char>(text[i]) : ' ', kMessageAttr);
        }
    }
    set_cursor(editor.screen, col, row);
}

}  // namespace

void show_message(Editor& editor, const char* text) {
    MessageState& m = editor.state.message;
    const TextPage& page = editor.screen.page;
    const std::size_t length = std::strlen(text);
    const int text_col = length <= kMessageColumns ? kMessageCol : kLongMessageCol;
    if (!m.shown) {
        m.shown = true;
        m.first_col = kRowEnd;
    }
    // The columns this message covers first are kept as the page shows them.
    for (int c = text_col; c < m.first_col; ++c) {
        const std::size_t from = TextPage::offset(c, kMessageRow);
        const auto at = static_cast<std::size_t>(2 * c);
        m.under[at] = page.cells[from];
        m.under[at + 1] = page.cells[from + 1];
    }
    m.first_col = static_cast<std::int16_t>(std::min(m.first_col, static_cast<std::int16_t>(text_col)));
    draw_place(editor, text_col, text, length);
}

void clear_message(Editor& editor) {
    MessageState& m = editor.state.message;
    if (!m.shown) return;
    draw_place(editor, kRowEnd, "", 0);
    m.shown = false;
}

}  // namespace vellori
