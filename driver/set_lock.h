// One editor per map set: a lock on the set's directory, and on the lock file beside the set.
#pragma once

#include <cstddef>

#include "files/own_file.h"
#include "files/set_names.h"

namespace vellori {

// The lock of the map set in the current directory, taken with flock, which the system lets go
// of when its holder ends in any way, so a killed editor never keeps anyone out.
//
// The directory itself is locked: that needs no right to write it, and every path to the set
// leads to the one directory. The lock file (.vellori.lock) is locked too where it can be: it
// is what a program that knows no directory lock takes, and it holds the holder's process id
// for the message of those it keeps out. It is written only when it is a file of this user's
// own (see open_own_file), made with no more permission than the map files have.
class SetLock {
public:
    enum class Outcome { Taken, HeldByOther, Unavailable };

    SetLock() = default;
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;
    ~SetLock();  // removes a lock file of its own and lets go

    // Unavailable: neither the directory nor the lock file could be locked; reason() says why,
    // and the caller asks before going on without the lock.
    Outcome take();
    // For a run that only reads: whether another program holds the lock now (its process id
    // then in holder()). Nothing is locked, not even for a moment, where the system lists its
    // locks (/proc/locks).
    bool held_elsewhere();

    int holder() const { return holder_; }  // after HeldByOther: its process id, or 0 if unknown
    const char* reason() const { return reason_; }

private:
    enum class FileLock { Taken, HeldByOther, Refused };
    FileLock lock_file();
    void describe_failure();
    int find_holder() const;
    void let_go_of_directory();

    int dir_fd_ = -1;
    int file_fd_ = -1;
    bool file_ours_ = false;  // made or taken as this user's own: it holds our pid, and goes at the end
    int holder_ = 0;
    // Why each lock was not taken: errno of the call that failed (0 if none did), and what was
    // at the lock file's name when that was the reason.
    int dir_error_ = 0;
    int file_error_ = 0;
    NotOwn file_why_ = NotOwn::None;
    char reason_[96] = {};
};

}  // namespace vellori
