// What kind of file a stat() mode names, asked by functions rather than the system's macros.
#pragma once

#include <sys/stat.h>

namespace vellori {

constexpr bool is_regular(mode_t mode) { return (mode & S_IFMT) == S_IFREG; }
constexpr bool is_symbolic_link(mode_t mode) { return (mode & S_IFMT) == S_IFLNK; }
constexpr bool is_directory(mode_t mode) { return (mode & S_IFMT) == S_IFDIR; }

}  // namespace vellori
