// The command line's checking and resaving modes: the start-up without the editor screen.
#pragma once

#include "driver/program.h"

namespace vellori {

// Loads the map set in the current directory as the editor does, printing to standard output,
// then one line per code file and per level. Returns the exit status the editor would have.
int RUN_CHECK(Program& program);

// Loads as RUN_CHECK does, then saves once. Returns 0 only when the save succeeded.
int RUN_RESAVE(Program& program);

}  // namespace vellori
