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
    const std::optional<std::int64_t> fail_at = loader.fail_read_at;
    if (fail_at && loader.file_offset + static_cast<std::int64_t>(count) > *fail_at) {
        allowed = static_cast<std::size_t>(std::max<std::int64_t>(*fail_at - loader.file_offset, 0));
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

// Decodes words into plane_buffer until a result other than 0 or the end of the file, a block
// of words at a time, and notes in damage what went wrong.
void decode_plane(MapLoader& loader, LoadMessages& said, std::int16_t level, LevelDamage& damage, Plane plane) {
    loader.position = 0;
    if (loader.decoder.run_state != kStateLiteral) damage.kinds |= DamageKind::NotLiteral;
    Decoded result = Decoded::More;
    while (result == Decoded::More) {
        if (!fill_block(loader)) {
            said.add(LoadNote::ReadInsideMap, level, loader.map_path);
            damage.kinds |= loader.read_failed ? DamageKind::ReadError : DamageKind::CutShort;
            break;
        }
        int taken = 0;
        result = decode_words(loader.decoder, loader.plane_buffer.data(), loader.position, kPlaneCapacity,
                              loader.read_block.data() + loader.block_taken,
                              (loader.block_filled - loader.block_taken) / 2, taken);
        loader.block_taken += 2 * taken;
    }
    if (is_fault(result)) {
        if (!has(damage.kinds, DamageKind::Decoder)) damage.decoder_result = result;
        damage.kinds |= DamageKind::Decoder;
    }
    damage.cells[static_cast<std::size_t>(plane)] = loader.position;
    if (loader.position != kLevelCells) damage.kinds |= DamageKind::CellCount;
}

}  // namespace

bool open_map(MapLoader& loader, LoadMessages& said, const char* path, std::int16_t level) {
    bool not_regular = false;
    loader.map_file = open_regular_file(path, not_regular);
    if (loader.map_file == nullptr) {
        said.add(LoadNote::MapNotOpened, level, path);
        if (not_regular) said.add(LoadNote::MapNotRegular, level, path);
        return false;
    }
    loader.map_path = path;
    loader.file_offset = 0;
    loader.read_failed = false;
    // The loader reads through its own block; a second buffer in the stream would only copy.
    std::setvbuf(loader.map_file, nullptr, _IONBF, 0);
    return true;
}

bool seek_level(LevelStore& store, MapLoader& loader, LoadMessages& said, std::int16_t level) {
    // A HEAD file may list up to twenty levels, but the store holds ten.
    if (level < 0 || level >= kLevels || level >= store.level_count) {
        said.add(LoadNote::LevelNotListed, level, loader.map_path);
        return false;
    }
    std::fseek(loader.map_file, static_cast<long>(store.level_offsets[level]), SEEK_SET);
    loader.file_offset = store.level_offsets[level];
    // A header cut short by the end of the file keeps its unread bytes as they were.
    HeaderBytes bytes = header_to_bytes(store.level_headers[level]);
    if (read_bytes(loader, bytes.data(), bytes.size()) < bytes.size()) {
        store.damage.levels[level].kinds |= loader.read_failed ? DamageKind::ReadError : DamageKind::CutShort;
    }
    store.level_headers[level] = header_from_bytes(bytes);
    forget_block(loader);
    return true;
}

bool wind_forward_to_mark(MapLoader& loader, LoadMessages& said, std::int16_t level) {
    std::uint16_t word = 0;
    while (read_word(loader, word)) {
        if (word == kPlaneMark) return true;
    }
    said.add(LoadNote::NoPlaneMark, level, loader.map_path);
    return false;
}

void close_map(MapLoader& loader) {
    std::fclose(loader.map_file);
    loader.map_file = nullptr;
    loader.map_path = nullptr;
}

LevelLoad load_level(LevelStore& store, MapLoader& loader, LoadMessages& said, const char* path, std::int16_t level) {
    if (!open_map(loader, said, path, level)) return LevelLoad::MapNotOpened;
    LevelDamage outside;  // a level the store has no room for is refused and recorded nowhere
    LevelDamage& damage = level >= 0 && level < kLevels ? store.damage.levels[level] : outside;
    damage = LevelDamage{};
    if (!seek_level(store, loader, said, level)) {
        damage.kinds = DamageKind::Refused | (store.damage.head_read_error ? DamageKind::ReadError : DamageKind::None);
        close_map(loader);
        return LevelLoad::Loaded;
    }
    if (!wind_forward_to_mark(loader, said, level)) {
        close_map(loader);
        return LevelLoad::NoPlaneMark;
    }
    // The OBJ plane follows the word that ended the MAP plane; the buffer is shared, not cleared.
    decode_plane(loader, said, level, damage, Plane::Map);
    store_plane(store, level, Plane::Map, loader.plane_buffer.data(), loader.position);
    decode_plane(loader, said, level, damage, Plane::Obj);
    store_plane(store, level, Plane::Obj, loader.plane_buffer.data(), loader.position);
    close_map(loader);
    return LevelLoad::Loaded;
}

}  // namespace vellori
