// Copies of the map files made by saving: the .old backups and the kept damaged originals. A
// copy is written whole to a new file beside its name and only then given that name, so a
// failure leaves whatever had the name before as it was, and no link at the name is followed.
#pragma once

#include <array>
#include <climits>
#include <cstddef>

#include "mapset/save/filewriter.h"

namespace vellori {

struct CommitBuffers;

// Room for a whole MAP file (at most about 164 KB), so that most copies are one read and one write.
constexpr std::size_t kCopyChunkBytes = 256 * 1024;

// What copying works in, kept by the save so that it never allocates and the chunk stays off the
// stack: fixed, as the chunk need not hold more than a MAP file and names are at most PATH_MAX.
struct CopyBuffers {
    std::array<char, kCopyChunkBytes> chunk;
    char temps[2][PATH_MAX];  // the two backups' temporaries, until both are put in place
};

enum class CopyResult : std::uint8_t { Done, NoSource, Failed };

// Copies source (whose links are followed) to a new temporary file in the directory of name,
// with the source's permission bits and, where the process may, its owner and group; flushed
// and closed. temp receives the temporary's path.
CopyResult copy_to_temp(SaveDisk& disk, CopyBuffers& copies, const char* source, const char* name,
                        char (&temp)[PATH_MAX]);

// Replaces both backups with copies of the sources (the MAP file's, then the HEAD file's),
// together: the copies are put in place under a commit record of their own (see commit.h), so
// that a failure or a kill on the way leaves both earlier backups or both new ones. False when
// one was not made. A missing source leaves an earlier backup as it is. A copy that cannot be
// made (a full disk, a file-size limit, something other than a file at the backup's name)
// leaves its earlier backup, and then the other earlier backup too when it has one to pair with:
// the .old files stay one save's pair.
bool write_backup_pair(SaveDisk& disk, CommitBuffers& buffers, const char* const (&sources)[2],
                       const char* const (&backups)[2]);

// Keeps maptemp.wl1 and maphead.wl1 as they are now, as "<name>.damaged", or with the first
// number after it (".damaged.1", ...) that neither name has yet: nothing is overwritten.
bool keep_damaged_pair(SaveDisk& disk, CopyBuffers& copies, const char* map_path, const char* head_path);

}  // namespace vellori
