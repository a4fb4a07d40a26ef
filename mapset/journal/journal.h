// The recovery journal: every change made while editing, appended to a file beside the map set
// before the screen shows it, so that a hang-up, a kill or a crash loses no edit; and its reader,
// which checks a journal against the files and replays it onto the loaded set.
#pragma once

#include <unistd.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "files/set_files.h"
#include "mapset/levelstore.h"
#include "mapset/save/set_identity.h"
#include "mapset/store_observer.h"

namespace vellori {

// The file, all numbers little-endian:
//   header, 128 bytes: "VLJRNL01", u64 creation time (seconds since 1970), then for the HEAD file
//     and the MAP file as loaded: the name in 16 bytes (zero-padded), u64 size, i64 and u32 the
//     modification time's seconds and nanoseconds, u32 zero, u64 inode; at byte 112 the flags
//     (bit 0: incomplete, a write failed while editing and later changes are missing), zeros up
//     to the last 4 bytes, a CRC-32 of all bytes before them.
//   records, one per editing step that changed something: u32 payload length, u32 sequence
//     number (0 for the first), u8 step kind (for a report; kinds added later replay alike), u8
//     zero, u16 level, u32 CRC-32 of the 12 bytes
//     before it and of the payload; then the payload, a list of entries:
//       'C', u32 first cell, u32 count, count codes: cells first..first+count-1, where cell
//            a is plane a / 40960 (0 map, 1 object) at index a % 40960 (cell_index);
//       'T', u8 level, 16 bytes: the level's new title.
// A record holds the values after its step. A record that is short or whose checksum or
// content is wrong ends the journal: it and everything after it are never replayed.
constexpr std::size_t kJournalHeaderBytes = 128;
constexpr std::size_t kRecordHeaderBytes = 16;
constexpr std::size_t kCellAddresses = 2 * kLevels * kLevelCells;
constexpr std::size_t kCellEntryBytes = 9;        // 'C', first, count
constexpr std::size_t kTitleEntryBytes = 2 + 16;  // 'T', level, title
// Runs of changed cells closer than an entry's own bytes are written as one, so no record holds
// more than every cell once, one entry's bytes and every title.
constexpr std::size_t kMaxRecordPayload = kCellAddresses + kCellEntryBytes + kLevels * kTitleEntryBytes;

using JournalBuffer = std::array<std::uint8_t, kRecordHeaderBytes + kMaxRecordPayload>;

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0);

// What a journal file is.
enum class JournalState : std::uint8_t {
    Missing,     // there is none
    Unreadable,  // it is there but could not be read
    Foreign,     // not a journal: too short, or its header is not ours or damaged
    Mismatch,    // a journal of files that have been changed or saved since
    Matches,     // a journal of the files as they are: its records can be replayed
};

struct JournalScan {
    JournalState state = JournalState::Missing;
    SetIdentity recorded;           // the files as its header names them
    std::int64_t created = 0;       // seconds since 1970
    std::int64_t modified = 0;      // the file's modification time: its last change
    std::uint32_t records = 0;      // whole records
    std::uint64_t whole_bytes = 0;  // the header and the whole records: where the next one goes
    bool torn = false;              // bytes follow the whole records that are not one
    bool incomplete = false;        // a write failed while editing: changes after it are missing
    std::uint32_t cells = 0;        // cells the whole records write, a cell once per record
    std::uint32_t titles = 0;       // titles they write
    std::uint16_t levels = 0;       // bit l: some record changes level l
};

// Gives the bytes of a journal in order; fewer than asked only at the end (or on an error,
// when error() is then true).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::uint8_t* into, std::size_t count) = 0;
    virtual bool error() const { return false; }
};

// The bytes of a journal held in memory.
class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t count) : bytes_(bytes), left_(count) {}
    std::size_t read(std::uint8_t* into, std::size_t count) override;

private:
    const std::uint8_t* bytes_;
    std::size_t left_;
};

