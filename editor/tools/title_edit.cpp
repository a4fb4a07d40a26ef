// The title prompt on the status line, and the title written through the store's steps.
#include "editor/tools/title_edit.h"

#include <algorithm>

#include "editor/overlays/box.h"
#include "editor/view/panel.h"
#include "mapset/store_edit.h"
#include "screen/page/window.h"

namespace vellori {

namespace {

// Runs a small line editor on a copy of the level's title, so the store stays untouched until
// Enter. The loop in edit_title draws the prompt, reads a key and hands it to take_key, which
// looks in a table of editing keys before trying to insert a character. The helpers share one
// rule: the cursor stays within 0 to length, and bytes from length on are zero.
constexpr char kLabel[] = "Title: ";
constexpr int kLabelCol = 1;
// sizeof counts the terminating zero, hence the -1: 1 + 8 - 1 puts the field at column 8, and the
// hint then starts at 8 + 16 + 2 = 26.
constexpr int kFieldCol = kLabelCol + static_cast<int>(sizeof kLabel) - 1;
constexpr int kHintCol = kFieldCol + kTitleChars + 2;
constexpr char kHint[] = "Enter keeps it, Esc drops it";

struct TitleText {
    Title bytes{};
    int length = 0;
    int cursor = 0;  // where typing goes: 0 to length
};

std::uint8_t& byte_at(TitleText& t, int i) { return t.bytes[static_cast<std::size_t>(i)]; }

// Takes out the character at i, closing the gap.
void erase_at(TitleText& t, int i) {
    // Needs i below length, which both callers check. Erasing at 1 in "ABCD" gives "ACD", and the
    // freed last byte is zeroed so that whole-array comparison of titles stays valid.
    for (int j = i; j < t.length - 1; ++j) byte_at(t, j) = byte_at(t, j + 1);
    byte_at(t, --t.length) = 0;
}

void move_left(TitleText& t) { t.cursor = std::max(t.cursor - 1, 0); }
void move_right(TitleText& t) { t.cursor = std::min(t.cursor + 1, t.length); }
void move_home(TitleText& t) { t.cursor = 0; }
void move_end(TitleText& t) { t.cursor = t.length; }
void delete_here(TitleText& t) {
    if (t.cursor < t.length) erase_at(t, t.cursor);
}
void delete_before(TitleText& t) {
    // The cursor steps back first, onto the character to be removed, and so ends where the gap
    // closed.
    if (t.cursor > 0) erase_at(t, --t.cursor);
}
// A printable character goes in at the cursor while the title has room.
void insert_here(TitleText& t, std::uint8_t c) {
    if (t.length == kTitleChars) return;
    // Shifts from the end backwards, so that each byte is copied before it is overwritten.
    for (int j = t.length; j > t.cursor; --j) byte_at(t, j) = byte_at(t, j - 1);
    byte_at(t, t.cursor++) = c;
    ++t.length;
}

// The keys of a line editor that are no character, and Backspace.
struct EditKey {
    Key key;
    void (*edit)(TitleText&);
};
constexpr EditKey kEditKeys[] = {
    {Key::special(ScanCode::Left), &move_left},     {Key::special(ScanCode::Right), &move_right},
    {Key::special(ScanCode::Home), &move_home},     {Key::special(ScanCode::End), &move_end},
    {Key::special(ScanCode::Delete), &delete_here}, {Key::character(kBackspace), &delete_before},
};

TitleText stored_title(const Editor& editor, std::int16_t level) {
    TitleText t;
    t.bytes = editor.store.level_headers[static_cast<std::size_t>(level)].title;
    while (t.length < kTitleChars && t.bytes[static_cast<std::size_t>(t.length)] != 0) ++t.length;
    // What follows the first zero byte is no part of the title.
    for (int i = t.length; i < kTitleChars; ++i) t.bytes[static_cast<std::size_t>(i)] = 0;
    t.cursor = t.length;
    return t;
}

void draw_prompt(Editor& editor, const TitleText& t) {
    Screen& screen = editor.screen;
    const std::uint8_t plain = static_cast<std::uint8_t>(kScreenWindow.attr);
    put_field(screen, kLabelCol, kStatusRow, kLabel, kFieldCol - kLabelCol, plain);
    for (int i = 0; i < kTitleChars; ++i) {
        set_cursor(screen, kFieldCol + i, kStatusRow);
        put_glyph(screen, i < t.length ? t.bytes[static_cast<std::size_t>(i)] : ' ', kValueAttr);
    }
    // Blanks the two columns between field and hint; with 16 characters the cursor at the end
    // stands on the first of them, column 24.
    put_field(screen, kFieldCol + kTitleChars, kStatusRow, "", kHintCol - kFieldCol - kTitleChars, plain);
    put_field(screen, kHintCol, kStatusRow, kHint, kScreenCols - kHintCol, plain);
    set_cursor(screen, kFieldCol + t.cursor, kStatusRow);
}

bool printable(Key key) { return key.is_character() && key.code() >= 0x20 && key.code() <= 0x7E; }

void take_key(TitleText& t, Key key) {
    for (const EditKey& k : kEditKeys) {
        if (k.key == key) return k.edit(t);
    }
    if (printable(key)) insert_here(t, key.code());
}

}  // namespace

bool edit_title(Editor& editor, std::int16_t level) {
    const TitleText before = stored_title(editor, level);
    TitleText t = before;
    save_page(editor.screen, editor.state.under_overlay);
    Key key = Key::end();
    for (;;) {
        draw_prompt(editor, t);
        key = read_key(editor.screen);
        if (key.is_end() || key.is(kEnter) || key.is(kEsc)) break;
        take_key(t, key);
    }
    // Comes before show_level_title, since restoring the saved page afterwards would bring the old
    // title back to the panel.
    restore_page(editor.screen, editor.state.under_overlay);
    // Both sides have zeros after their length, so typing a character and deleting it again counts
    // as no change.
    if (key.is(kEnter) && t.bytes != before.bytes) {
        {
            const EditStep step(editor.store, StepKind::Title, level);
            write_title(editor.store, level, t.bytes);
        }
        editor.state.map_altered = true;
        show_level_title(editor, level);
    }
    // Tells only whether keys can still come; Esc and an unchanged title also give true.
    return !key.is_end();
}

CommandResult title_command(Editor& editor, std::int16_t level, const EditCommand&) {
    if (!edit_title(editor, level)) return CommandResult::leave();
    return CommandResult::stay();
}

}  // namespace vellori
