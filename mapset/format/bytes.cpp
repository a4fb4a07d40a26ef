// The level header laid out field by field, so the record never depends on the compiler's padding.
#include "mapset/format/bytes.h"

#include <algorithm>

namespace vellori {

namespace {
// The title follows three 4-byte offsets, two 2-byte lengths and three 2-byte magic words: 12 + 4
// + 6 = 22.
constexpr int kTitleAt = 22;
}

// Each put returns the position after what it wrote, so the order of these calls is the layout of
// the record.
HeaderBytes header_to_bytes(const LevelHeader& header) {
    HeaderBytes bytes{};
    std::uint8_t* p = bytes.data();
    p = put32(p, header.map_start);
    p = put32(p, header.obj_start);
    p = put32(p, header.obj_end);
    p = put16(p, header.map_len);
    p = put16(p, header.obj_len);
    for (std::uint16_t word : header.magic_code) p = put16(p, word);
    std::copy(header.title.begin(), header.title.end(), p);
    return bytes;
}

// Reads at fixed offsets, which must change together with the order of writes in header_to_bytes.
LevelHeader header_from_bytes(const HeaderBytes& bytes) {
    const std::uint8_t* p = bytes.data();
    LevelHeader header;
    header.map_start = get32(p);
    header.obj_start = get32(p + 4);
    header.obj_end = get32(p + 8);
    header.map_len = get16(p + 12);
    header.obj_len = get16(p + 14);
    for (int i = 0; i < 3; ++i) header.magic_code[i] = get16(p + 16 + 2 * i);
    std::copy(p + kTitleAt, p + kHeaderBytes, header.title.begin());
    return header;
}

}  // namespace vellori
