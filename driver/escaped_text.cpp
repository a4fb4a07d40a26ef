// Text from the map files made safe for a terminal.
#include "driver/escaped_text.h"

namespace vellori {

void write_escaped(std::FILE* out, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte == '\\' || byte == '"') {
            std::fputc('\\', out);
            std::fputc(byte, out);
        } else if (byte >= 0x20 && byte < 0x7F) {
            std::fputc(byte, out);
        } else {
            std::fprintf(out, "\\x%02X", byte);
        }
    }
}

}  // namespace vellori
