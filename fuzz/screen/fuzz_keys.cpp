// Feeds arbitrary terminal input, split and paused at will, to the key reader and checks what it gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen/bios.h"
#include "screen/terminal/keys.h"

namespace {

using vellori::KeyReader;

void require(bool holds) {
    if (!holds) std::abort();
}

// Every value is a character's byte, 0 and then its scan code, or a mouse report.
void take(KeyReader& reader, bool paused, std::vector<int>& keys) {
    while (const std::optional<int> value = reader.next(paused)) {
        require((*value >= 0 && *value <= 0xFF) || *value == vellori::KEY_MOUSE);
        keys.push_back(*value);
        if (*value == 0) {
            const std::optional<int> scan = reader.next(false);
            require(scan.has_value() && *scan >= 0 && *scan <= 0xFF);
            keys.push_back(*scan);
        }
    }
}

// Every chunk goes in, however long: what the reader holds after taking the keys never fills it.
void feed(KeyReader& reader, std::span<const std::uint8_t> chunk, std::vector<int>& keys) {
    while (!chunk.empty()) {
        const std::size_t taken = reader.feed(chunk);
        require(taken > 0);
        chunk = chunk.subspan(taken);
        take(reader, false, keys);
    }
}

// With `controlled`, bytes come in chunks: each control byte gives the next chunk's length (low 6
// bits), a pause after it (bit 6) and the end of the wait for a timed-out sequence's rest (bit
// 7). Without, they come in one go.
std::vector<int> keys_of(std::span<const std::uint8_t> data, bool pastes, bool mouse, bool controlled) {
    KeyReader reader;
    reader.take_pastes(pastes);
    reader.report_mouse(mouse);
    std::vector<int> keys;
    while (controlled && !data.empty()) {
        const std::uint8_t control = data[0];
        data = data.subspan(1);
        const auto chunk = data.first(std::min<std::size_t>(control & 0x3F, data.size()));
        data = data.subspan(chunk.size());
        if ((control & 0x80) != 0) reader.forget_timed_out();
        feed(reader, chunk, keys);
        if ((control & 0x40) != 0) take(reader, true, keys);
    }
    feed(reader, data, keys);
    take(reader, true, keys);
    // Once the input has paused, nothing is held back: the reader never fills up for good.
    require(reader.free_count() == KeyReader::CAPACITY && !reader.waiting_for_more());
    return keys;
}

std::string without(std::string text, const std::string& part) {
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
    return text;
}

// Whatever a terminal string or a marked paste holds, it gives no keys.
void check_enclosed(std::span<const std::uint8_t> data) {
    std::string inside(data.begin(), data.end());
    const std::string paste = "\x1b[200~" + without(inside, "\x1b[201~") + "\x1b[201~z";
    std::vector<std::uint8_t> bytes(paste.begin(), paste.end());
    require(keys_of(bytes, true, true, false) == std::vector<int>{'z'});
    std::string text;
    for (char c : inside) {
        if (c != '\x07' && c != '\x1b' && c != '\x18' && c != '\x1a') text += c;
    }
    const std::string reply = "\x1b]4;" + text + "\x07z";
    bytes.assign(reply.begin(), reply.end());
    require(keys_of(bytes, false, false, false) == std::vector<int>{'z'});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> input(data, size);
    keys_of(input.subspan(1), (data[0] & 1) != 0, (data[0] & 2) != 0, true);
    if (size < 512) check_enclosed(input.subspan(1));
    return 0;
}
