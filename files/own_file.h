// Files the program writes into where they are (the lock, the journal): only a file of this
// user's own with no other name, never through a link, and with no more permission than the map
// files have.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

namespace vellori {

// Why what has a name is no file of the program's own to write into.
enum class NotOwn : std::uint8_t {
    None,          // it is one: a regular file of this user's with one link
    SymbolicLink,  // a symbolic link, dangling or not
    NotRegular,    // a directory, a FIFO, a device or a socket
    HardLink,      // a file with another name too: writing it would change that one
    OtherUser,     // another user's file
};

// What the file an lstat (or an fstat) describes is to this user.
NotOwn not_own(const struct stat& info);

// A few words for a message: "a symbolic link", "a hard link", ...; "" for None.
const char* not_own_words(NotOwn why);

// Opens path with flags (O_RDWR or O_WRONLY, with O_CREAT and O_EXCL if wanted; O_TRUNC is
// never given) when it is, or is made as, a file of this user's own (see NotOwn). A symbolic
// link is never followed and a FIFO never waited for. Anything else at the name is left as it
// is: -1, with why saying what it is and errno EEXIST. Any other failure: -1, why None, errno
// as the open left it.
int open_own_file(const char* path, int flags, mode_t mode, NotOwn& why);

// The permission bits for a new file of the map set in the current directory: read and write for
// its owner, and for the group and others no more than both map files give them (all of it
// when neither is there). The umask takes away more.
mode_t set_file_mode();

}  // namespace vellori
