// The commit record's bytes, written and read back, and the check of the names it holds.
#include "mapset/save/commit_record.h"

#include <cstdio>
#include <cstring>

#include "files/paths.h"
#include "files/set_names.h"

namespace vellori {

namespace {

// Turns a save's list of files into the bytes of a record and back, and checks the names read.
// Writer and reader must agree on the order of fields, as nothing in the bytes labels them.
// parse_commit_record() checks the frame first, then walks the fields with a FieldReader, and last
// checks that the roles belong together. It fills the caller's structure as it goes, so after
// false the contents are partial and must not be used. commit_record_names_this_set() is a
// separate step for a record that has parsed.
constexpr char kFirstTag[] = "VLcommit\n";
// The tags differ at their ninth byte, a newline against '2', so no record matches both.
constexpr char kRecordTag[] = "VLcommit2\n";
constexpr char kRecordEnd[] = "end\n";
constexpr char kNoClaim[] = "-";

struct RoleMark {
    CommitRole role;
    char mark;
};
// One table serves writing and reading. The marks are stored on disk, so changing one makes
// existing records unreadable.
constexpr RoleMark kRoleMarks[] = {
    {CommitRole::Map, 'M'},
    {CommitRole::Head, 'H'},
    {CommitRole::MapBackup, 'm'},
    {CommitRole::HeadBackup, 'h'},
};

char mark_of(CommitRole role) {
    for (const RoleMark& r : kRoleMarks) {
        if (r.role == role) return r.mark;
    }
    // role_of() does not know '?', so a record written with it would be refused on reading.
    return '?';
}

bool role_of(char mark, CommitRole& role) {
    for (const RoleMark& r : kRoleMarks) {
        if (r.mark == mark) {
            role = r.role;
            return true;
        }
    }
    return false;
}

// A number as the record writes it: lowercase hex digits without leading zeros, at most 16.
bool take_hex(const char*& text, std::uint64_t& value) {
    // Leaves text at the first character that is no hex digit: "1a:" gives 26 and stops at the
    // colon.
    value = 0;
    int digits = 0;
    for (;; ++text, ++digits) {
        const char c = *text;
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'f')) break;
        // Sixteen digits fill 64 bits, so the value cannot overflow. A second digit after a
        // leading zero is refused: "0" passes, "0a" does not.
        if (digits == 16 || (digits == 1 && value == 0)) return false;
        value = value * 16 + static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
    }
    return digits > 0;
}

// Hex numbers joined by ':', the whole field.
template <std::size_t N>
bool take_numbers(const char* field, std::uint64_t (&values)[N]) {
    const char* next = field;
    for (std::size_t i = 0; i < N; ++i) {
        // For two values, "5:1f" gives 5 and 31. At the ending zero the comparison with ':' fails
        // and returns, so next never goes past the field.
        if ((i > 0 && *next++ != ':') || !take_hex(next, values[i])) return false;
    }
    return *next == '\0';
}

// The record's bytes as zero-ended fields after the tag, up to the end mark.
class FieldReader {
public:
    FieldReader(const char* bytes, std::size_t at, std::size_t stop) : bytes_(bytes), at_(at), stop_(stop) {}

    bool take(char (&field)[PATH_MAX]) {
        if (at_ >= stop_) return false;
        const void* zero = std::memchr(bytes_ + at_, '\0', stop_ - at_);
        if (zero == nullptr) return false;
        const auto size = static_cast<std::size_t>(static_cast<const char*>(zero) - (bytes_ + at_));
        // size leaves out the zero byte, so the copy of size + 1 bytes fits in PATH_MAX. Empty
        // fields are refused as well.
        if (size == 0 || size >= PATH_MAX) return false;
        std::memcpy(field, bytes_ + at_, size + 1);
        at_ += size + 1;
        return true;
    }
    // For the role and had_old marks, which are written as single bytes without an ending zero.
    bool take_char(char& c) {
        if (at_ >= stop_) return false;
        c = bytes_[at_++];
        return true;
    }
    // True only at the exact end: bytes left before the end mark keep the record from being
    // accepted.
    bool done() const { return at_ == stop_; }

private:
    const char* bytes_;
    std::size_t at_;
    std::size_t stop_;
};

// Reads in the order commit_record_bytes() writes. The role mark is left to the caller, because
// the first form has none.
bool take_file(FieldReader& fields, CommitFile& file) {
    char had_old = 0;
    if (!fields.take_char(had_old) || (had_old != '0' && had_old != '1')) return false;
    file.had_old = had_old == '1';
    char identity[PATH_MAX];
    std::uint64_t numbers[2];
    if (!fields.take(file.target) || !fields.take(file.temp) || !fields.take(file.keep) || !fields.take(identity) ||
        !take_numbers(identity, numbers)) {
        return false;
    }
    file.device = numbers[0];
    file.inode = numbers[1];
    return true;
}

// The roles a record may hold, in their order: the pair, or one or both backups.
bool roles_fit(const CommitFiles& files) {
    const CommitRole first = files[0].role;
    if (files.count == 2) {
        const CommitRole second = files[1].role;
        return (first == CommitRole::Map && second == CommitRole::Head) ||
               (first == CommitRole::MapBackup && second == CommitRole::HeadBackup);
    }
    // A map file alone is refused: the pair is replaced together or not at all.
    return files.count == 1 && (first == CommitRole::MapBackup || first == CommitRole::HeadBackup);
}

