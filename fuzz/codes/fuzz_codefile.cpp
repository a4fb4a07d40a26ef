// Feeds arbitrary bytes to the code file reader and checks the table keeps its shape.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "codes/codes.h"

namespace {

using vellori::CodeEntry;
using vellori::CodeTable;

void require(bool holds) {
    if (!holds) std::abort();
}

CodeTable defaults() {
    CodeTable table;
    vellori::set_default_codes(table, vellori::kObjDefaultGlyph, vellori::kObjDefaultAttr);
    return table;
}

// A set entry holds a word of non-blanks, then blanks up to 16 characters, then the zero byte;
// any other entry is still its default.
void check_entry(const CodeEntry& entry, const CodeEntry& fallback) {
    require(entry.name[vellori::kNameChars] == '\0');
    if (!entry.defined) {
        require(entry == fallback);
        return;
    }
    const std::string_view name(entry.name.data(), vellori::kNameChars);
    const std::size_t word_end = std::min(name.find(' '), name.size());
    require(word_end > 0);
    require(name.find('\0') == std::string_view::npos);
    require(name.find_first_not_of(' ', word_end) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stored(data, size);
    const CodeTable fallback = defaults();

    CodeTable whole = fallback;
    const vellori::CodeFileReport report = vellori::read_code_bytes(stored, whole);
    require(report.opened && report.definitions >= 0 && report.skipped_codes >= 0);
    for (const CodeEntry& entry : whole) check_entry(entry, fallback.front());

    // Read in two pieces, the file must give the same table.
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    CodeTable pieces = fallback;
    vellori::CodeFileReader reader(pieces);
    reader.feed(stored.first(split));
    reader.feed(stored.subspan(split));
    require(reader.finish().definitions == report.definitions);
    require(pieces == whole);
    return 0;
}
