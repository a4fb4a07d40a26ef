// Fuzzes the reader of a level's text form: any bytes as the text of level 1.
//
// What it accepts must come back the same through writing and reading again.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "fuzz/mapset/fuzz_support.h"
#include "mapset/text/textform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellori;
    auto store = std::make_unique<LevelStore>();
    TextError error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!read_level_text(text, 0, *store, error)) {
        fuzz::require(error.line >= 1 && error.column >= 1 && !error.message.empty());
        return 0;
    }
    const std::string written = level_text(*store, 0);
    auto again = std::make_unique<LevelStore>();
    fuzz::require(read_level_text(written, 0, *again, error));
    fuzz::require(again->map_plane == store->map_plane && again->obj_plane == store->obj_plane);
    fuzz::require(again->level_headers[0].title == store->level_headers[0].title);
    fuzz::require(again->level_headers[0].magic_code == store->level_headers[0].magic_code);
    fuzz::require(level_text(*again, 0) == written);
    return 0;
}
