// What the map set's two files were on disk when loaded or last saved: how the recovery journal
// and the save notice that another program changed them.
#pragma once

#include <cstdint>

namespace vellori {

// One file as the disk describes it. Two looks at a file that nobody changed in between give
// equal identities; a rewrite in place changes the size or the modification time, and a
// replacement (a new file renamed over it) changes the inode.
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

// Looks at a file; a file that is not there gives exists false and zeros.
FileIdentity identify_file(const char* path);
SetIdentity identify_set(const char* head_path, const char* map_path);

}  // namespace vellori
