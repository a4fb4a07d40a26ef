// A level store and code tables of our own making, the editor's state and a screen, for the
// benchmarks that run the editor: the same rooms and codes in every run.
#pragma once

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
std::int16_t no_save(LevelStore& store);

}  // namespace vellori::bench
