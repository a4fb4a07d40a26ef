// What the map set's two files were on disk when loaded or last saved.
#include "mapset/save/set_identity.h"

#include <sys/stat.h>

namespace vellori {

namespace {

// The file at path as stat describes it; a file that is not there gives zeros.
struct Look {
    FileIdentity identity;
    ChangeTime changed;
};

Look look_at(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) return {};
    Look look;
    FileIdentity& id = look.identity;
    id.exists = true;
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtime_sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.mtime_nsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    look.changed = {static_cast<std::int64_t>(st.st_ctim.tv_sec), static_cast<std::uint32_t>(st.st_ctim.tv_nsec)};
    return look;
}

}  // namespace

FileIdentity identify_file(const char* path) { return look_at(path).identity; }

SetIdentity identify_set(const char* head_path, const char* map_path) {
    return {identify_file(head_path), identify_file(map_path)};
}

SetLook look_at_set(const char* head_path, const char* map_path) {
    const Look head = look_at(head_path);
    const Look map = look_at(map_path);
    return {{head.identity, map.identity}, head.changed, map.changed};
}

}  // namespace vellori
