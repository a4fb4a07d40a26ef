// What the map set's two files were on disk when loaded or last saved: how the recovery journal
// and the save notice that another program changed them.
#pragma once

#include <cstdint>

namespace vellori {

// One file as the disk describes it. Two looks at a file that nobody changed in between give
// equal identities; a rewrite in place changes the size or the modification time (unless the
// writer sets them back: see ChangeTime), and a replacement (a new file renamed over it)
// changes the inode.
struct FileIdentity {
    bool exists = false;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_sec = 0;
    std::uint32_t mtime_nsec = 0;

    bool operator==(const FileIdentity&) const = default;
};

struct SetIdentity {
    FileIdentity head;  // maphead.wl1
    FileIdentity map;   // maptemp.wl1

    bool operator==(const SetIdentity&) const = default;
};

// When a file last changed in any way: its status change time, which the system sets at every
// write and every change of the file's inode, and which no program can set back. A rewrite in
// place that keeps the size and puts the modification time back still changes it. The journal
// does not record it; only a run's own looks at its files compare it.
struct ChangeTime {
    std::int64_t sec = 0;
    std::uint32_t nsec = 0;

    bool operator==(const ChangeTime&) const = default;
};

// The set's two files as a run last looked at them: what the journal records of them, and when
// each last changed.
struct SetLook {
    SetIdentity identity;
    ChangeTime head_changed;
    ChangeTime map_changed;

    bool operator==(const SetLook&) const = default;
};

// Looks at a file; a file that is not there gives exists false and zeros.
FileIdentity identify_file(const char* path);
SetIdentity identify_set(const char* head_path, const char* map_path);
SetLook look_at_set(const char* head_path, const char* map_path);

}  // namespace vellori
