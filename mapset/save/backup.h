// Copies of the map files made by saving: the .old backups and the kept damaged originals. A
// copy is written whole to a new file beside its name and only then given that name, so a
// failure leaves whatever had the name before as it was, and no link at the name is followed.
#pragma once

#include <climits>

#include "mapset/save/filewriter.h"

namespace vellori {

enum class CopyResult : std::uint8_t { Done, NoSource, Failed };

// Copies source (whose links are followed) to a new temporary file in the directory of name,
// with the source's permission bits and, where the process may, its owner and group; flushed
// and closed. temp receives the temporary's path.
CopyResult copy_to_temp(SaveDisk& disk, const char* source, const char* name, char (&temp)[PATH_MAX]);

// Replaces both backups with copies of the sources (the MAP file's, then the HEAD file's); false
// when one was not made. A missing source leaves an earlier backup as it is. A copy that cannot be made (a full disk, a
// file-size limit) leaves its earlier backup, and then the other earlier backup too when it has one to pair with: the
// .old files stay one save's pair.
bool write_backup_pair(SaveDisk& disk, const char* const (&sources)[2], const char* const (&backups)[2]);

// Keeps maptemp.wl1 and maphead.wl1 as they are now, as "<name>.damaged", or with the first
// number after it (".damaged.1", ...) that neither name has yet: nothing is overwritten.
bool keep_damaged_pair(SaveDisk& disk, const char* map_path, const char* head_path);

}  // namespace vellori
