// The message place on the status row: shown over the page's cells, and those cells put back.
#include "editor/view/message.h"

#include <cstring>

namespace vellori {

namespace {

std::size_t place_offset() { return TextPage::offset(kMessageCol, kMessageRow); }

}  // namespace

void show_message(Editor& editor, const char* text) {
    MessageState& m = editor.state.message;
    TextPage& page = editor.screen.page;
    if (!m.shown) {
        std::memcpy(m.under.data(), &page.cells[place_offset()], m.under.size());
        m.shown = true;
    }
    const std::uint8_t col = page.cursor_col;
    const std::uint8_t row = page.cursor_row;
    const std::size_t length = std::strlen(text);
    for (int i = 0; i < kMessageColumns; ++i) {
        const auto at = static_cast<std::size_t>(i);
        set_cursor(editor.screen, kMessageCol + i, kMessageRow);
        put_glyph(editor.screen, at < length ? static_cast<unsigned char>(text[at]) : ' ', kMessageAttr);
    }
    set_cursor(editor.screen, col, row);
}

void clear_message(Editor& editor) {
    MessageState& m = editor.state.message;
    if (!m.shown) return;
    m.shown = false;
    // Through the page services, so the screen is known to have changed.
    TextPage& page = editor.screen.page;
    const std::uint8_t col = page.cursor_col;
    const std::uint8_t row = page.cursor_row;
    for (int i = 0; i < kMessageColumns; ++i) {
        const auto at = static_cast<std::size_t>(2 * i);
        set_cursor(editor.screen, kMessageCol + i, kMessageRow);
        put_glyph(editor.screen, m.under[at], m.under[at + 1]);
    }
    set_cursor(editor.screen, col, row);
}

}  // namespace vellori
