// The recovery journal's writer: every step of editing recorded as it is made, and a journal set
// aside where it cannot be used.
#include "mapset/journal/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/own_file.h"
#include "files/paths.h"
#include "mapset/format/bytes.h"
#include "mapset/store_edit.h"

namespace vellori {
namespace {

using namespace journal;

constexpr int kMostSetAside = 1000;

using WriteFn = ssize_t (*)(int, const void*, std::size_t);

bool write_all(int fd, const std::uint8_t* bytes, std::size_t count, WriteFn write = ::write) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

long long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool set_journal_aside(const char* path, char (&name)[PATH_MAX]) {
    for (int number = 0; number < kMostSetAside; ++number) {
        const int length = number == 0 ? std::snprintf(name, sizeof name, "%s.old", path)
                                       : std::snprintf(name, sizeof name, "%s.old.%d", path, number);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) break;
        // Never over a name that is taken: where the file system cannot refuse that itself,
        // the name is looked at first (the set's lock keeps other editors away meanwhile).
        if (::renameat2(AT_FDCWD, path, AT_FDCWD, name, RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) break;
        struct stat taken {};
        if (::lstat(name, &taken) == 0) continue;
        if (errno == ENOENT && ::rename(path, name) == 0) return true;
        break;
    }
    name[0] = '\0';
    return false;
}

Journal::~Journal() {
    flusher_.stop();
    if (fd_ >= 0) ::close(fd_);
}

void Journal::attach(const LevelStore& store, const SetIdentity& loaded) {
    store_ = &store;
    identity_ = loaded;
}

bool Journal::resume(const JournalScan& scan) {
    // Only a journal of this user's own with no other name is written into where it is.
    NotOwn why = NotOwn::None;
    const int fd = open_own_file(path_, O_RDWR, 0, why);
    const auto whole = static_cast<off_t>(scan.whole_bytes);
    if (fd >= 0 && ::ftruncate(fd, whole) == 0 && ::lseek(fd, 0, SEEK_END) == whole) {
        if (fd_ >= 0) {
            flusher_.forget(fd_);
            ::close(fd_);
        }
        fd_ = fd;
        length_ = scan.whole_bytes;
        sequence_ = scan.records;
        failed_ = false;
        return true;
    }
    if (fd >= 0) ::close(fd);
    // The restored changes are now in the store alone: a new journal of the whole store holds
    // them (the old file is set aside as it is), or the failure is told.
    rebase(identity_);
    return !failed_;
}

JournalClaim Journal::claim() const {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return {};
    return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::uint64_t>(info.st_size)};
}

void Journal::saved(const SetIdentity& now) {
    remove();
    identity_ = now;
    failed_ = false;
}

void Journal::rebase(const SetIdentity& now) {
    if (store_ == nullptr) return;
    remove();
    identity_ = now;
    failed_ = false;
    changed_.fill(~std::uint64_t{0});
    first_word_ = 0;
    last_word_ = changed_.size() - 1;
    changed_titles_ = static_cast<std::uint16_t>((1u << kLevels) - 1);
    kind_ = StepKind::Restore;
    level_ = 0;
    write_record();
}

// A save removes the journal while the thread may be flushing it: the file is closed only once
// that flush is over, so the thread never flushes a closed file or one opened since under its
// number.
void Journal::remove() {
    if (fd_ < 0) return;
    flusher_.forget(fd_);
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_);
    unsynced_ = false;
    new_file_ = false;
}

// The end of the run: what the thread was asked is flushed, and then the rest, here.
void Journal::keep() {
    if (fd_ < 0) return;
    flusher_.drain();
    flush(fd_, new_file_ ? path_ : nullptr);
    new_file_ = false;
    unsynced_ = false;
    ::close(fd_);
    fd_ = -1;
}

void Journal::idle() {
    if (flusher_.take_failure()) fail();
    // A step that stays open across keys (a stroke of the mouse) has shown its changes so far:
    // they are recorded now, and the rest of the step follows as a record of its own.
    if (first_word_ <= last_word_ || changed_titles_ != 0) write_record();
    if (unsynced_) sync();
}

// A flush is due: of the records written since the last, and after the file was made, of its
// directory too. Asked of the flushing thread when it runs, made here otherwise; one that fails
// fails the journal, as a write does, since it keeps nothing safe.
void Journal::sync() {
    if (fd_ < 0) return;
    const char* directory_of = new_file_ ? path_ : nullptr;
    new_file_ = false;
    unsynced_ = false;
    last_sync_ = clock_ms();
    synced_once_ = true;
    if (flusher_.running()) {
        flusher_.ask(fd_, directory_of);
    } else if (!flush(fd_, directory_of)) {
        fail();
    }
}

// The directory's flush makes the new file's name last; some file systems refuse it, which
// costs the file's contents nothing.
bool Journal::flush(int fd, const char* directory_of) {
    const bool flushed = sync_data(fd) == 0;
    if (directory_of != nullptr) flush_directory_of(directory_of);
    ++syncs;
    return flushed;
}

void Journal::begin_step(StepKind kind, std::int16_t level) {
    kind_ = kind;
    level_ = level;
}

