// Saving the map set: backups, then the MAP file and the HEAD file written anew from the store.
#include "mapset/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "mapset/bytes.h"
#include "mapset/filewriter.h"
#include "mapset/headfile.h"
#include "mapset/wordcode.h"

namespace vellori {

namespace {

constexpr char MAP_PATH[] = "maptemp.wl1";
constexpr char HEAD_PATH[] = "maphead.wl1";
constexpr int PLANE_WORDS_ROOM = 4100;
constexpr std::array<std::uint16_t, 3> THIRD_PLANE = {RUN_TAG, LEVEL_CELLS, 0x0000};
constexpr char LEVEL_END[] = "!ID!";
constexpr int SIGNATURE_BYTES = sizeof MAP_SIGNATURE - 1;
constexpr int LEVEL_FRAME_BYTES = HEADER_BYTES + 2 + 2 * 3 + 4;  // 50: all but the planes' words
constexpr int MAX_LEVEL_BYTES = LEVEL_FRAME_BYTES + 4 * MAX_PLANE_WORDS;

// The two planes of one level in the code, reused for every level.
struct PlaneWords {
    std::array<std::uint16_t, PLANE_WORDS_ROOM> map_words;
    std::array<std::uint16_t, PLANE_WORDS_ROOM> obj_words;
};

// Copies source to backup, replacing any earlier backup. A copy that cannot be made is
// skipped: a missing source leaves the earlier backup as it was.
void copy_backup(const char* source, const char* backup) {
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    struct stat info {};
    if (::fstat(in, &info) == 0 && S_ISREG(info.st_mode)) {
        const int out = ::open(backup, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out >= 0) {
            std::array<char, 16384> chunk;
            ssize_t length = 0;
            while ((length = ::read(in, chunk.data(), chunk.size())) > 0 &&
                   ::write(out, chunk.data(), static_cast<std::size_t>(length)) == length) {
            }
            ::close(out);
        }
    }
    ::close(in);
}

std::uint8_t* put_words(std::uint8_t* p, const std::uint16_t* words, int count) {
    for (int i = 0; i < count; ++i) p = put16(p, words[i]);
    return p;
}

// Encodes the level, sets the position fields of its header for a level that starts at offset
// start, and lays out its bytes; returns their number.
int level_bytes(LevelStore& store, int level, std::uint32_t start, PlaneWords& planes,
                std::array<std::uint8_t, MAX_LEVEL_BYTES>& out) {
    const int m = ENCODE_PLANE(planes.map_words.data(), store, level, 0);
    const int o = ENCODE_PLANE(planes.obj_words.data(), store, level, 1);
    LEVEL_HEADER& header = store.level_headers[level];
    header.map_start = start + HEADER_BYTES;
    header.map_len = static_cast<std::uint16_t>(2 * m);
    header.obj_start = header.map_start + header.map_len;
    header.obj_len = static_cast<std::uint16_t>(2 * o);
    header.obj_end = header.obj_start + header.obj_len;

    const HeaderBytes head = header_to_bytes(header);
    std::uint8_t* p = std::copy(head.begin(), head.end(), out.data());
    p = put16(p, PLANE_MARK);
    p = put_words(p, planes.map_words.data(), m);
    p = put_words(p, planes.obj_words.data(), o);
    p = put_words(p, THIRD_PLANE.data(), static_cast<int>(THIRD_PLANE.size()));
    p = std::copy(LEVEL_END, LEVEL_END + 4, p);
    return static_cast<int>(p - out.data());
}

// Writes the whole MAP file and fills the entry table with the offset of every level.
bool write_map(FileReplacer& file, LevelStore& store, HeadEntries& entries) {
    if (!file.write(MAP_SIGNATURE, SIGNATURE_BYTES)) return false;
    PlaneWords planes;
    std::array<std::uint8_t, MAX_LEVEL_BYTES> bytes;
    std::uint32_t offset = SIGNATURE_BYTES;
    for (int level = 0; level < LEVELS; ++level) {
        entries[level] = offset;
        const int length = level_bytes(store, level, offset, planes, bytes);
        if (!file.write(bytes.data(), static_cast<std::size_t>(length))) return false;
        offset += static_cast<std::uint32_t>(length);
    }
    return true;
}

bool write_head(FileReplacer& file, const HeadEntries& entries) {
    const HeadFileBytes bytes = head_file_bytes(entries);
    return file.write(bytes.data(), bytes.size());
}

}  // namespace

std::int16_t SAVE_MAPS(LevelStore& store) { return SAVE_MAPS(store, SaveOptions{}); }

// Both new files are written and flushed before either is renamed into place, so a failed
// write of either leaves the pair of old files as it was.
std::int16_t SAVE_MAPS(LevelStore& store, const SaveOptions& options) {
    HeadEntries entries;
    entries.fill(EMPTY_SLOT);
    copy_backup(MAP_PATH, "maptemp.old");
    copy_backup(HEAD_PATH, "maphead.old");

    SaveDisk disk{options};
    FileReplacer map_file(disk, SAVED_MAP_FILE);
    if (!map_file.create(MAP_PATH) || !write_map(map_file, store, entries) || !map_file.finish()) {
        return SAVE_MAP_FAILED;
    }
    FileReplacer head_file(disk, SAVED_HEAD_FILE);
    if (!head_file.create(HEAD_PATH) || !write_head(head_file, entries) || !head_file.finish()) {
        return SAVE_HEAD_FAILED;
    }
    if (!map_file.commit()) return SAVE_MAP_FAILED;
    if (!head_file.commit()) return SAVE_HEAD_RENAME;
    const bool map_synced = map_file.sync_directory();
    const bool head_synced = head_file.sync_directory();
    return map_synced && head_synced ? 0 : SAVE_DIR_NOT_SYNCED;
}

}  // namespace vellori
