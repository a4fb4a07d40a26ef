// Saves and recoveries cut off by a kill, for the tests of what finds them afterwards.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "mapset/save/commit.h"
#include "mapset/save/save.h"
#include "tests/mapset/support.h"

namespace vellori::test {

// The options of a save or recovery that the test seam kills right after call n (0: never).
// A kill ends the process but keeps the page cache: what it wrote is what the next process
// reads, flushed to disk or not (only a power cut would tell them apart). So a killed run makes
// no flushes: each kill after a flush leaves what the kill after the call before it leaves, and
// the kill tests reach every state they reached with the flushes, in far less time.
inline SaveOptions killed_after_call(int n) {
    SaveOptions options;
    options.flush_to_disk = false;
    options.kill_after_call = n;
    return options;
}

// Saves store in a child killed after each system call in turn, the directory's pair reset to
// old_map and old_head each time, until a kill leaves the new MAP file in place beside the old
// HEAD file and the commit record. False when no kill did.
inline bool cut_save_between_renames(const LevelStore& store, const Bytes& old_map, const Bytes& old_head) {
    for (int n = 1; n < 300; ++n) {
        write_file("maptemp.wl1", old_map);
        write_file("maphead.wl1", old_head);
        const pid_t child = ::fork();
        if (child == 0) {
            auto copy = store;
            ::_exit(static_cast<int>(save_maps(copy, killed_after_call(n))));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (std::filesystem::exists(kCommitRecord) && read_file("maptemp.wl1") != old_map &&
            read_file("maphead.wl1") == old_head) {
            return true;
        }
        bool ok = false;
        recover_save(ok);
    }
    return false;
}

}  // namespace vellori::test
