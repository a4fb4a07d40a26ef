// A whole editing session without a terminal: a small map set built in code, scripted keys, the
// in-memory page, and the driver's order of draw_screen and then the level loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/tools/clipboard.h"
#include "editor/tools/fill.h"
#include "screen/page/testing.h"

namespace vellori::test {

// One key of a script, as the key source gives it: a character, or 0 followed by a scan code.
struct Key {
    // Not explicit, so that a script reads as its keys: script({'E', ' ', kEsc, kF1}).
    Key(char character) : first(static_cast<unsigned char>(character)) {}
    Key(std::uint8_t character) : first(character) {}
    static Key scan(ScanCode code) { return Key(0, scan_value(code)); }
    static Key scan(int code) { return Key(0, code); }  // any scan code, named or not
    // A mouse report at a cell of the page (column, row from 0).
    static Key mouse(MouseAction action, MouseButton button, int col, int row) {
        return Key(kKeyMouse, ScriptedKeys::mouse_value(
                                  {action, button, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)}));
    }
    int first;
    int second = -2;  // -2: a character, no second value

private:
    Key(int zero, int code) : first(zero), second(code) {}
};

inline const Key kF1 = Key::scan(ScanCode::F1);
inline Key fkey(int n) { return Key::scan(function_key(n)); }  // F1 to F10
inline const Key kHome = Key::scan(ScanCode::Home);
inline const Key kUp = Key::scan(ScanCode::Up);
inline const Key kPgUp = Key::scan(ScanCode::PgUp);
inline const Key kLeft = Key::scan(ScanCode::Left);
inline const Key kRight = Key::scan(ScanCode::Right);
inline const Key kEnd = Key::scan(ScanCode::End);
inline const Key kDown = Key::scan(ScanCode::Down);
inline const Key kPgDn = Key::scan(ScanCode::PgDn);
inline const Key kShiftF6 = Key::scan(function_key(6, ScanCode::ShiftF1));  // 89, a 'Y'
inline Key press(int col, int row) { return Key::mouse(MouseAction::Press, MouseButton::Left, col, row); }
inline Key drag(int col, int row) { return Key::mouse(MouseAction::Drag, MouseButton::Left, col, row); }
inline Key release(int col, int row) { return Key::mouse(MouseAction::Release, MouseButton::Left, col, row); }
inline Key right_click(int col, int row) { return Key::mouse(MouseAction::Press, MouseButton::Right, col, row); }
inline Key wheel_up() { return Key::mouse(MouseAction::WheelUp, MouseButton::None, 10, 10); }
inline Key wheel_down() { return Key::mouse(MouseAction::WheelDown, MouseButton::None, 10, 10); }

std::vector<int> script(std::initializer_list<Key> keys);
// Scripts one after another, and a key n times, for longer scripts.
std::vector<int> join(std::initializer_list<std::vector<int>> parts);
std::vector<int> times(int n, Key key);

// A hook runs just before the key at its index is read, so a test can mark the page between
// two keys.
using KeyHooks = std::vector<std::pair<std::size_t, std::function<void()>>>;

// What the key source answers each time it is asked to confirm an Esc (true: the Esc key
// alone; false: the rest of a key came after it), in order, true once they run out; and how
// many times it was asked.
struct EscAnswers {
    std::deque<bool> answers;
    int asked = 0;
};

class MarkingKeys final : public ScriptedKeys {
public:
    MarkingKeys(std::vector<int> keys, const KeyHooks& hooks, EscAnswers& esc)
        : ScriptedKeys(std::move(keys)), hooks_(hooks), esc_(esc) {}
    int next_key() override;
    bool confirm_escape() override;

private:
    const KeyHooks& hooks_;
    EscAnswers& esc_;
};

// A save the tests control: it counts its calls and answers with the queued results (0 once
// the queue is empty; any other result is a save that failed).
struct FakeSave : SetFiles {
    static inline int calls = 0;
    static inline std::deque<std::int16_t> results;
    Saved save(bool overwrite) override;
    const char* save_message() const override { return ""; }
    void changes_discarded() override {}
    const char* take_notice() override { return nullptr; }
};

// The real save of a store into the working directory, with the save's own words.
struct DiskSave final : SetFiles {
    explicit DiskSave(LevelStore& saved) : store(saved) {}
    Saved save(bool) override { return saver->save(store) == SaveStatus::Saved ? Saved::Yes : Saved::No; }
    const char* save_message() const override { return saver->report().message.data(); }
    void changes_discarded() override {}
    const char* take_notice() override { return nullptr; }

    LevelStore& store;
    std::unique_ptr<MapSaver> saver = std::make_unique<MapSaver>();
};

// The fixture map set. Map code of cell (x, y) of level l: (y + l) % 64 + 1, each code with its
// own glyph 0x40 + code and attribute; object 0x30 (undefined) at (5, 5) of every level.
// The levels' start positions and titles are in START and TITLE of session.cpp; level index 1
// starts at (0, 0) with a 16-byte title, level index 2 has an empty one.
struct Session {
    LevelStore store;
    CodeTables codes;
    EditorState state;
    ViewState view;
    Screen screen;
    KeyHooks hooks;
    EscAnswers esc;
    UndoHistory history;
    Clipboard clipboard;
    FillStack fill_stack;
    FakeSave fake_save;
    Editor editor{store, codes, screen, state, view, &fake_save, &history, &clipboard, &fill_stack};
    std::vector<std::int16_t> returned;  // every edit_level result, in order
    std::size_t keys_read = 0;           // of the script's values, when the session ended

    Session();
    void start_level_one_at(int x, int y);  // where the cursor enters level index 0
    // draw_screen, then edit_level from level 0 for as long as it returns a level.
    void run(const std::vector<int>& script);

    std::string text(int row, int from, int to) const;  // the glyphs of columns from..to
    std::string message() const;  // the message place's text (a long one's whole), without trailing blanks
    bool attrs_are(int row, int from, int to, std::uint8_t attr) const;
};

// The map set a save wrote into the working directory, read back as the program does at start.
std::unique_ptr<LevelStore> read_saved_set();

// Asserts that the view's 64 columns show map rows top to top + 23 of the level as composed
// from both planes and both code tables.
void expect_view_shows(const Session& s, int level, int top);

std::uint8_t fixture_map_code(int level, int x, int y);
std::uint8_t map_glyph(std::uint8_t code);
std::uint8_t map_attr(std::uint8_t code);

constexpr std::uint8_t kLongNameCode = 0x07;  // a map code whose name has 16 letters, no blank
constexpr std::uint8_t kEmptyObjGlyph = 0xFA;
constexpr std::uint8_t kEmptyObjAttr = 0x08;
constexpr std::uint8_t kFixtureObj = 0x30;  // undefined: default glyph 0xA8 in 0x0A

}  // namespace vellori::test
