// Feeds arbitrary terminal input to the key reader, whole and in pieces, and checks the keys.
#include <cstdlib>
#include <span>
#include <vector>

#include "screen/terminal/keys.h"

namespace {

using vellori::KEY_MOUSE;
using vellori::KeyReader;
using vellori::MouseAction;
using vellori::MouseEvent;

void require(bool holds) {
    if (!holds) std::abort();
}

struct Read {
    std::vector<int> keys;
    std::vector<MouseEvent> events;
    bool operator==(const Read&) const = default;
};

// Feeds the bytes in pieces of at most `piece` bytes, as reads would bring them, taking every
// whole key after each; then the input pauses and the rest is resolved.
Read read_all(std::span<const std::uint8_t> bytes, std::size_t piece, bool mouse) {
    KeyReader reader;
    reader.report_mouse(mouse);
    Read read;
    const auto take = [&](bool paused) {
        while (const auto value = reader.next(paused)) {
            require((*value >= 0 && *value <= 0xFF) || (mouse && *value == KEY_MOUSE));
            read.keys.push_back(*value);
            if (*value == KEY_MOUSE) {
                const MouseEvent& e = reader.last_mouse();
                require(e.action != MouseAction::None);
                read.events.push_back(e);
            }
        }
    };
    while (!bytes.empty()) {
        const std::size_t taken = reader.feed(bytes.first(std::min(piece, bytes.size())));
        require(taken > 0);  // the reader always makes room by taking keys
        bytes = bytes.subspan(taken);
        take(false);
    }
    take(true);
    require(!reader.waiting_for_more());
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 8 + 1;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    for (bool mouse : {false, true}) {
        const Read whole = read_all(bytes, KeyReader::CAPACITY, mouse);
        require(read_all(bytes, piece, mouse) == whole);
        require(read_all(bytes, 1, mouse) == whole);
    }
    return 0;
}
