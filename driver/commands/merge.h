// The merge driver for git: three texts of one level in, the merged level written over OURS.
#pragma once

namespace vellori {

// git's merge driver (vellori --merge %O %A %B): merges the level texts ours and theirs with
// base, the text both began from (empty when there is none), and writes the result over ours,
// beside it first and then renamed into place. 0: merged cleanly; 1: merged with conflicts,
// which are marked in ours and listed on the standard error; 2: nothing merged (a text that does
// not read as a level, or a file that cannot be read or written), ours left as it was.
int run_merge(const char* base, const char* ours, const char* theirs);

}  // namespace vellori
