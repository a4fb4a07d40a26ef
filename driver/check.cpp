// The command line's checking and resaving modes: the start-up without the editor screen.
#include "driver/check.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "driver/findings.h"
#include "driver/recovery.h"
#include "driver/startup.h"
#include "mapset/save.h"
#include "mapset/wordcode.h"
#include "screen/presenter/presenter.h"

namespace vellori {
namespace {

// Console output for a pipe or a script: code page 437 text as UTF-8, newlines as they are.
class StdoutConsole final : public Console {
public:
    // Every call ends with a flush, so text reaches a pipe at once instead of waiting in the stdio
    // buffer.
    void write(const char* bytes, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) put(static_cast<std::uint8_t>(bytes[i]));
        std::fflush(stdout);
    }

private:
    static void put(std::uint8_t byte) {
        // Bytes below 0x80 are the same in UTF-8, so line feeds and carriage returns pass through
        // untouched. A higher byte grows: 0x82, an e with an acute accent, goes out as the two
        // bytes C3 A9.
        if (byte < 0x80) {
            std::fputc(byte, stdout);
            return;
        }
        const std::string_view glyph = cp437_utf8(byte);
        std::fwrite(glyph.data(), 1, glyph.size(), stdout);
    }
};

void report_code_file(const char* name, const char* plane, const CodeFileReport& report) {
    // load_codes fills both tables with defaults before it reads either file, so a file that did
    // not open leaves those defaults standing.
    if (!report.opened) {
        std::printf("%s: not found; every %s code keeps its default\n", name, plane);
        return;
    }
    std::printf("%s: %d definitions", name, report.definitions);
    if (report.skipped_codes > 0) std::printf(", %d skipped (code outside 0..255)", report.skipped_codes);
    std::printf("\n");
}

// Encodes both planes only to learn their length. The second call overwrites the first one's
// words, which is harmless because just the counts are kept. A word is two bytes, so a plane of
// 4097 words prints as 8194 bytes.
void report_level(const LevelStore& store, int level) {
    static std::array<std::uint16_t, MAX_PLANE_WORDS + 3> words;
    const int map_words = ENCODE_PLANE(words.data(), store, level, 0);
    const int obj_words = ENCODE_PLANE(words.data(), store, level, 1);

    StdoutConsole console;
    const auto& title = store.level_headers[level].title;
    // A title that fills its array has no zero byte, so the size is tested before the character is
    // read.
    std::size_t title_len = 0;
    while (title_len < title.size() && title[title_len] != 0) ++title_len;

    std::printf("level %2d  start %2d,%2d  map %5d bytes  obj %5d bytes  title \"", level + 1,
                store.start_x[level], store.start_y[level], 2 * map_words, 2 * obj_words);
    // The title goes through the console for its code page conversion; console and printf share
    // stdout, so the pieces of the line stay in order.
    console.write(reinterpret_cast<const char*>(title.data()), title_len);
    std::printf("\"\n");
}

}  // namespace

int RUN_CHECK(Program& program) {
    StdoutConsole console;
    NOTE_FILES(program);
    // The progress line redraws itself with a carriage return: in a file or a pipe it is noise.
    const std::int16_t load_status = LOAD_MAP_SET(program, console, ::isatty(STDOUT_FILENO) != 0);
    // A failed load ends the run here, before anything reads the store or the code reports.
    if (load_status != 0) return REPORT_LOAD_ERROR(console, load_status);

    report_code_file("MAPCODE.cdt", "map", program.codes_report.map_file);
    report_code_file("OBJCODE.cdt", "object", program.codes_report.obj_file);
    for (int level = 0; level < LEVELS; ++level) report_level(program.store, level);
    REPORT_FINDINGS(program);
    REPORT_JOURNAL(program);
    return 0;
}

int RUN_RESAVE(Program& program) {
    StdoutConsole console;
    const std::int16_t load_status = LOAD_MAP_SET(program, console);
    if (load_status != 0) return REPORT_LOAD_ERROR(console, load_status);

    if (SAVE_MAPS(program.store) != 0) {
        std::printf("Save failed: the map set was not saved\n");
        return 1;
    }
    std::printf("Saved maptemp.wl1 and maphead.wl1\n");
    return 0;
}

// The journal is replayed onto the freshly loaded set before the save. A negative step count stops
// the run with nothing saved, while zero steps still goes on to save.
int RUN_RECOVER(Program& program) {
    StdoutConsole console;
    NOTE_FILES(program);
    const std::int16_t load_status = LOAD_MAP_SET(program, console, ::isatty(STDOUT_FILENO) != 0);
    if (load_status != 0) return REPORT_LOAD_ERROR(console, load_status);

    const int steps = REPLAY_JOURNAL(program, console);
    if (steps < 0) return 1;
    const bool saved = SAVE_MAPS(program.store) == 0;
    // Told of the outcome either way, so this must come before the failure branch returns.
    DiskWatch(program).after_save(saved);
    if (!saved) {
        std::printf("Save failed: the map set was not saved; the unsaved changes stay in .vellori.journal\n");
        program.journal.keep();
        return 1;
    }
    std::printf("Restored %d step%s of unsaved changes and saved maptemp.wl1 and maphead.wl1\n", steps,
                steps == 1 ? "" : "s");
    return 0;
}

}  // namespace vellori
