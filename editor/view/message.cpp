// The message place on the status row: shown over the page's cells, and those cells put back.
#include "editor/view/message.h"

#include <algorithm>
#include <cstring>

#include "screen/page/window.h"

namespace vellori {

namespace {

constexpr int kRowEnd = 80;

// Each column from first_col to the row's end: the kept cell for those before text_col, else
// the text's character or a blank. Through the page services, so the screen is known to have
// changed; the cursor stays.
void draw_place(Editor& editor, int text_col, const char* text) {
    const MessageState& m = editor.state.message;
    const TextPage& page = editor.screen.page;
    const std::uint8_t col = page.cursor_col;
    const std::uint8_t row = page.cursor_row;
    put_cell_pairs_at(editor.screen, m.first_col, kMessageRow, &m.under[static_cast<std::size_t>(2 * m.first_col)],
                      text_col - m.first_col);
    put_field_at(editor.screen, text_col, kMessageRow, text, kRowEnd - text_col, kMessageAttr);
    set_cursor(editor.screen, col, row);
}

}  // namespace

MessageText& MessageText::add(const char* text) {
    for (; *text != '\0' && length_ < kMessageColumns; ++text) text_[length_++] = *text;
    return *this;
}

MessageText& MessageText::add(int value) {
    if (value < 0) add("-");
    // The magnitude as unsigned, so that the lowest int has one too.
    auto left = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    std::array<char, 11> digits{};  // the most an unsigned int has, and the terminating zero
    std::size_t at = digits.size() - 1;
    do {
        digits[--at] = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left != 0);
    return add(&digits[at]);
}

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
    draw_place(editor, text_col, text);
}

void clear_message(Editor& editor) {
    MessageState& m = editor.state.message;
    if (!m.shown) return;
    draw_place(editor, kRowEnd, "");
    m.shown = false;
}

}  // namespace vellori
