// The recovery journal: the writer that records every step of editing, and the reader that
// checks a journal against the files and replays it.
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

#include "mapset/format/bytes.h"
#include "mapset/store_edit.h"

namespace vellori {
namespace {

constexpr char kMagic[8] = {'V', 'L', 'J', 'R', 'N', 'L', '0', '1'};
constexpr std::size_t kFileEntryBytes = 48;
constexpr std::size_t kFilesAt = 16;
constexpr std::size_t kFlagsAt = kFilesAt + 2 * kFileEntryBytes;
constexpr std::uint8_t kIncomplete = 1;
constexpr std::size_t kHeaderCrcAt = kJournalHeaderBytes - 4;
constexpr int kMostSetAside = 1000;
constexpr std::size_t kRecordCrcAt = 12;
constexpr std::uint8_t kCellEntry = 'C';
constexpr std::uint8_t kTitleEntry = 'T';
constexpr std::size_t kPlaneCells = kLevels * kLevelCells;

constexpr std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = crc_table();

std::uint64_t get64(const std::uint8_t* p) { return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32; }
std::uint8_t* put64(std::uint8_t* p, std::uint64_t v) {
    p = put32(p, static_cast<std::uint32_t>(v));
    return put32(p, static_cast<std::uint32_t>(v >> 32));
}

constexpr const char* kFileNames[2] = {"maphead.wl1", "maptemp.wl1"};

void put_file_entry(std::uint8_t* p, const char* name, const FileIdentity& id) {
    std::memset(p, 0, kFileEntryBytes);
    std::memcpy(p, name, std::strlen(name));
    p = put64(p + 16, id.size);
    p = put64(p, static_cast<std::uint64_t>(id.mtime_sec));
    p = put32(p, id.mtime_nsec);
    p = put32(p, 0);
    put64(p, id.inode);
}

// False when the entry does not name the file it should.
bool get_file_entry(const std::uint8_t* p, const char* name, FileIdentity& id) {
    std::array<std::uint8_t, 16> want{};
    std::memcpy(want.data(), name, std::strlen(name));
    if (std::memcmp(p, want.data(), want.size()) != 0) return false;
    id.exists = true;
    id.size = get64(p + 16);
    id.mtime_sec = static_cast<std::int64_t>(get64(p + 24));
    id.mtime_nsec = get32(p + 32);
    id.inode = get64(p + 40);
    return true;
}

void make_header(std::uint8_t* p, const SetIdentity& files, std::int64_t created) {
    std::memset(p, 0, kJournalHeaderBytes);
    std::memcpy(p, kMagic, sizeof kMagic);
    put64(p + 8, static_cast<std::uint64_t>(created));
    put_file_entry(p + kFilesAt, kFileNames[0], files.head);
    put_file_entry(p + kFilesAt + kFileEntryBytes, kFileNames[1], files.map);
    put32(p + kHeaderCrcAt, crc32(p, kHeaderCrcAt));
}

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

// The directory that holds path, flushed so that a file just made there survives a power cut.
void sync_directory_of(const char* path) {
    char dir[PATH_MAX] = ".";
    if (const char* slash = std::strrchr(path, '/')) {
        const auto length = static_cast<std::size_t>(slash - path);
        if (length > 0 && length < sizeof dir) {
            std::memcpy(dir, path, length);
            dir[length] = '\0';
        } else if (length == 0) {
            std::strcpy(dir, "/");
        }
    }
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class FdSource final : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::size_t read(std::uint8_t* into, std::size_t count) override {
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::read(fd_, into + got, count - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = true;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }
    bool error() const override { return error_; }

private:
    int fd_;
    bool error_ = false;
};

// Checks a record's payload entry by entry; applies it to store when that is not null.
bool take_payload(const std::uint8_t* p, std::size_t length, LevelStore* store, JournalScan& scan) {
    std::size_t at = 0;
    std::uint32_t cells = 0;
    std::uint32_t titles = 0;
    std::uint16_t levels = 0;
    while (at < length) {
        if (p[at] == kCellEntry && length - at >= kCellEntryBytes) {
            const std::uint32_t first = get32(p + at + 1);
            const std::uint32_t count = get32(p + at + 5);
            at += kCellEntryBytes;
            if (count == 0 || first >= kCellAddresses || count > kCellAddresses - first || count > length - at) {
                return false;
            }
            for (std::uint32_t a = first; a < first + count; ++a) {
                const std::size_t index = a % kPlaneCells;
                if (store != nullptr) {
                    write_cell(*store, a < kPlaneCells ? Plane::Map : Plane::Obj, index, p[at + (a - first)]);
                }
                levels = static_cast<std::uint16_t>(levels | 1u << (index / kLevelCells));
            }
            cells += count;
            at += count;
        } else if (p[at] == kTitleEntry && length - at >= kTitleEntryBytes && p[at + 1] < kLevels) {
            const std::int16_t level = p[at + 1];
            if (store != nullptr) {
                Title title;
                std::memcpy(title.data(), p + at + 2, title.size());
                write_title(*store, level, title);
            }
            levels = static_cast<std::uint16_t>(levels | 1u << level);
            ++titles;
            at += kTitleEntryBytes;
        } else {
            return false;
        }
    }
    scan.cells += cells;
    scan.titles += titles;
    scan.levels = static_cast<std::uint16_t>(scan.levels | levels);
    return true;
}

}  // namespace

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

long long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::size_t MemorySource::read(std::uint8_t* into, std::size_t count) {
    const std::size_t n = std::min(count, left_);
    if (n > 0) std::memcpy(into, bytes_, n);
    bytes_ += n;
    left_ -= n;
    return n;
}

JournalScan scan_journal(ByteSource& source, const SetIdentity& expected, LevelStore* store, JournalBuffer& buffer) {
    JournalScan scan;
    std::uint8_t* const b = buffer.data();
    const std::size_t got = source.read(b, kJournalHeaderBytes);
    if (source.error()) {
        scan.state = JournalState::Unreadable;
        return scan;
    }
    if (got < kJournalHeaderBytes || std::memcmp(b, kMagic, sizeof kMagic) != 0 ||
        get32(b + kHeaderCrcAt) != crc32(b, kHeaderCrcAt) ||
        !get_file_entry(b + kFilesAt, kFileNames[0], scan.recorded.head) ||
        !get_file_entry(b + kFilesAt + kFileEntryBytes, kFileNames[1], scan.recorded.map)) {
        scan.state = JournalState::Foreign;
        return scan;
    }
    scan.created = static_cast<std::int64_t>(get64(b + 8));
    scan.incomplete = (b[kFlagsAt] & kIncomplete) != 0;
    scan.whole_bytes = kJournalHeaderBytes;
    if (!(scan.recorded == expected)) {
        scan.state = JournalState::Mismatch;
        store = nullptr;  // still counted for a report, never applied
    } else {
        scan.state = JournalState::Matches;
    }

    EditStep step;  // the records replayed are one step, opened at the first
    for (;;) {
        const std::size_t head = source.read(b, kRecordHeaderBytes);
        if (head == 0 && !source.error()) break;
        const std::uint32_t length = head == kRecordHeaderBytes ? get32(b) : 0;
        const auto level = static_cast<std::int16_t>(get16(b + 10));
        if (head < kRecordHeaderBytes || length == 0 || length > kMaxRecordPayload || get32(b + 4) != scan.records ||
            b[9] != 0 || level < 0 || level >= kLevels) {
            scan.torn = true;
            break;
        }
        std::uint8_t* const payload = b + kRecordHeaderBytes;
        if (source.read(payload, length) != length ||
            crc32(payload, length, crc32(b, kRecordCrcAt)) != get32(b + kRecordCrcAt) ||
            !take_payload(payload, length, nullptr, scan)) {
            scan.torn = true;
            break;
        }
        if (store != nullptr) {
            if (!step.is_open()) step = EditStep(*store, StepKind::Restore, level);
            JournalScan applied;  // counted above already
            take_payload(payload, length, store, applied);
        }
        ++scan.records;
        scan.whole_bytes += kRecordHeaderBytes + length;
    }
    step.close();
    return scan;
}

JournalScan scan_journal_file(const char* path, const SetIdentity& expected, LevelStore* store, JournalBuffer& buffer) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        JournalScan scan;
        scan.state = errno == ENOENT ? JournalState::Missing : JournalState::Unreadable;
        return scan;
    }
    struct stat st {};
    JournalScan scan;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        scan.state = JournalState::Foreign;
    } else {
        FdSource source(fd);
        scan = scan_journal(source, expected, store, buffer);
        scan.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    }
    ::close(fd);
    return scan;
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
    if (fd_ >= 0) ::close(fd_);
}

