// The command line's checking and resaving modes: the start-up without the editor screen.
#pragma once

#include "driver/program.h"

namespace vellori {

// Prints what a save had to say on standard output: why it failed (or that it did, when it
// gave no reason), or what it could not do though it saved. Returns saved.
bool REPORT_SAVE(const LevelStore& store, bool saved);

// Loads the map set in the current directory as the editor does, printing to standard output,
// then one line per code file and per level (titles escaped). Returns the exit status the
// editor would have, 3 when a level loaded damaged, 1 when the report could not be written.
int RUN_CHECK(Program& program);

// Loads as RUN_CHECK does, then saves once. Returns 0 only when the save succeeded; a set that
// loaded damaged is not saved (status 3) unless force is set.
int RUN_RESAVE(Program& program, bool force);

// Loads as RUN_CHECK does, replays the journal of unsaved changes as the start-up's R does, and
// saves as the save key does. Returns 0 only when there was a journal to replay and the save
// succeeded (the journal is then removed).
int RUN_RECOVER(Program& program);

}  // namespace vellori
