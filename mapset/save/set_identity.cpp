// What the map set's two files were on disk when loaded or last saved.
#include "mapset/save/set_identity.h"

#include <sys/stat.h>

namespace vellori {

FileIdentity identify_file(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) return {};
    FileIdentity id;
    id.exists = true;
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtime_sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.mtime_nsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    return id;
}

SetIdentity identify_set(const char* head_path, const char* map_path) {
    return {identify_file(head_path), identify_file(map_path)};
}

}  // namespace vellori
