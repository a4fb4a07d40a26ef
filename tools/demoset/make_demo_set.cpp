// Makes the demo map set: ten levels of rooms, halls and a courtyard, saved as the editor saves.
//
// Usage: make_demo_set DIR. DIR is created if need be; maphead.wl1 and maptemp.wl1 are written
// there by save_maps itself, so the files are exactly what the system produces.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "mapset/levelstore.h"
#include "mapset/save/save.h"
#include "tools/demoset/demo_levels.h"

namespace {

vellori::LevelStore demo_store;  // static, as the editor's own store

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_set DIR\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    if (error || ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "make_demo_set: cannot enter %s\n", argv[1]);
        return 1;
    }
    for (int level = 0; level < vellori::kLevels; ++level) vellori::make_demo_level(demo_store, level);
    if (vellori::save_maps(demo_store) != vellori::SaveStatus::Saved) {
        std::fprintf(stderr, "make_demo_set: could not write the map set in %s\n", argv[1]);
        return 1;
    }
    std::printf("Wrote maphead.wl1 and maptemp.wl1 in %s\n", argv[1]);
    return 0;
}
