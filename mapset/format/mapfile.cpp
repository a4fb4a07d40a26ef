// Loading one level from the MAP file: find its header, skip to the plane mark, decode two planes.
#include "mapset/format/mapfile.h"

#include <algorithm>

#include "files/regular_file.h"
#include "mapset/format/bytes.h"

namespace vellori {

namespace {

constexpr std::int16_t kPlaneCapacity = kPlaneBufferBytes - 1;

// Reads up to count bytes at the file's position, telling a read error from the file's end.
std::size_t read_bytes(MapLoader& loader, std::uint8_t* into, std::size_t count) {
    std::size_t allowed = count;
    const std::int64_t fail_at = loader.fail_read_at;
    if (fail_at >= 0 && loader.file_offset + static_cast<std::int64_t>(count) > fail_at) {
        allowed = static_cast<std::size_t>(std::max<std::int64_t>(fail_at - loader.file_offset, 0));
    }
    const std::size_t got = allowed == 0 ? 0 : std::fread(into, 1, allowed, loader.map_file);
    loader.file_offset += static_cast<std::int64_t>(got);
    loader.read_failed = got < allowed ? std::ferror(loader.map_file) != 0 : allowed < count;
    return got;
}

// Makes sure the block holds at least one whole word, reading on behind an odd byte left over;
// false when the file ends first.
bool fill_block(MapLoader& loader) {
    const int left = loader.block_filled - loader.block_taken;
    if (left >= 2) return true;
    std::copy_n(loader.read_block.begin() + loader.block_taken, left, loader.read_block.begin());
    const std::size_t got = read_bytes(loader, loader.read_block.data() + left, loader.read_block.size() - left);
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
// of words at a time, and notes in damage what went wrong.
void decode_plane(MapLoader& loader, Console& console, LevelDamage& damage, int plane) {
    loader.position = 0;
    if (loader.decoder.run_state != kStateLiteral) damage.kinds |= DamageNotLiteral;
    std::uint16_t result = 0;
    while (result == 0) {
        if (!fill_block(loader)) {
            print(console, "File read error - inside map\n");
            damage.kinds |= loader.read_failed ? DamageReadError : DamageCutShort;
            break;
        }
        int taken = 0;
        result = decode_words(loader.decoder, loader.plane_buffer.data(), loader.position, kPlaneCapacity,
                              loader.read_block.data() + loader.block_taken,
                              (loader.block_filled - loader.block_taken) / 2, taken);
        loader.block_taken += 2 * taken;
    }
    if (result != 0 && result < 256) {
        if ((damage.kinds & DamageDecoder) == 0) damage.decoder_result = result;
        damage.kinds |= DamageDecoder;
    }
    damage.cells[plane] = loader.position;
    if (loader.position != kLevelCells) damage.kinds |= DamageCellCount;
}

}  // namespace

std::int16_t open_map(MapLoader& loader, Console& console, const char* path) {
    bool not_regular = false;
    loader.map_file = open_regular_file(path, not_regular);
    if (loader.map_file == nullptr) {
        print_with_path(console, "Error on MAP file open '", path);
        if (not_regular) print_with_path(console, "Not a regular file: '", path);
        return 1;
    }
    loader.file_offset = 0;
    loader.read_failed = false;
    // The loader reads through its own block; a second buffer in the stream would only copy.
    std::setvbuf(loader.map_file, nullptr, _IONBF, 0);
    return 0;
}

std::int16_t seek_level(LevelStore& store, MapLoader& loader, Console& console, std::int16_t level) {
    // A HEAD file may list up to twenty levels, but the store holds ten.
    if (level < 0 || level >= kLevels || level >= store.level_count) {
        print(console, "BAD level call\n");
        return 1;
    }
    std::fseek(loader.map_file, static_cast<long>(store.level_offsets[level]), SEEK_SET);
    loader.file_offset = store.level_offsets[level];
    // A header cut short by the end of the file keeps its unread bytes as they were.
    HeaderBytes bytes = header_to_bytes(store.level_headers[level]);
    if (read_bytes(loader, bytes.data(), bytes.size()) < bytes.size()) {
        store.damage.levels[level].kinds |= loader.read_failed ? DamageReadError : DamageCutShort;
    }
    store.level_headers[level] = header_from_bytes(bytes);
    forget_block(loader);
    return 0;
}

std::int16_t wind_forward_to_mark(MapLoader& loader, Console& console) {
    std::uint16_t word = 0;
    while (read_word(loader, word)) {
        if (word == kPlaneMark) return 0;
    }
    print(console, "WIND_FWD_MARK() - no mark found and fread failed\n");
    return 1;
}

void close_map(MapLoader& loader) {
    std::fclose(loader.map_file);
    loader.map_file = nullptr;
}

std::int16_t load_level(LevelStore& store, MapLoader& loader, Console& console, const char* path, std::int16_t level) {
    if (open_map(loader, console, path) != 0) return 1;
    LevelDamage outside;  // a level the store has no room for is refused and recorded nowhere
    LevelDamage& damage = level >= 0 && level < kLevels ? store.damage.levels[level] : outside;
    damage = LevelDamage{};
    if (seek_level(store, loader, console, level) != 0) {
        damage.kinds = DamageRefused | (store.damage.head_read_error ? DamageReadError : 0);
        close_map(loader);
        return 0;
    }
    if (wind_forward_to_mark(loader, console) != 0) {
        close_map(loader);
        return 2;
    }
    // The OBJ plane follows the word that ended the MAP plane; the buffer is shared, not cleared.
    decode_plane(loader, console, damage, 0);
    store_plane(store, level, 0, loader.plane_buffer.data(), loader.position);
    decode_plane(loader, console, damage, 1);
    store_plane(store, level, 1, loader.plane_buffer.data(), loader.position);
    close_map(loader);
    return 0;
}

}  // namespace vellori
