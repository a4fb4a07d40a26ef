// The command line's checking and resaving modes: the start-up without the editor screen.
#include "driver/commands/check.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "driver/commands/findings.h"
#include "driver/escaped_text.h"
#include "driver/recovery.h"
#include "driver/startup.h"
#include "files/set_names.h"
#include "mapset/format/wordcode.h"
#include "mapset/save/save.h"
#include "screen/presenter/presenter.h"

namespace vellori {
namespace {

constexpr int kOutputFailed = 1;

// Console output for a pipe or a script: code page 437 text as UTF-8, newlines as they are.
class StdoutConsole final : public Console {
public:
    void write(const char* bytes, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) put(static_cast<std::uint8_t>(bytes[i]));
        std::fflush(stdout);
    }

private:
    static void put(std::uint8_t byte) {
        if (byte < 0x80) {
            std::fputc(byte, stdout);
            return;
        }
        const std::string_view glyph = cp437_utf8(byte);
        std::fwrite(glyph.data(), 1, glyph.size(), stdout);
    }
};

void report_code_file(const char* name, const char* plane, const CodeFileReport& report) {
    if (report.not_regular) {
        std::printf("%s: not a regular file, not read; every %s code keeps its default\n", name, plane);
        return;
    }
    if (!report.opened) {
        std::printf("%s: not found; every %s code keeps its default\n", name, plane);
        return;
    }
    std::printf("%s: %d definitions", name, report.definitions);
    if (report.skipped_codes > 0) std::printf(", %d skipped (code outside 0..255)", report.skipped_codes);
    std::printf("\n");
}

// Prints the line of each level: where it starts, the bytes of its planes in the code, its title.
class LevelLines {
public:
    void print(const LevelStore& store, int level);

private:
    // One plane in the code, only to count its words: room for the worst case, which the code bounds.
    std::array<std::uint16_t, kMaxPlaneWords + 3> words_;
};

void LevelLines::print(const LevelStore& store, int level) {
    const int map_words = encode_plane(words_.data(), store, level, Plane::Map);
    const int obj_words = encode_plane(words_.data(), store, level, Plane::Obj);

    const auto& title = store.level_headers[level].title;
    std::size_t title_len = 0;
    while (title_len < title.size() && title[title_len] != 0) ++title_len;

    std::printf("level %2d  start %2d,%2d  map %5d bytes  obj %5d bytes  title \"", level + 1, store.start_x[level],
                store.start_y[level], 2 * map_words, 2 * obj_words);
    write_escaped(stdout, title.data(), title_len);
    std::printf("\"%s\n", store.damage.levels[level].kinds != DamageKind::None ? "  damaged" : "");
}

// The progress line redraws itself with a carriage return: in a file or a pipe it is noise.
bool progress_shown() { return ::isatty(STDOUT_FILENO) != 0; }

// The report went to stdout: a full disk or a closed stdout makes the run a failure.
int finish_output(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    std::fprintf(stderr, "vellori: the report could not be written: %s\n", std::strerror(errno));
    return kOutputFailed;
}

}  // namespace

bool report_save(const SaveReport& report, bool saved) {
    const char* said = report.message.data();
    if (!saved) {
        std::printf("%s\n", said[0] != '\0' ? said : "Save failed: the map set was not saved");
        return false;
    }
    if (said[0] != '\0') std::printf("%s\n", said);
    return true;
}

int run_check(Program& program) {
    StdoutConsole console;
    const LoadStatus load_status = load_map_set(program, console, progress_shown());
    if (load_status != LoadStatus::Loaded) return finish_output(report_load_error(console, load_status));

    report_code_file(kMapCodePath, "map", program.codes_report.map_file);
    report_code_file(kObjCodePath, "object", program.codes_report.obj_file);
    LevelLines lines;
    for (int level = 0; level < kLevels; ++level) lines.print(program.store, level);
    report_findings(program);
    report_journal(program);
    return finish_output(program.store.damage.any() ? kSetDamaged : 0);
}

int run_resave(Program& program, bool force) {
    StdoutConsole console;
    const LoadStatus load_status = load_map_set(program, console, progress_shown());
    if (load_status != LoadStatus::Loaded) return finish_output(report_load_error(console, load_status));
    if (program.store.damage.any() && !force) {
        std::printf("The map set loaded damaged: not saved (--force saves it as loaded)\n");
        return finish_output(kSetDamaged);
    }
    if (journal_stops_save(program, force)) return finish_output(kJournalPending);

    // The save's own words say what was not saved and why.
    if (!report_save(program.set.last_save(), program.set.save_set() == SaveStatus::Saved)) return finish_output(1);
    std::printf("Saved maptemp.wl1 and maphead.wl1\n");
    return finish_output(0);
}

int run_recover(Program& program) {
    StdoutConsole console;
    const LoadStatus load_status = load_map_set(program, console, progress_shown());
    if (load_status != LoadStatus::Loaded) return finish_output(report_load_error(console, load_status));
    if (program.store.damage.any()) {
        std::printf("The map set loaded damaged: not recovered; the unsaved changes stay in .vellori.journal\n");
        return finish_output(kSetDamaged);
    }

    bool incomplete = false;
    const std::optional<int> replayed = replay_journal(program, console, incomplete);
    if (!replayed) return finish_output(1);
    const int steps = *replayed;
    const bool saved = program.set.save_set() == SaveStatus::Saved;
    if (!report_save(program.set.last_save(), saved)) {
        // The save's own words said what was not saved and why; the journal is what is left.
        std::printf("The unsaved changes stay in .vellori.journal\n");
        program.set.journal.keep();
        return finish_output(1);
    }
    std::printf("Restored %d step%s of unsaved changes and saved maptemp.wl1 and maphead.wl1\n", steps,
                steps == 1 ? "" : "s");
    if (incomplete) {
        std::printf(
            "The journal was incomplete: a write to it failed, and the changes made after that were not "
            "recorded and are not in the set\n");
    }
    return finish_output(0);
}

}  // namespace vellori
