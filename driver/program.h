// The program's state for one run: every subsystem's data, owned here and lent out by reference.
#pragma once

#include "codes/codes.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/tools/clipboard.h"
#include "editor/tools/fill.h"
#include "mapset/format/mapfile.h"
#include "mapset/journal/journal.h"
#include "mapset/levelstore.h"

namespace vellori {

struct Program {
    LevelStore store;
    MapLoader loader;
    CodeTables codes;
    CodesReport codes_report;
    EditorState editor;
    ViewState view;
    UndoHistory history;
    Clipboard clipboard;
    FillStack fill_stack;
    bool start_notes = false;  // the start-up printed lines the user should read before editing
    // The run may save the set: its start removes what a killed save left behind. A run that
    // only reads leaves them, as they may be the files of a save running meanwhile.
    bool sweeps_leftovers = true;
    SetIdentity on_disk;           // the map set's files as loaded or last saved
    Journal journal;               // every unsaved change, for a start after a crash
    JournalBuffer journal_buffer;  // the journal reader's record
};

}  // namespace vellori
