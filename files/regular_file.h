// Opening a file to read only when it is a regular file, so a FIFO or a device in its place
// gives an error at once instead of a read that never ends.
#pragma once

#include <cstdio>

namespace vellori {

// The descriptor, or -1 with errno set (EINVAL when something other than a regular file has
// the name, and then not_regular is true). The open does not block, so even a FIFO without a
// writer is only looked at.
int open_regular_fd(const char* path, bool& not_regular);

// The same as a stream to read bytes from, or null.
std::FILE* open_regular_file(const char* path, bool& not_regular);

}  // namespace vellori
