// Loading one level from the MAP file: find its header, skip to the plane mark, decode two planes.
#include "mapset/mapfile.h"

#include <algorithm>

#include "mapset/bytes.h"

namespace vellori {

namespace {

constexpr std::int16_t PLANE_CAPACITY = PLANE_BUFFER_BYTES - 1;

// Makes sure the block holds at least one whole word, reading on behind an odd byte left over;
// false when the file ends first.
bool fill_block(MapLoader& loader) {
    const int left = loader.block_filled - loader.block_taken;
    if (left >= 2) return true;
    std::copy_n(loader.read_block.begin() + loader.block_taken, left, loader.read_block.begin());
    const std::size_t got =
        std::fread(loader.read_block.data() + left, 1, loader.read_block.size() - left, loader.map_file);
    loader.block_taken = 0;
    loader.block_filled = left + static_cast<int>(got);
    return loader.block_filled >= 2;
}

bool read_word(MapLoader& loader, std::uint16_t& word) {
    if (!fill_block(loader)) return false;
    word = get16(loader.read_block.data() + loader.block_taken);
    loader.block_taken += 2;
    return true;
}

void forget_block(MapLoader& loader) { loader.block_taken = loader.block_filled = 0; }

void print_with_path(Console& console, const char* before, const char* path) {
    print(console, before);
    print(console, path);
    print(console, "'\n");
}

// Decodes words into plane_buffer until a result other than 0 or the end of the file, a block
// of words at a time.
void decode_plane(MapLoader& loader, Console& console) {
    loader.position = 0;
    std::uint16_t result = 0;
    while (result == 0) {
        if (!fill_block(loader)) {
            print(console, "File read error - inside map\n");
            return;
        }
        int taken = 0;
        result = decode_words(loader.decoder, loader.plane_buffer.data(), loader.position, PLANE_CAPACITY,
                              loader.read_block.data() + loader.block_taken,
                              (loader.block_filled - loader.block_taken) / 2, taken);
        loader.block_taken += 2 * taken;
    }
}

}  // namespace

std::int16_t OPEN_MAP(MapLoader& loader, Console& console, const char* path) {
    loader.map_file = std::fopen(path, "rb");
    if (loader.map_file == nullptr) {
        print_with_path(console, "Error on MAP file open '", path);
        return 1;
    }
    // The loader reads through its own block; a second buffer in the stream would only copy.
    std::setvbuf(loader.map_file, nullptr, _IONBF, 0);
    return 0;
}

std::int16_t SEEK_LEVEL(LevelStore& store, MapLoader& loader, Console& console, std::int16_t level) {
    // A HEAD file may list up to twenty levels, but the store holds ten.
    if (level < 0 || level >= LEVELS || level >= store.level_count) {
        print(console, "BAD level call\n");
        return 1;
    }
    std::fseek(loader.map_file, static_cast<long>(store.level_offsets[level]), SEEK_SET);
    // A header cut short by the end of the file keeps its unread bytes as they were.
    HeaderBytes bytes = header_to_bytes(store.level_headers[level]);
    std::fread(bytes.data(), 1, bytes.size(), loader.map_file);
    store.level_headers[level] = header_from_bytes(bytes);
    forget_block(loader);
    return 0;
}

std::int16_t WIND_FWD_MARK(MapLoader& loader, Console& console) {
    std::uint16_t word = 0;
    while (read_word(loader, word)) {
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
