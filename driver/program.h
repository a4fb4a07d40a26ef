// The program's state for one run: every subsystem's data, owned here and lent out by reference.
#pragma once

#include <optional>

#include "codes/codes.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "editor/tools/clipboard.h"
#include "editor/tools/fill.h"
#include "mapset/levelstore.h"
#include "mapset/session.h"

namespace vellori {

struct Program {
    MapSetSession set;              // the map set: its levels, its files, the journal and the saves
    LevelStore& store = set.store;  // the set's levels, as every command reads them
    CodeTables codes;
    CodesReport codes_report;
    EditorState editor;
    ViewState view;
    UndoHistory history;
    Clipboard clipboard;
    FillStack fill_stack;
    bool start_notes = false;  // the start-up printed lines the user should read before editing
    // The run may save the set: its start finishes or undoes a save that was cut off and removes
    // what a killed save left behind. A run that only reads changes nothing in the set's
    // directory (those files may be a save's running meanwhile): it says what the next run that
    // may save will do, and reads the set where that run will find it.
    bool may_save = true;
    // A run that only reads: the process id of the Vellori that has the set open (0 when its id
    // is unknown); none when none has.
    std::optional<int> open_elsewhere;
};

}  // namespace vellori
