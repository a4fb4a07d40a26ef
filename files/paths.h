// Paths in fixed buffers: the directory part of a path, whether a name is taken, where a chain of
// links leads, and the names of the temporaries that files are written under before they are
// renamed into place.
#pragma once

#include <climits>
#include <cstddef>

namespace vellori {

// The directory part of path, up to and with its last '/' (0 for a name in the current
// directory); directory_of gives it as a path of its own ("." for the current directory, and
// for a directory part too long to be one).
std::size_t directory_length(const char* path);
void directory_of(const char* path, char (&out)[PATH_MAX]);
// Copies path into out; false (out unchanged) when it does not fit.
bool copy_path(char (&out)[PATH_MAX], const char* path);
// Whether anything has the name, a dangling symbolic link included.
bool path_exists(const char* path);

// Follows a chain of symbolic links to the file that is really to be replaced. A dangling link
// names the file to create; a relative link is taken from the directory of the link.
bool resolve_links(const char* path, char (&out)[PATH_MAX]);

// Flushes the directory that holds path to disk, so that a file just made or renamed there
// survives a power cut; false when it could not be opened or flushed.
bool flush_directory_of(const char* path);

// Every file written beside another is named after it with this suffix (the X's made unique by
// mkostemp), so that what a writer cut off by a kill leaves behind can be told from the user's
// files.
constexpr char kTempSuffix[] = ".vlsave-XXXXXX";
constexpr std::size_t kTempSuffixLength = sizeof kTempSuffix - 1;
// Whether name is base followed by kTempSuffix (made unique), and then, if given, by tail.
bool is_temp_name(const char* name, const char* base, const char* tail = "");

}  // namespace vellori
