// The commit record of a save: the files it puts in place together, named with what they
// replace, who made it, and the recovery journal whose changes the new files hold; its bytes.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace vellori {

// What a file of a record is: the two map files, or their two backups. A record puts in place
// either the pair (MAP, then HEAD) or the backups (either or both, MAP's first).
enum class CommitRole : std::uint8_t { Map, Head, MapBackup, HeadBackup };

struct CommitFile {
    CommitRole role = CommitRole::Map;
    char target[PATH_MAX] = {};  // the file replaced (for the pair, its links followed)
    char temp[PATH_MAX] = {};    // the new file beside it, until it is renamed over the target
    char keep[PATH_MAX] = {};    // the old file kept until the new files stand
    bool had_old = false;        // the target existed before the save
    // The new file's device and inode: recovery finishes only with the very files the save
    // made, and undoing removes a target that had no old file only when it is this file, so
    // that a record cannot make recovery remove a file it did not make.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The recovery journal the saving process had open, when its changes are all in the store being
// saved: once the new files stand the journal holds nothing unsaved, and whoever finishes the
// save removes it (when it is still that file, unchanged).
struct JournalClaim {
    bool held = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
};

struct CommitFiles {
    std::array<CommitFile, 2> files{CommitFile{CommitRole::Map}, CommitFile{CommitRole::Head}};
    std::size_t count = 2;
    std::int64_t pid = 0;  // of the process that made the record (0: not known)
    JournalClaim journal;

    CommitFile& operator[](std::size_t i) { return files[i]; }
    const CommitFile& operator[](std::size_t i) const { return files[i]; }
    CommitFile* begin() { return files.data(); }
    CommitFile* end() { return files.data() + count; }
    const CommitFile* begin() const { return files.data(); }
    const CommitFile* end() const { return files.data() + count; }
    std::size_t size() const { return count; }
    // The record puts the map files in place (not only their backups).
    bool holds_pair() const { return count == 2 && files[0].role == CommitRole::Map; }
};

// The record's bytes, each field ended by a zero byte (no path holds one):
//   "VLcommit2\n", the pid in hex, the journal claim ("-", or "device:inode:size" in hex),
//   then per file its role ('M', 'H', 'm', 'h'), '0' or '1' (had_old), the three names and the
//   new file's identity ("device:inode"), and last "end\n".
// Records of the first form ("VLcommit\n", the MAP file and the HEAD file without roles, no pid
// and no claim) are read too: a save cut off before an upgrade is still finished after it.
// Room for the longest names a record can hold.
constexpr std::size_t kCommitRecordRoom = 2 * 3 * PATH_MAX + 256;

// Lays out the record of files in out (room for kCommitRecordRoom bytes); returns its length, 0
// when the names do not fit.
std::size_t commit_record_bytes(const CommitFiles& files, char* out);
// Reads a record's bytes back; false unless they are a whole record of either form, of the pair
// or of the backups.
bool parse_commit_record(const char* bytes, std::size_t length, CommitFiles& files);

// Whether the record names what a save of this set would: the map files' targets now
// (map_target and head_target, where their links lead) or the backups' names, and the temporary
// and kept names made from them.
bool commit_record_names_this_set(const CommitFiles& files, const char* map_target, const char* head_target);

}  // namespace vellori