bool has_frame(const char* bytes, std::size_t length, const char* tag, std::size_t tag_length) {
    const std::size_t end = sizeof kRecordEnd - 1;
    // The length is tested first, so both comparisons stay inside the bytes and the tag and end
    // mark cannot overlap.
    return length >= tag_length + end && std::memcmp(bytes, tag, tag_length) == 0 &&
           std::memcmp(bytes + length - end, kRecordEnd, end) == 0;
}

}  // namespace

std::size_t commit_record_bytes(const CommitFiles& files, char* out) {
    std::size_t at = 0;
    const auto put = [&](const char* text, std::size_t length) {
        // Refuses text that would pass the end of the buffer. After one refusal fits stays false
        // and nothing more is written.
        if (at + length > kCommitRecordRoom) return false;
        std::memcpy(out + at, text, length);
        at += length;
        return true;
    };
    const auto put_field = [&](const char* text) { return put(text, std::strlen(text) + 1); };
    // The longest text is a claim: three numbers of 16 digits, two colons and the zero, 51 bytes.
    char field[80];
    bool fits = put(kRecordTag, sizeof kRecordTag - 1);
    std::snprintf(field, sizeof field, "%llx", static_cast<unsigned long long>(files.pid));
    fits = fits && put_field(field);
    const JournalClaim& claim = files.journal;
    if (claim.held) {
        std::snprintf(field, sizeof field, "%llx:%llx:%llx", static_cast<unsigned long long>(claim.device),
                      static_cast<unsigned long long>(claim.inode), static_cast<unsigned long long>(claim.size));
    }
    fits = fits && put_field(claim.held ? field : kNoClaim);
    for (const CommitFile& file : files) {
        const char marks[2] = {mark_of(file.role), file.had_old ? '1' : '0'};
        fits = fits && put(marks, 2);
        for (const char* name : {file.target, file.temp, file.keep}) fits = fits && put_field(name);
        std::snprintf(field, sizeof field, "%llx:%llx", static_cast<unsigned long long>(file.device),
                      static_cast<unsigned long long>(file.inode));
        fits = fits && put_field(field);
    }
    fits = fits && put(kRecordEnd, sizeof kRecordEnd - 1);
    return fits ? at : 0;
}

bool parse_commit_record(const char* bytes, std::size_t length, CommitFiles& files) {
    // Cleared first because the caller's structure may hold an earlier record, and the first form
    // sets neither field.
    files.pid = 0;
    files.journal = {};
    const std::size_t stop = length - (sizeof kRecordEnd - 1);  // once a frame is found, within it
    if (has_frame(bytes, length, kFirstTag, sizeof kFirstTag - 1)) {
        FieldReader fields(bytes, sizeof kFirstTag - 1, stop);
        // Without role marks the position decides: the first file is the map, the second the head.
        files.count = 2;
        files[0].role = CommitRole::Map;
        files[1].role = CommitRole::Head;
        return take_file(fields, files[0]) && take_file(fields, files[1]) && fields.done();
    }
    if (!has_frame(bytes, length, kRecordTag, sizeof kRecordTag - 1)) return false;
    FieldReader fields(bytes, sizeof kRecordTag - 1, stop);
    char field[PATH_MAX];
    std::uint64_t pid[1];
    // The pid must fit the signed field it is stored in. The last take() then loads the journal
    // claim into the same buffer.
    if (!fields.take(field) || !take_numbers(field, pid) || pid[0] > INT64_MAX || !fields.take(field)) return false;
    files.pid = static_cast<std::int64_t>(pid[0]);
    if (std::strcmp(field, kNoClaim) != 0) {
        std::uint64_t claim[3];
        if (!take_numbers(field, claim)) return false;
        files.journal = {true, claim[0], claim[1], claim[2]};
    }
    files.count = 0;
    while (!fields.done()) {
        char mark = 0;
        // A third file is refused here, before it could be stored past the array of two.
        if (files.count == files.files.size() || !fields.take_char(mark)) return false;
        CommitFile& file = files[files.count++];
        if (!role_of(mark, file.role) || !take_file(fields, file)) return false;
    }
    // A journal claim is accepted only with the pair: backups do not hold the unsaved changes, so
    // the journal would still be needed.
    return files.count > 0 && roles_fit(files) && (!files.journal.held || files.holds_pair());
}

bool commit_record_names_this_set(const CommitFiles& files, const char* map_target, const char* head_target) {
    // By role: the pair where its links lead, the backups at their names (a link there is replaced).
    const char* const targets[] = {map_target, head_target, kMapBackupPath, kHeadBackupPath};
    for (const CommitFile& file : files) {
        // The index relies on the order of CommitRole: Map is 0 and HeadBackup is 3, matching the
        // list above.
        const char* target = targets[static_cast<std::size_t>(file.role)];
        if (std::strcmp(target, file.target) != 0) return false;
        // The names a save gives: the target with a temporary's suffix, and that with ".keep".
        char keep[PATH_MAX];
        // A result of PATH_MAX or more means the kept name was cut off, so it is refused instead
        // of compared.
        if (!is_temp_name(file.temp, target) || std::snprintf(keep, sizeof keep, "%s.keep", file.temp) >= PATH_MAX ||
            std::strcmp(keep, file.keep) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace vellori
