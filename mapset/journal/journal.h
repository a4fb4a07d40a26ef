// The recovery journal: every change made while editing, appended to a file beside the map set
// before the screen shows it, so that a hang-up, a kill or a crash loses no edit. Its format is in
// format.h; its reader, which checks a journal against the files and replays it onto the loaded
// set, in reader.h.
#pragma once

#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "files/set_names.h"
#include "mapset/journal/flusher.h"
#include "mapset/journal/format.h"
#include "mapset/journal/reader.h"
#include "mapset/levelstore.h"
#include "mapset/save/commit_record.h"
#include "mapset/save/set_identity.h"
#include "mapset/store_observer.h"

namespace vellori {

long long monotonic_ms();

// Renames the journal at path to "<path>.old", or with the first number after it that is free
// (".old.1", ...): a journal set aside never replaces one set aside before. The name used goes
// into name; false when it could not be renamed.
bool set_journal_aside(const char* path, char (&name)[PATH_MAX]);

// The writer: an observer of the store that turns each step into a record (a step open while
// the editor waits for keys, as a stroke of the mouse is, into one record for each wait). The
// file is made at the first step that changes something. Writes are plain write() calls, so
// what was written survives the process being killed. A flush to disk (fdatasync) is due at
// most once a second while steps come, and at once when idle() says the editor waits for a key;
// while the flushing thread runs (start_flushing) it makes them, so that no key waits for the
// disk and a power loss takes at most the last second's changes. Fixed buffers: writing never
// allocates.
class Journal final : public StoreObserver, private FlushTarget {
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
    // written since the last flush is flushed to disk (asked of the flushing thread, if it runs).
    void idle();
    // Flushes are made on a thread of their own from now on (starting it is the one allocation);
    // false when it could not be started, and they are made as they fall due. stop_flushing ends
    // it once what it was asked is flushed.
    bool start_flushing() { return flusher_.start(*this); }
    void stop_flushing() { flusher_.stop(); }

    bool has_file() const { return fd_ >= 0; }
    // The file as it is, for a save of a store that holds all its changes (see JournalClaim);
    // not held when there is none.
    JournalClaim claim() const;
    bool failed() const { return failed_; }               // a write failed: later changes are not recorded
    std::uint32_t failures() const { return failures_; }  // how many times it came to that

    // Test seams: the clock, the write of the records, the flush of the file, and how many times
    // it was flushed to disk.
    long long (*clock_ms)() = monotonic_ms;
    ssize_t (*write_bytes)(int fd, const void* bytes, std::size_t count) = ::write;
    int (*sync_data)(int fd) = ::fdatasync;
    std::atomic<std::uint32_t> syncs = 0;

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
    bool flush(int fd, const char* directory_of) override;
    void forget_changes();
    std::size_t next_changed(std::size_t from) const;

    const char* path_;
    const LevelStore* store_ = nullptr;
    SetIdentity identity_;
    int fd_ = -1;
    bool failed_ = false;
    std::uint32_t failures_ = 0;
    bool unsynced_ = false;
    bool new_file_ = false;  // the file was made since the last flush: its directory is flushed too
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
    JournalFlusher flusher_;
};

}  // namespace vellori
