// Fuzzes the commit record reader: any bytes are refused or read into names that write back to
// the same bytes (a record of the first form to bytes of the second, that read back the same),
// each name ended inside its own room.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/mapset/fuzz_support.h"
#include "mapset/save/commit_record.h"

namespace {

bool same_files(const vellori::CommitFiles& a, const vellori::CommitFiles& b) {
    if (a.count != b.count || a.pid != b.pid || a.journal.held != b.journal.held) return false;
    for (std::size_t i = 0; i < a.count; ++i) {
        const vellori::CommitFile& x = a[i];
        const vellori::CommitFile& y = b[i];
        if (x.role != y.role || x.had_old != y.had_old || x.device != y.device || x.inode != y.inode ||
            std::strcmp(x.target, y.target) != 0 || std::strcmp(x.temp, y.temp) != 0 ||
            std::strcmp(x.keep, y.keep) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellori;
    static auto files = std::make_unique<CommitFiles>();
    static auto again = std::make_unique<CommitFiles>();
    static char written[kCommitRecordRoom];
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (!parse_commit_record(bytes, size, *files)) return 0;
    fuzz::require(files->count >= 1 && files->count <= 2);
    for (const CommitFile& file : *files) {
        for (const char* name : {file.target, file.temp, file.keep}) {
            fuzz::require(std::memchr(name, '\0', PATH_MAX) != nullptr && name[0] != '\0');
        }
    }
    const std::size_t length = commit_record_bytes(*files, written);
    fuzz::require(length > 0);
    fuzz::require(parse_commit_record(written, length, *again) && same_files(*files, *again));
    constexpr char kFirstForm[] = "VLcommit\n";
    if (size < sizeof kFirstForm - 1 || std::memcmp(bytes, kFirstForm, sizeof kFirstForm - 1) != 0) {
        fuzz::require(length == size && std::memcmp(written, bytes, size) == 0);
    }
    return 0;
}