void Journal::attach(const LevelStore& store, const SetIdentity& loaded) {
    store_ = &store;
    identity_ = loaded;
}

bool Journal::resume(const JournalScan& scan) {
    const int fd = ::open(path_, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    const auto whole = static_cast<off_t>(scan.whole_bytes);
    if (fd >= 0 && ::ftruncate(fd, whole) == 0 && ::lseek(fd, 0, SEEK_END) == whole) {
        if (fd_ >= 0) ::close(fd_);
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

void Journal::remove() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_);
    unsynced_ = false;
}

void Journal::keep() {
    if (fd_ < 0) return;
    sync();
    ::close(fd_);
    fd_ = -1;
}

void Journal::idle() {
    // A step that stays open across keys (a stroke of the mouse) has shown its changes so far:
    // they are recorded now, and the rest of the step follows as a record of its own.
    if (first_word_ <= last_word_ || changed_titles_ != 0) write_record();
    if (unsynced_) sync();
}

void Journal::sync() {
    if (fd_ < 0) return;
    ::fdatasync(fd_);
    ++syncs;
    unsynced_ = false;
    last_sync_ = clock_ms();
    synced_once_ = true;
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
    int fd = ::open(path_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    char aside[PATH_MAX];
    if (fd < 0 && errno == EEXIST && set_journal_aside(path_, aside)) {
        // Not one this run made or took on: kept aside, never overwritten.
        fd = ::open(path_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) return false;
    std::uint8_t header[kJournalHeaderBytes];
    make_header(header, identity_, static_cast<std::int64_t>(std::time(nullptr)));
    if (!write_all(fd, header, sizeof header) || ::fdatasync(fd) != 0) {
        ::close(fd);
        ::unlink(path_);
        return false;
    }
    sync_directory_of(path_);
    fd_ = fd;
    length_ = kJournalHeaderBytes;
    sequence_ = 0;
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
