// The warnings of the checking mode: what in a set that loads whole is still likely a mistake.
#pragma once

#include "driver/program.h"

namespace vellori {

// Prints one line per finding for every level of the loaded set: no start marker, more than
// one, and codes used that no code file defines. Returns the number of findings.
int report_findings(const Program& program);

}  // namespace vellori
