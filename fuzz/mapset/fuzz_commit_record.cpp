// Fuzzes the commit record reader: any bytes are refused or read into names that write back to
// the same bytes, each name ended inside its own room.
#include <cstdint>
#include <cstring>

#include "fuzz/mapset/fuzz_support.h"
#include "mapset/save/commit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellori;
    static CommitFiles files;
    static char again[kCommitRecordRoom];
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (!parse_commit_record(bytes, size, files)) return 0;
    for (const CommitFile& file : files) {
        for (const char* name : {file.target, file.temp, file.keep}) {
            fuzz::require(std::memchr(name, '\0', PATH_MAX) != nullptr && name[0] != '\0');
        }
    }
    const std::size_t length = commit_record_bytes(files, again);
    fuzz::require(length == size && std::memcmp(again, bytes, size) == 0);
    return 0;
}
