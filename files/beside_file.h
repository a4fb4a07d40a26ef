// Writing a file beside its name and renaming it into place: whatever had the name, a link
// included, is replaced whole or left as it was, and never written through.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>

namespace vellori {

// The system calls of writing files, one virtual function each, so that the save can count
// them for its test seam (SaveDisk). These are the plain calls.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int create_temp(char* path_template);  // mkostemp: a new file, never through a link
    virtual bool write_all(int fd, const void* bytes, std::size_t count);
    virtual bool flush(int fd);  // fsync
    virtual bool close(int fd);
    virtual bool chmod(int fd, mode_t mode);
    virtual bool rename(const char* from, const char* to);
    virtual bool unlink(const char* path);  // true too when nothing had the name
    virtual bool sync_directory_of(const char* path);
};

// One new file beside a name: made under the name with kTempSuffix (made unique), as this
// user's own, readable by nobody else until set_mode; then written, finished and put in place.
// One that is destroyed before it was put in place (or let go) is removed.
class BesideFile {
public:
    explicit BesideFile(FileCalls& calls) : calls_(calls) {}
    BesideFile(const BesideFile&) = delete;
    BesideFile& operator=(const BesideFile&) = delete;
    ~BesideFile() { discard(); }

    // Makes the new file beside path; nothing that has the name is opened, followed or changed.
    // False (errno saying why) when it cannot be made.
    bool create(const char* path);
    bool set_mode(mode_t mode);
    bool write(const void* bytes, std::size_t count);
    bool flush();  // to disk
    bool close();
    bool finish() {  // flushed and closed; closed even when the flush failed
        const bool flushed = flush();
        return close() && flushed;
    }
    // Renames the file over path: a link there is replaced, never followed.
    bool put_in_place();
    // Closes (without a counted call) and removes the file, unless it was put in place.
    void discard();
    // Someone else has the file from here (a commit record names it): it is not removed.
    void let_go() { made_ = false; }

    int fd() const { return fd_; }
    const char* path() const { return path_; }
    const char* temp() const { return temp_; }

private:
    FileCalls& calls_;
    int fd_ = -1;
    bool made_ = false;
    char path_[PATH_MAX] = {};
    char temp_[PATH_MAX] = {};
};

}  // namespace vellori
