// Paths in fixed buffers: directories, links and the temporaries' names.
#include "files/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "files/file_kind.h"

namespace vellori {

namespace {

// Bounds the walk in resolve_links, so that links naming each other in a circle end in false
// instead of looping forever.
constexpr int kMaxLinkHops = 40;

}  // namespace

std::size_t directory_length(const char* path) {
    const char* slash = std::strrchr(path, '/');
    // The slash is counted, so "maps/a" gives 5 and "/a" gives 1, which keeps the root directory
    // as "/".
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

void directory_of(const char* path, char (&out)[PATH_MAX]) {
    const std::size_t length = directory_length(path);
    if (length == 0 || length >= PATH_MAX) {
        std::memcpy(out, ".", 2);
        return;
    }
    std::memcpy(out, path, length);
    out[length] = '\0';
}

bool copy_path(char (&out)[PATH_MAX], const char* path) {
    const std::size_t length = std::strlen(path);
    // A length of exactly PATH_MAX is refused too, as the zero byte needs the last place.
    if (length >= PATH_MAX) return false;
    std::memcpy(out, path, length + 1);
    return true;
}

bool path_exists(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0;
}

bool resolve_links(const char* path, char (&out)[PATH_MAX]) {
    if (!copy_path(out, path)) return false;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        // The walk ends at the first name that is no link or that lstat cannot look at; the latter
        // is how a dangling link yields the name to create.
        if (::lstat(out, &info) != 0 || !is_symbolic_link(info.st_mode)) return true;
        char link[PATH_MAX];
        // readlink adds no zero byte, so one place is held back for it.
        const ssize_t length = ::readlink(out, link, sizeof link - 1);
        if (length < 0) return false;
        link[length] = '\0';
        // With out "maps/a" and a link to "b", keep is 5 and out becomes "maps/b"; an absolute
        // link overwrites out from its start.
        const std::size_t keep = link[0] == '/' ? 0 : directory_length(out);
        if (keep + static_cast<std::size_t>(length) >= PATH_MAX) return false;
        std::memcpy(out + keep, link, static_cast<std::size_t>(length) + 1);
    }
    return false;
}

bool flush_directory_of(const char* path) {
    char directory[PATH_MAX];
    directory_of(path, directory);
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Kept in a variable because the descriptor has to be closed whether or not the flush worked.
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

bool is_temp_name(const char* name, const char* base, const char* tail) {
    const std::size_t base_length = std::strlen(base);
    // 14 - 6 = 8, the length of ".vlsave-".
    const std::size_t fixed = kTempSuffixLength - 6;  // the suffix without its X's
    // The order matters: only when all of base has matched is name known to be long enough to be
    // read from base_length on.
    if (std::strncmp(name, base, base_length) != 0 || std::strncmp(name + base_length, kTempSuffix, fixed) != 0) {
        return false;
    }
    const char* unique = name + base_length + fixed;
    for (int i = 0; i < 6; ++i) {
        // A name that ends early shows its zero byte here, which is no letter or digit, so nothing
        // after it is read.
        const char c = unique[i];
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit) return false;
    }
    // With an empty tail the name must end here: "maptemp.wl1.vlsave-aB3dE9" matches base
    // "maptemp.wl1", and one more character would not.
    return std::strcmp(unique + 6, tail) == 0;
}

}  // namespace vellori
