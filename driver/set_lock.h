// One editor per map set: an advisory lock on a file in the set's directory.
#pragma once

#include "files/set_names.h"

namespace vellori {

// The lock of the map set in the current directory. flock: the system lets go of it when its
// holder ends in any way, so a killed editor never keeps anyone out. The file holds the
// holder's process id for the message of those it keeps out.
class SetLock {
public:
    enum class Outcome { Taken, HeldByOther, Unavailable };

    SetLock() = default;
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;
    ~SetLock();  // removes the file and lets go

    // Unavailable: no lock file can be made or opened (a directory that cannot be written,
    // where nothing can be saved either); the caller goes on without the lock.
    Outcome take();
    int holder() const { return holder_; }  // after HeldByOther: its process id, or 0 if unknown

private:
    int fd_ = -1;
    bool writable_ = false;
    int holder_ = 0;
};

}  // namespace vellori
