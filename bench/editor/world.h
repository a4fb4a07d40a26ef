// A level store and code tables of our own making, the editor's state and a screen, for the
// benchmarks that run the editor: the same rooms and codes in every run, and the sessions of keys
// they replay.
#pragma once

#include <vector>

#include "editor/editor.h"
#include "editor/history.h"
#include "editor/tools/clipboard.h"
#include "editor/tools/fill.h"

namespace vellori::bench {

struct World {
    LevelStore store;
    CodeTables codes;
    EditorState state;
    ViewState view;
    Screen screen;
    UndoHistory history;
    Clipboard clipboard;
    FillStack fill_stack;
};

// Rooms with walls every 16 columns and 12 rows, a floor that differs from level to level and
// an object in about one cell of 16; every code has a glyph, a colour and a name of its own.
void fill(World& world);

// Saving does nothing in the benchmarks.
struct NoSave final : SetFiles {
    Saved save(bool) override { return Saved::Yes; }
    const char* save_message() const override { return ""; }
    void changes_discarded() override {}
    const char* take_notice() override { return nullptr; }
};
inline NoSave no_save;

// Sessions of read_key values, each from a fixed seed so every run replays the same keys; an
// extended key is 0 and then its scan code, and counts in extended. A session of moves that
// scroll, places, gets, code and mode changes and level switches:
std::vector<int> session_keys(int key_count, int& extended);
// Drawing strokes, blocks filled, outlined and copied, pastes, flood fills, replaces, finds, and
// runs of undo and redo, between moves and level switches, in both edit modes:
std::vector<int> tool_keys(int key_count, int& extended);
// The code picker, the help, title edits, the level list, the objects hidden and shown, the
// information, clicks, drags, right clicks and the wheel, between moves and level switches, in
// both edit modes; a mouse report is kKeyMouse and then its event packed as the test scripts pack
// it (it counts in extended too):
std::vector<int> ui_keys(int key_count, int& extended);
// The brush across changes of its code, the commands inside a marked block, turns and flips of
// the copy and pastes, finds, go to, codes typed into the picker, and drags past the view's edges:
std::vector<int> block_and_find_keys(int key_count, int& extended);

}  // namespace vellori::bench
