// The command line's new map set: ten plain levels to start from, and the code files beside them.
#pragma once

#include <string>

#include "driver/program.h"

namespace vellori {

// Where the code files for a new set are: share/vellori beside the program's bin folder once
// installed, else the source tree's demo code files, for the program run from its build folder.
struct CodeFilesPlace {
    std::string dir;     // found: the folder that holds both; else where the installed ones belong
    bool found = false;  // both MAPCODE.cdt and OBJCODE.cdt are there
};
CodeFilesPlace code_files_place();

// Makes dir, and the folders above it, when it is not there; true when it is there afterwards,
// else false after saying why. Null is the current directory, which is there.
bool make_set_dir(const char* dir);

// Writes a new map set in the current directory, which is dir as the user gave it (null: none
// given): ten levels, each a floor within a border wall with one start marker in the middle,
// titled "Level 1" to "Level 10", saved as the save key saves. The code files the directory lacks are copied from
// codes first; the wall, floor and start are the codes the directory's code files name so, or
// those of the demo code files. Nothing is written when a map set, part of one or its backups
// are there.
// Returns 0 when the set was written, 1 when not.
int run_new(Program& program, const char* dir, const CodeFilesPlace& codes);

}  // namespace vellori