void Journal::cell_changed(Plane plane, std::size_t index, std::uint8_t, std::uint8_t) {
    const std::size_t address = (plane == Plane::Obj ? kPlaneCells : 0) + index;
    if (address >= kCellAddresses) return;
    const std::size_t word = address / 64;
    changed_[word] |= std::uint64_t{1} << (address % 64);
    first_word_ = std::min(first_word_, word);
    last_word_ = std::max(last_word_, word);
}

void Journal::title_changed(std::int16_t level, const Title&, const Title&) {
    if (level >= 0 && level < kLevels) changed_titles_ = static_cast<std::uint16_t>(changed_titles_ | 1u << level);
}

void Journal::end_step() { write_record(); }

std::size_t Journal::next_changed(std::size_t from) const {
    std::size_t word = from / 64;
    if (word > last_word_ || from >= kCellAddresses) return kCellAddresses;
    std::uint64_t bits = changed_[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++word > last_word_) return kCellAddresses;
        bits = changed_[word];
    }
    return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

void Journal::forget_changes() {
    for (std::size_t w = first_word_; w <= last_word_ && w < changed_.size(); ++w) changed_[w] = 0;
    first_word_ = changed_.size();
    last_word_ = 0;
    changed_titles_ = 0;
}

bool Journal::create() {
    // No more permission than the map files have: it holds what they will.
    const mode_t mode = set_file_mode();
    NotOwn why = NotOwn::None;
    int fd = open_own_file(path_, O_RDWR | O_CREAT | O_EXCL, mode, why);
    char aside[PATH_MAX];
    if (fd < 0 && errno == EEXIST && set_journal_aside(path_, aside)) {
        // Not one this run made or took on: kept aside, never overwritten.
        fd = open_own_file(path_, O_RDWR | O_CREAT | O_EXCL, mode, why);
    }
    if (fd < 0) return false;
    std::uint8_t header[kJournalHeaderBytes];
    make_header(header, identity_, static_cast<std::int64_t>(std::time(nullptr)));
    if (!write_all(fd, header, sizeof header)) {
        ::close(fd);
        ::unlink(path_);
        return false;
    }
    fd_ = fd;
    length_ = kJournalHeaderBytes;
    sequence_ = 0;
    new_file_ = true;  // flushed with the first record, the directory too
    return true;
}

void Journal::fail() {
    if (!failed_) {
        ++failures_;
        mark_incomplete();
    }
    failed_ = true;
}

// The journal holds the changes up to the failed write and none after it: its header says so,
// so that the next start does not offer it as all of them. The header's bytes are there
// already, so this needs no more room on a disk that may be full.
void Journal::mark_incomplete() {
    if (fd_ < 0) return;
    std::uint8_t header[kJournalHeaderBytes];
    if (::pread(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return;
    header[kFlagsAt] |= kIncomplete;
    put32(header + kHeaderCrcAt, crc32(header, kHeaderCrcAt));
    if (::pwrite(fd_, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) ::fdatasync(fd_);
}

void Journal::write_record() {
    if (flusher_.take_failure()) fail();
    if (store_ == nullptr || (first_word_ > last_word_ && changed_titles_ == 0)) {
        forget_changes();
        return;
    }
    if (failed_ || (fd_ < 0 && !create())) {
        fail();
        forget_changes();
        return;
    }
    std::uint8_t* const b = out_.data();
    std::uint8_t* p = b + kRecordHeaderBytes;
    for (int level = 0; level < kLevels; ++level) {
        if ((changed_titles_ & 1u << level) == 0) continue;
        *p++ = kTitleEntry;
        *p++ = static_cast<std::uint8_t>(level);
        const Title& title = store_->level_headers[static_cast<std::size_t>(level)].title;
        p = std::copy(title.begin(), title.end(), p);
    }
    std::size_t address = next_changed(first_word_ * 64);
    while (address < kCellAddresses) {
        const std::size_t first = address;
        std::size_t last = address;
        for (;;) {
            address = next_changed(last + 1);
            if (address >= kCellAddresses || address - last - 1 > kCellEntryBytes) break;
            last = address;
        }
        *p++ = kCellEntry;
        p = put32(p, static_cast<std::uint32_t>(first));
        p = put32(p, static_cast<std::uint32_t>(last - first + 1));
        for (std::size_t a = first; a <= last; ++a) {
            *p++ = plane_cells(*store_, a < kPlaneCells ? Plane::Map : Plane::Obj)[a % kPlaneCells];
        }
    }
    forget_changes();
    const auto length = static_cast<std::uint32_t>(p - b - kRecordHeaderBytes);
    put32(b, length);
    put32(b + 4, sequence_);
    b[8] = static_cast<std::uint8_t>(kind_);
    b[9] = 0;
    put16(b + 10, static_cast<std::uint16_t>(level_ >= 0 && level_ < kLevels ? level_ : 0));
    put32(b + kRecordCrcAt, crc32(b + kRecordHeaderBytes, length, crc32(b, kRecordCrcAt)));

    if (!write_all(fd_, b, kRecordHeaderBytes + length, write_bytes)) {
        // Cut back to the whole records, so the journal still replays up to here.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(length_));
        ::lseek(fd_, 0, SEEK_END);
        fail();
        return;
    }
    length_ += kRecordHeaderBytes + length;
    ++sequence_;
    if (!synced_once_ || clock_ms() - last_sync_ >= kSyncIntervalMs) {
        sync();
    } else {
        unsynced_ = true;
    }
}

}  // namespace vellori
