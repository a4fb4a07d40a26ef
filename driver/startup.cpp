// Start-up and loading, the level loop, and the shutdown with the exit screen and load errors.
#include "driver/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/exit_image.h"
#include "driver/recovery.h"
#include "mapset/format/headfile.h"
#include "mapset/save/commit.h"
#include "mapset/save/save.h"

namespace vellori {
namespace {

constexpr char kShadeBlock[] = "\xB1";
constexpr char kStartQuestion[] = "Press a key to edit, Esc to leave";

struct LoadErrorText {
    std::int16_t status;
    const char* message;
};

constexpr LoadErrorText kLoadErrors[] = {
    {1, "Error - Could not find MAPTEMP.WL1"},
    {2, "Error - Wind Forward error in MAPTEMP.WL1"},
    {kLoadHeadFailed, "Error - Could not read MAPHEAD.WL1"},
    {kLoadSaveUnfinished, "Error - An interrupted save of MAPTEMP.WL1 is unfinished"},
};
constexpr char kUnknownLoadError[] = "Unknown Error - !?!";

const char* load_error_message(std::int16_t load_status) {
    for (const auto& e : kLoadErrors) {
        if (e.status == load_status) return e.message;
    }
    return kUnknownLoadError;
}

void print_banner(Console& console) {
    print(console, kProgramTitle);
    print(console, "   ");
    print(console, kBannerCredit);
    print(console, "\n");
}

// A code file that is not a regular file was not read: say so, since its codes look wrong.
void report_refused_code_file(Program& program, Console& console, const CodeFileReport& report, const char* name) {
    if (!report.not_regular) return;
    print(console, name);
    print(console, " is not a regular file - not read\n");
    program.start_notes = true;
}

void print_damage(Program& program, Console& console) {
    for (int level = 0; level < kLevels; ++level) {
        const LevelDamage& damage = program.store.damage.levels[level];
        if (damage.kinds == 0) continue;
        char line[160];
        describe_damage(damage, level, line, sizeof line);
        print(console, line);
        print(console, "\n");
        program.start_notes = true;
    }
}

}  // namespace

std::int16_t load_map_set(Program& program, Console& console, bool show_progress) {
    print_banner(console);
    // A save cut off by a crash is finished or undone before anything is read.
    bool pair_whole = true;
    if (const char* recovered = recover_save(pair_whole, program.sweeps_leftovers)) {
        print(console, recovered);
        program.start_notes = true;
    }
    if (!pair_whole) return kLoadSaveUnfinished;
    if (read_head(program.store, console, kHeadPath) != 0) return kLoadHeadFailed;
    program.codes_report = load_codes(program.codes);
    report_refused_code_file(program, console, program.codes_report.map_file, "MAPCODE.cdt");
    report_refused_code_file(program, console, program.codes_report.obj_file, "OBJCODE.cdt");

    if (show_progress) {
        print(console, "Reading Maps ..........\r");
        print(console, "Reading Maps ");
    }
    for (std::int16_t level = 0; level < kLevels; ++level) {
        const std::int16_t status = load_level(program.store, program.loader, console, kMapPath, level);
        if (status != 0) return status;
        if (show_progress) print(console, kShadeBlock);
    }
    print(console, show_progress ? "\nDone.\n" : "Done.\n");
    print_damage(program, console);
    return 0;
}

bool confirm_start(Program& program, Screen& screen) {
    if (!program.start_notes) return true;
    print(screen, kStartQuestion);
    const Key key = read_key(screen);
    return !key.is_end() && !key.is(kEsc);
}

void run_level_loop(Program& program, Screen& screen) {
    if (!confirm_start(program, screen)) return;
    draw_screen(screen);
    // The history records from here: loading is not editing. Changes already made (recovered
    // ones) are not in the files, so undoing to the start must not call the set saved.
    program.history.attach(program.store);
    if (program.editor.map_altered) program.history.mark_unsaved();
    Editor editor{program.store,    program.codes,      screen,
                  program.editor,   program.view,       &save_maps,
                  &program.history, &program.clipboard, &program.fill_stack};
    DiskWatch watch(program);
    editor.watch = &watch;
    if (screen.keys != nullptr) screen.keys->watch_idle(&watch);
    for (std::int16_t level = 0; level >= 0;) level = edit_level(editor, level);
    if (screen.keys != nullptr) screen.keys->watch_idle(nullptr);
}

void show_exit_screen(Screen& screen) {
    write_page_cells(screen, kExitImage.data(), static_cast<int>(kExitImage.size()));
    set_cursor(screen, 0, 12);
}

int report_load_error(Console& console, std::int16_t load_status) {
    const char* message = load_error_message(load_status);
    print(console, message);
    print(console, "\n");
    return static_cast<int>(std::strlen(message)) + 1;
}

void describe_load_failure(std::int16_t load_status, char* text, std::size_t size) {
    if (load_status == kLoadSaveUnfinished) {
        std::snprintf(text, size, "%s: an interrupted save could be neither finished nor undone", kCommitRecord);
        return;
    }
    const char* file = load_status == kLoadHeadFailed ? kHeadPath : kMapPath;
    const int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(text, size, "%s: %s", file, std::strerror(errno));
        return;
    }
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular) {
        std::snprintf(text, size, "%s: not a regular file", file);
        return;
    }
    const char* what = load_status == kLoadHeadFailed ? "not a map head file"
                       : load_status == 2             ? "a level is not where the head file says"
                                                      : "cannot be read";
    std::snprintf(text, size, "%s: %s", file, what);
}

int shut_down_screen(Screen& screen, std::int16_t load_status) {
    set_blink(screen, 1);
    scroll_up(screen, 0, 0, 79, 24, 0, 0x07);
    show_exit_screen(screen);
    if (load_status == 0) return 0;
    return report_load_error(screen, load_status);
}

}  // namespace vellori
