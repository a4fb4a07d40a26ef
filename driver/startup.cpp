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
#include "mapset/commit.h"
#include "mapset/headfile.h"
#include "mapset/save.h"

namespace vellori {
namespace {

constexpr char SHADE_BLOCK[] = "\xB1";
constexpr char START_QUESTION[] = "Press a key to edit, Esc to leave";
constexpr int ESCAPE_KEY = 0x1B;

struct LoadErrorText {
    std::int16_t status;
    const char* message;
};

constexpr LoadErrorText LOAD_ERRORS[] = {
    {1, "Error - Could not find MAPTEMP.WL1"},
    {2, "Error - Wind Forward error in MAPTEMP.WL1"},
    {LOAD_HEAD_FAILED, "Error - Could not read MAPHEAD.WL1"},
    {LOAD_SAVE_UNFINISHED, "Error - An interrupted save of MAPTEMP.WL1 is unfinished"},
};
constexpr char UNKNOWN_LOAD_ERROR[] = "Unknown Error - !?!";

const char* load_error_message(std::int16_t load_status) {
    for (const auto& e : LOAD_ERRORS) {
        if (e.status == load_status) return e.message;
    }
    return UNKNOWN_LOAD_ERROR;
}

void print_banner(Console& console) {
    print(console, program_title);
    print(console, "   ");
    print(console, banner_credit);
    print(console, "\n");
}

// A code file that is not a regular file was not read: say so, since its codes look wrong.
void report_refused_code_file(Program& program, Console& console, const CodeFileReport& report,
                              const char* name) {
    if (!report.not_regular) return;
    print(console, name);
    print(console, " is not a regular file - not read\n");
    program.start_notes = true;
}

void print_damage(Program& program, Console& console) {
    for (int level = 0; level < LEVELS; ++level) {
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

std::int16_t LOAD_MAP_SET(Program& program, Console& console, bool show_progress) {
    print_banner(console);
    // A save cut off by a crash is finished or undone before anything is read.
    bool pair_whole = true;
    if (const char* recovered = RECOVER_SAVE(pair_whole, program.sweeps_leftovers)) {
        print(console, recovered);
        program.start_notes = true;
    }
    if (!pair_whole) return LOAD_SAVE_UNFINISHED;
    if (READ_HEAD(program.store, console, HEAD_PATH) != 0) return LOAD_HEAD_FAILED;
    program.codes_report = LOAD_CODES(program.codes);
    report_refused_code_file(program, console, program.codes_report.map_file, "MAPCODE.cdt");
    report_refused_code_file(program, console, program.codes_report.obj_file, "OBJCODE.cdt");

    if (show_progress) {
        print(console, "Reading Maps ..........\r");
        print(console, "Reading Maps ");
    }
    for (std::int16_t level = 0; level < LEVELS; ++level) {
        const std::int16_t status = LOAD_LEVEL(program.store, program.loader, console, MAP_PATH, level);
        if (status != 0) return status;
        if (show_progress) print(console, SHADE_BLOCK);
    }
    print(console, show_progress ? "\nDone.\n" : "Done.\n");
    print_damage(program, console);
    return 0;
}

bool CONFIRM_START(Program& program, Screen& screen) {
    if (!program.start_notes) return true;
    print(screen, START_QUESTION);
    const int key = KEY_READ(screen);
    // A key without a character comes as 0 and its scan code; both belong to this answer.
    if (key == 0) KEY_READ(screen);
    return key != KEY_END && key != ESCAPE_KEY;
}

void RUN_LEVEL_LOOP(Program& program, Screen& screen) {
    if (!CONFIRM_START(program, screen)) return;
    DRAW_SCREEN(screen);
    // The history records from here: loading is not editing. Changes already made (recovered
    // ones) are not in the files, so undoing to the start must not call the set saved.
    program.history.attach(program.store);
    if (program.editor.map_altered != 0) program.history.mark_unsaved();
    Editor editor{program.store, program.codes, screen,           program.editor,        program.view,
                  &SAVE_MAPS,    &program.history, &program.clipboard, &program.fill_stack};
    DiskWatch watch(program);
    editor.watch = &watch;
    if (screen.keys != nullptr) screen.keys->watch_idle(&watch);
    for (std::int16_t level = 0; level >= 0;) level = EDIT_LEVEL(editor, level);
    if (screen.keys != nullptr) screen.keys->watch_idle(nullptr);
}

void SHOW_EXIT_SCREEN(Screen& screen) {
    VIDEO_BLOCK_WRITE(screen, exit_image.data(), static_cast<int>(exit_image.size()));
    BIOS_GOTOXY(screen, 0, 12);
}

int REPORT_LOAD_ERROR(Console& console, std::int16_t load_status) {
    const char* message = load_error_message(load_status);
    print(console, message);
    print(console, "\n");
    return static_cast<int>(std::strlen(message)) + 1;
}

void describe_load_failure(std::int16_t load_status, char* text, std::size_t size) {
    if (load_status == LOAD_SAVE_UNFINISHED) {
        std::snprintf(text, size, "%s: an interrupted save could be neither finished nor undone", COMMIT_RECORD);
        return;
    }
    const char* file = load_status == LOAD_HEAD_FAILED ? HEAD_PATH : MAP_PATH;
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
    const char* what = load_status == LOAD_HEAD_FAILED ? "not a map head file"
                       : load_status == 2 ? "a level is not where the head file says"
                                          : "cannot be read";
    std::snprintf(text, size, "%s: %s", file, what);
}

int SHUTDOWN(Screen& screen, std::int16_t load_status) {
    BIOS_SET_BLINK(screen, 1);
    BIOS_SCROLL_UP(screen, 0, 0, 79, 24, 0, 0x07);
    SHOW_EXIT_SCREEN(screen);
    if (load_status == 0) return 0;
    return REPORT_LOAD_ERROR(screen, load_status);
}

}  // namespace vellori
