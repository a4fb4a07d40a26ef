// Reading a journal: its header checked against the files, its records checked and replayed.
#include "mapset/journal/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_kind.h"
#include "mapset/format/bytes.h"
#include "mapset/store_edit.h"

namespace vellori {
namespace {

using namespace journal;

// Checks a journal and, when it belongs to the files as loaded, replays it onto the store.
// scan_journal_file opens the file and hands it to scan_journal through a source that reads in
// blocks. The header is judged first, then record after record until the end or the first bad one.
// Each payload goes through take_payload without a store before it may go through it again with
// one, so a bad record changes nothing.
class FdSource final : public BlockSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}

private:
    ssize_t read_some(std::uint8_t* into, std::size_t count) override { return ::read(fd_, into, count); }

    int fd_;
};

// Checks a record's payload entry by entry; applies it to store when that is not null.
bool take_payload(const std::uint8_t* p, std::size_t length, LevelStore* store, JournalScan& scan) {
    // Counted apart from scan and added only at the end, so a payload refused halfway leaves the
    // totals as they were.
    std::size_t at = 0;
    std::uint32_t cells = 0;
    std::uint32_t titles = 0;
    std::uint16_t levels = 0;
    while (at < length) {
        if (p[at] == kCellEntry && length - at >= kCellEntryBytes) {
            const std::uint32_t first = get32(p + at + 1);
            const std::uint32_t count = get32(p + at + 5);
            at += kCellEntryBytes;
            // The order matters: with first known to be in range, the subtraction cannot wrap. Of
            // 81920 addresses, first 81900 allows a count of 20 and refuses 21.
            if (count == 0 || first >= kCellAddresses || count > kCellAddresses - first || count > length - at) {
                return false;
            }
            for (std::uint32_t a = first; a < first + count; ++a) {
                // Address 45000 lies past the 40960 cells of the map plane, so it is index 4040 of
                // the object plane.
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
            // An unknown entry kind, an entry cut short or a title for a level out of range
            // refuses the whole payload.
            return false;
        }
    }
    scan.cells += cells;
    scan.titles += titles;
    scan.levels = static_cast<std::uint16_t>(scan.levels | levels);
    return true;
}

}  // namespace

// Goes on over short reads until count bytes are there, so fewer returned means the end or an
// error; error_ tells the two apart.
std::size_t BlockSource::read(std::uint8_t* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        if (at_ == held_) {
            const ssize_t n = read_some(block_.data(), block_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = true;
            if (n <= 0) break;
            at_ = 0;
            held_ = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(count - got, held_ - at_);
        std::memcpy(into + got, block_.data() + at_, n);
        at_ += n;
        got += n;
    }
    return got;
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
    // Asked before the length, so a failing disk is not taken for a file that is no journal.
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
    // With no whole record the header still counts, and a writer that resumes appends right after
    // it.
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
        // Only an end exactly between two records is a clean one; a read error here goes on to be
        // marked torn below.
        if (head == 0 && !source.error()) break;
        const std::uint32_t length = head == kRecordHeaderBytes ? get32(b) : 0;
        const auto level = static_cast<std::int16_t>(get16(b + 10));
        // The length is bounded before the payload is read, which keeps it inside the buffer. The
        // sequence number must equal the records accepted so far: the third has to carry 2.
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
            // The result needs no look, as the same bytes have just passed.
            take_payload(payload, length, store, applied);
        }
        ++scan.records;
        // A record of one changed cell has a payload of 9 + 1 bytes and takes 26 with its header,
        // moving this from 128 to 154.
        scan.whole_bytes += kRecordHeaderBytes + length;
    }
    step.close();
    return scan;
}

JournalScan scan_journal_file(const char* path, const SetIdentity& expected, LevelStore* store, JournalBuffer& buffer) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);  // a FIFO is not waited on
    if (fd < 0) {
        JournalScan scan;
        // A symbolic link at the path fails to open too, and so counts as unreadable, not missing.
        scan.state = errno == ENOENT ? JournalState::Missing : JournalState::Unreadable;
        return scan;
    }
    struct stat st {};
    JournalScan scan;
    // Asked of the open descriptor, not the path, so the answer is about the very file that is
    // read.
    if (::fstat(fd, &st) != 0 || !is_regular(st.st_mode)) {
        scan.state = JournalState::Foreign;
    } else if (st.st_uid != ::geteuid()) {
        // Another user's journal is not read at all: only its owner and time are reported.
        scan.state = JournalState::OtherUser;
        scan.owner = st.st_uid;
        scan.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    } else {
        FdSource source(fd);
        scan = scan_journal(source, expected, store, buffer);
        // Set after the scan, whose result replaces the whole struct.
        scan.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    }
    ::close(fd);
    return scan;
}

}  // namespace vellori
