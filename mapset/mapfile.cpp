// Loading one level from the MAP file: find its header, skip to the plane mark, decode two planes.
#include "mapset/mapfile.h"

#include "mapset/bytes.h"

namespace vellori {

namespace {

constexpr std::int16_t PLANE_CAPACITY = PLANE_BUFFER_BYTES - 1;

// Reads the next little-endian word; false when the file ends before a whole word.
bool read_word(std::FILE* file, std::uint16_t& word) {
    const int low = getc_unlocked(file);
    if (low == EOF) return false;
    const int high = getc_unlocked(file);
    if (high == EOF) return false;
    word = static_cast<std::uint16_t>(low | high << 8);
    return true;
}

void print_with_path(Console& console, const char* before, const char* path) {
    print(console, before);
    print(console, path);
    print(console, "'\n");
}

// Decodes words into plane_buffer until a result other than 0 or the end of the file.
void decode_plane(MapLoader& loader, Console& console) {
    loader.position = 0;
    std::uint16_t word = 0;
    while (true) {
        if (!read_word(loader.map_file, word)) {
            print(console, "File read error - inside map\n");
            return;
        }
        if (DECODE_WORD(loader.decoder, loader.plane_buffer.data(), loader.position, PLANE_CAPACITY,
                        word) != 0) {
            return;
        }
    }
}

}  // namespace

std::int16_t OPEN_MAP(MapLoader& loader, Console& console, const char* path) {
    loader.map_file = std::fopen(path, "rb");
    if (loader.map_file == nullptr) {
        print_with_path(console, "Error on MAP file open '", path);
        return 1;
    }
    return 0;
}

std::int16_t SEEK_LEVEL(LevelStore& store, MapLoader& loader, Console& console, std::int16_t level) {
    if (level < 0 || level >= store.level_count) {
        print(console, "BAD level call\n");
        return 1;
    }
    std::fseek(loader.map_file, static_cast<long>(store.level_offsets[level]), SEEK_SET);
    // A header cut short by the end of the file keeps its unread bytes as they were.
    HeaderBytes bytes = header_to_bytes(store.level_headers[level]);
    std::fread(bytes.data(), 1, bytes.size(), loader.map_file);
    store.level_headers[level] = header_from_bytes(bytes);
    return 0;
}

std::int16_t WIND_FWD_MARK(MapLoader& loader, Console& console) {
    std::uint16_t word = 0;
    while (read_word(loader.map_file, word)) {
        if (word == PLANE_MARK) return 0;
    }
    print(console, "WIND_FWD_MARK() - no mark found and fread failed\n");
    return 1;
}

void CLOSE_MAP(MapLoader& loader) {
    std::fclose(loader.map_file);
    loader.map_file = nullptr;
}

std::int16_t LOAD_LEVEL(LevelStore& store, MapLoader& loader, Console& console, const char* path,
                        std::int16_t level) {
    if (OPEN_MAP(loader, console, path) != 0) return 1;
    if (SEEK_LEVEL(store, loader, console, level) != 0) {
        CLOSE_MAP(loader);
        return 0;
    }
    if (WIND_FWD_MARK(loader, console) != 0) {
        CLOSE_MAP(loader);
        return 2;
    }
    // The OBJ plane follows the word that ended the MAP plane; the buffer is shared, not cleared.
    decode_plane(loader, console);
    STORE_PLANE(store, level, 0, loader.plane_buffer.data(), loader.position);
    decode_plane(loader, console);
    STORE_PLANE(store, level, 1, loader.plane_buffer.data(), loader.position);
    CLOSE_MAP(loader);
    return 0;
}

}  // namespace vellori