// Reads a journal. The header must name the files as expected; otherwise the state says why
// and nothing is applied. When store is not null and the header matches, every whole record
// is applied to it through write_cell and write_title, all in one step of kind Restore (so the
// observers of the store, the undo history among them, see the restore as one step).
JournalScan scan_journal(ByteSource& source, const SetIdentity& expected, LevelStore* store, JournalBuffer& buffer);
// The same for a file; Missing when there is none, and modified from its modification time.
JournalScan scan_journal_file(const char* path, const SetIdentity& expected, LevelStore* store, JournalBuffer& buffer);

long long monotonic_ms();

// Renames the journal at path to "<path>.old", or with the first number after it that is free
// (".old.1", ...): a journal set aside never replaces one set aside before. The name used goes
// into name; false when it could not be renamed.
bool set_journal_aside(const char* path, char (&name)[PATH_MAX]);

// The writer: an observer of the store that turns each step into a record (a step open while
// the editor waits for keys, as a stroke of the mouse is, into one record for each wait). The
// file is made at the first step that changes something. Writes are plain write() calls, so what was written
// survives the process being killed; fdatasync runs at most once a second while steps come,
// and at once when idle() says the editor waits for a key. Fixed buffers: writing never
// allocates.
class Journal final : public StoreObserver {
public:
    static constexpr long long kSyncIntervalMs = 1000;

    explicit Journal(const char* path = kJournalPath) : path_(path) {}
    ~Journal() override;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The store whose values the records take and its files as loaded. Nothing is written yet.
    void attach(const LevelStore& store, const SetIdentity& loaded);
    // Goes on with the journal that scan found and replayed onto the attached store: records are
    // appended after its whole ones (a torn tail is cut off first). When the file cannot be
    // opened for that, a new journal holding every cell and title of the store is begun instead
    // (the old file set aside), so the restored changes stay in the journal; false when that
    // failed too (failed() then says so).
    bool resume(const JournalScan& scan);
    // After a save that wrote both files: the journal is removed, and the next change starts
    // one of the files as they are now.
    void saved(const SetIdentity& now);
    // After a save that failed but changed the files: a new journal of the files as they are,
    // holding every cell and title of the store, so nothing depends on the old files.
    void rebase(const SetIdentity& now);
    void remove();  // removes the file made or resumed here, if any
    void keep();    // flushes and closes the file, leaving it for the next start
    // The editor waits for a key: the changes of a step still open are recorded, and what was
    // written since the last flush is flushed to disk.
    void idle();

    bool has_file() const { return fd_ >= 0; }
    bool failed() const { return failed_; }               // a write failed: later changes are not recorded
    std::uint32_t failures() const { return failures_; }  // how many times it came to that

    // Test seams: the clock, the write of the records, and how many times the file was flushed
    // to disk.
    long long (*clock_ms)() = monotonic_ms;
    ssize_t (*write_bytes)(int fd, const void* bytes, std::size_t count) = ::write;
    std::uint32_t syncs = 0;

    void begin_step(StepKind kind, std::int16_t level) override;
    void cell_changed(Plane plane, std::size_t index, std::uint8_t before, std::uint8_t after) override;
    void title_changed(std::int16_t level, const Title& before, const Title& after) override;
    void end_step() override;

private:
    bool create();
    void fail();
    void mark_incomplete();
    void write_record();
    void sync();
    void forget_changes();
    std::size_t next_changed(std::size_t from) const;

    const char* path_;
    const LevelStore* store_ = nullptr;
    SetIdentity identity_;
    int fd_ = -1;
    bool failed_ = false;
    std::uint32_t failures_ = 0;
    bool unsynced_ = false;
    long long last_sync_ = 0;
    bool synced_once_ = false;
    std::uint32_t sequence_ = 0;
    std::uint64_t length_ = 0;  // bytes of the file that are whole

    StepKind kind_ = StepKind::Place;
    std::int16_t level_ = 0;
    std::array<std::uint64_t, kCellAddresses / 64> changed_{};
    std::size_t first_word_ = kCellAddresses / 64;  // words of changed_ with bits: first..last
    std::size_t last_word_ = 0;
    std::uint16_t changed_titles_ = 0;
    JournalBuffer out_{};
};

}  // namespace vellori
