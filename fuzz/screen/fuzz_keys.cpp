// Feeds arbitrary terminal input to the key reader, whole, in pieces and with pauses, and checks the keys.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "screen/terminal/keys.h"

namespace {

using vellori::KeyReader;
using vellori::kKeyMouse;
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

struct Options {
    bool mouse = false;
    bool pastes = false;
    // Each piece is led by a control byte instead: its length (low 6 bits), a pause after it
    // (bit 6), and the end of the wait for a timed-out sequence's rest before it (bit 7).
    bool paused_pieces = false;
};

// Feeds the bytes in pieces of at most `piece` bytes, as reads would bring them, taking every
// whole key after each; then the input pauses and the rest is resolved.
Read read_all(std::span<const std::uint8_t> bytes, std::size_t piece, Options options) {
    KeyReader reader;
    reader.report_mouse(options.mouse);
    reader.take_pastes(options.pastes);
    Read read;
    const auto take = [&](bool paused) {
        while (const auto value = reader.next(paused)) {
            require((*value >= 0 && *value <= 0xFF) || (options.mouse && *value == kKeyMouse));
            read.keys.push_back(*value);
            if (*value == kKeyMouse) {
                const MouseEvent& e = reader.last_mouse();
                require(e.action != MouseAction::None);
                read.events.push_back(e);
            }
            // A 0 always has its scan code right behind it.
            if (*value == 0) require(reader.has_queued_value());
        }
    };
    while (!bytes.empty()) {
        std::uint8_t control = 0;
        if (options.paused_pieces) {
            control = bytes[0];
            bytes = bytes.subspan(1);
            piece = control & 0x3F;
            if ((control & 0x80) != 0) reader.forget_timed_out();
        }
        for (auto rest = bytes.first(std::min(piece, bytes.size())); !rest.empty();) {
            const std::size_t taken = reader.feed(rest);
            require(taken > 0);  // the reader always makes room by taking keys
            rest = rest.subspan(taken);
            bytes = bytes.subspan(taken);
            take(false);
        }
        if ((control & 0x40) != 0) take(true);
    }
    take(true);
    // Once the input has paused, nothing is held back.
    require(!reader.waiting_for_more() && reader.free_count() == KeyReader::kCapacity);
    return read;
}

std::vector<int> keys_of(const std::string& text, Options options) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return read_all(bytes, KeyReader::kCapacity, options).keys;
}

std::string without(std::string text, const std::string& part) {
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
    return text;
}

// Whatever a marked paste or a terminal string holds, it gives no keys, and the key after it is
// itself.
void check_enclosed(std::span<const std::uint8_t> bytes) {
    const std::string inside(bytes.begin(), bytes.end());
    const std::string paste = "\x1b[200~" + without(inside, "\x1b[201~") + "\x1b[201~z";
    require(keys_of(paste, {.mouse = true, .pastes = true}) == std::vector<int>{'z'});
    std::string text;
    for (char c : inside) {
        if (c != '\x07' && c != '\x1b' && c != '\x18' && c != '\x1a') text += c;
    }
    require(keys_of("\x1b]4;" + text + "\x07z", {}) == std::vector<int>{'z'});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 8 + 1;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    for (bool mouse : {false, true}) {
        for (bool pastes : {false, true}) {
            const Options options{.mouse = mouse, .pastes = pastes};
            const Read whole = read_all(bytes, KeyReader::kCapacity, options);
            require(read_all(bytes, piece, options) == whole);
            require(read_all(bytes, 1, options) == whole);
        }
    }
    read_all(bytes, 0, {.mouse = true, .pastes = (data[0] & 1) != 0, .paused_pieces = true});
    if (size < 512) check_enclosed(bytes);
    return 0;
}
