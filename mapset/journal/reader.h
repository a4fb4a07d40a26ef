// The recovery journal's reader: what a journal file is, checked against the files it was made
// of, and its records replayed onto the loaded set.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "mapset/journal/format.h"
#include "mapset/levelstore.h"
#include "mapset/save/set_identity.h"

namespace vellori {

// What a journal file is.
enum class JournalState : std::uint8_t {
    Missing,     // there is none
    Unreadable,  // it is there but could not be read
    Foreign,     // not a journal: too short, or its header is not ours or damaged
    OtherUser,   // another user's file: their changes, never this user's to restore (not read)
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
    std::uint32_t owner = 0;        // the file's owner
};

// Gives the bytes of a journal in order; fewer than asked only at the end (or on an error,
// when error() is then true).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::uint8_t* into, std::size_t count) = 0;
    virtual bool error() const { return false; }
};

// Bytes read ahead a block at a time from what read_some gives (a file's read(), in the
// reader): a record is most often a few bytes, and a read() for each header and each payload
// would keep the start-up of a long journal waiting on system calls. Fewer bytes than asked
// only at the end (read_some gave 0) or on an error (it gave less than 0; EINTR is tried again).
class BlockSource : public ByteSource {
public:
    static constexpr std::size_t kBlockBytes = 65536;

    std::size_t read(std::uint8_t* into, std::size_t count) final;
    bool error() const final { return error_; }

protected:
    virtual ssize_t read_some(std::uint8_t* into, std::size_t count) = 0;

private:
    std::array<std::uint8_t, kBlockBytes> block_;
    std::size_t at_ = 0;    // the next byte of the block to give
    std::size_t held_ = 0;  // the bytes the block holds
    bool error_ = false;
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
// The same for a file; Missing when there is none, and modified from its modification time. A
// journal is read only when its owner is the user running the program: in a shared directory
// another user's journal holds their changes, and could hold anything.
JournalScan scan_journal_file(const char* path, const SetIdentity& expected, LevelStore* store, JournalBuffer& buffer);

}  // namespace vellori
