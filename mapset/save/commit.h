// Putting the two new map files in place together: a commit record names both new files and
// what they replace, so a save cut off at any point is finished or undone, never left mixed.
//
// The save writes and flushes both new files beside their targets, then writes the record
// (maptemp.commit, made whole under another name and linked into place), keeps each old file
// under a second name (a hard link, or a copy where links cannot be made), and renames the
// new files over the old ones. Then it removes the kept names and the record. A failure on the
// way renames the record to maptemp.undo and puts the old files back. Whoever finds a record
// (the next start, --check, the next save) carries on from what is on disk: a commit record is
// finished (or undone if that fails), an undo record is undone.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "files/set_names.h"
#include "mapset/save/backup.h"
#include "mapset/save/filewriter.h"

namespace vellori {

struct CommitFile {
    char target[PATH_MAX];  // the file replaced (its links followed)
    char temp[PATH_MAX];    // the new file beside it, until it is renamed over the target
    char keep[PATH_MAX];    // the old file kept until the new pair stands
    bool had_old;           // the target existed before the save
    // The new file's device and inode: with no old file, undoing removes the target only when
    // it is this file, so that a record cannot make recovery remove a file it did not make.
    std::uint64_t device;
    std::uint64_t inode;
};
using CommitFiles = std::array<CommitFile, 2>;  // the MAP file, then the HEAD file

// The record's bytes: a tag, per file "0" or "1" (had_old), the three names and the new file's
// identity ("device:inode" in hex), each ended by a zero byte (no path holds one), then an end
// mark. Room for the longest names a record can hold.
constexpr std::size_t kCommitRecordRoom = 2 * 3 * PATH_MAX + 64;

// What a commit works in, kept by its caller so that saving never allocates: fixed, since every
// name is at most PATH_MAX long and a record holds six of them.
struct CommitBuffers {
    CommitFiles files;                           // the files of the record written or found
    std::array<char, kCommitRecordRoom> record;  // the record's bytes
    char targets[2][PATH_MAX];                   // where the pair's links lead, for the leftovers
    CopyBuffers copies;  // for a kept file copied where links cannot be made, and the save's backups
};

class Commit {
public:
    // Works on buffers.files, which the caller fills before begin().
    Commit(SaveDisk& disk, CommitBuffers& buffers) : disk_(disk), buffers_(buffers), files_(buffers.files) {}
    Commit(const Commit&) = delete;
    Commit& operator=(const Commit&) = delete;
    ~Commit();

    // Writes the record and keeps the old files. False: nothing is replaced; call abandon().
    bool begin();
    // Renames the new files over the old; false when one could not be put in place.
    bool put_in_place();
    // After put_in_place: flushes the directories and removes the kept files and the record.
    // False when a directory could not be flushed (the new pair is in place all the same).
    bool finish();
    // Puts back the old files and removes the record. False when that failed too: the record
    // stays, and whoever finds it next puts them back.
    bool abandon();

    // Carries on from a record found on disk (see the file's comment). With sweep, then removes
    // what a save killed before its record was in place left behind (see remove_leftovers).
    // foreign: the record is another user's, and is not acted on (it could name any file).
    enum class Found : std::uint8_t { None, Finished, Undone, Busy, Failed, Foreign };
    static Found recover(SaveDisk& disk, CommitBuffers& buffers, bool sweep);

private:
    bool keep_old_files();
    bool undo();
    bool remove_kept();

    SaveDisk& disk_;
    CommitBuffers& buffers_;
    CommitFiles& files_;
    const char* record_ = nullptr;  // the record's name on disk, once it is there
    // Carrying on from a record found on disk, where a missing temporary was renamed already;
    // in the save that made them, a missing temporary is a failure (someone removed it).
    bool resumed_ = false;
    int lock_fd_ = -1;  // held while this process works on the record
};

// Lays out the record of files in out (room for kCommitRecordRoom bytes); returns its length, 0
// when the names do not fit.
std::size_t commit_record_bytes(const CommitFiles& files, char* out);
// Reads a record's bytes back; false unless they are a whole record.
bool parse_commit_record(const char* bytes, std::size_t length, CommitFiles& files);
// Whether the record names what a save of the set at map_path and head_path would: their
// targets now, and the temporary and kept names made from them.
bool commit_record_names_this_set(const CommitFiles& files, const char* map_path, const char* head_path);

// What recovery did, in words for the start-up and --check (null for Found::none).
const char* recovery_message(Commit::Found found);

}  // namespace vellori
