// Text from the map files and the command line made safe for a terminal.
#include "driver/escaped_text.h"

namespace vellori {

namespace {

template <class Put>
void escape(const std::uint8_t* bytes, std::size_t count, Put put) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte == '\\' || byte == '"') {
            const char pair[] = {'\\', static_cast<char>(byte)};
            put(pair, 2);
        } else if (byte >= 0x20 && byte < 0x7F) {
            const char one = static_cast<char>(byte);
            put(&one, 1);
        } else {
            const char code[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
            put(code, 4);
        }
    }
}

}  // namespace

void write_escaped(std::FILE* out, const std::uint8_t* bytes, std::size_t count) {
    escape(bytes, count, [out](const char* piece, std::size_t length) { std::fwrite(piece, 1, length, out); });
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escape(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
           [&out](const char* piece, std::size_t length) { out.append(piece, length); });
    return out;
}

// Appended piece by piece: GCC 12 at -O3 takes "'" + std::string for an overlapping copy and
// fails the build with a false -Werror=restrict.
std::string quoted(std::string_view name) {
    std::string out = "'";
    out += escaped(name);
    out += '\'';
    return out;
}

}  // namespace vellori
