// The command line's checking and resaving modes: the start-up without the editor screen.
#pragma once

#include "driver/program.h"
#include "mapset/save/save.h"

namespace vellori {

// The exit status of a command that refused, or only reported, a set that loaded damaged.
constexpr int kSetDamaged = 3;

// Prints what a save had to say on standard output: why it failed (or that it did, when it
// gave no reason), or what it could not do though it saved. Returns saved.
bool report_save(const SaveReport& report, bool saved);

// Loads the map set in the current directory as the editor does, printing to standard output,
// then one line per code file and per level (titles escaped). Returns the exit status the
// editor would have, 3 when a level loaded damaged, 1 when the report could not be written.
int run_check(Program& program);

// Loads as run_check does, then saves once. Returns 0 only when the save succeeded; a set that
// loaded damaged is not saved (status 3) unless force is set.
int run_resave(Program& program, bool force);

// Loads as run_check does, replays the journal of unsaved changes as the start-up's R does, and
// saves as the save key does. Returns 0 only when there was a journal to replay and the save
// succeeded (the journal is then removed).
int run_recover(Program& program);

}  // namespace vellori
