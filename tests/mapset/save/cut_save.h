// A save cut off by a kill between its two renames, for the tests of what finds it afterwards.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "mapset/save/commit.h"
#include "mapset/save/save.h"
#include "tests/mapset/support.h"

namespace vellori::test {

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
            SaveOptions options;
            options.kill_after_call = n;
            ::_exit(static_cast<int>(save_maps(copy, options)));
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
