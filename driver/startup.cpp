// Start-up and loading, the level loop, and the shutdown with the exit screen and load errors.
#include "driver/startup.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/exit_image.h"
#include "driver/recovery.h"
#include "files/regular_file.h"
#include "files/set_names.h"
#include "mapset/format/load_messages.h"
#include "mapset/save/commit.h"
#include "version.h"

namespace vellori {
namespace {

constexpr char kShadeBlock[] = "\xB1";
constexpr char kStartQuestion[] = "Press a key to edit, Esc to leave";
// How long the start waits for another program's save to end.
constexpr int kSaveWaitMs = 5000;

struct LoadErrorText {
    LoadStatus status;
    const char* message;
};

constexpr LoadErrorText kLoadErrors[] = {
    {LoadStatus::MapNotOpened, "Error - Could not find MAPTEMP.WL1"},
    {LoadStatus::NoPlaneMark, "Error - Wind Forward error in MAPTEMP.WL1"},
    {LoadStatus::HeadNotRead, "Error - Could not read MAPHEAD.WL1"},
    {LoadStatus::SaveUnfinished, "Error - An interrupted save of MAPTEMP.WL1 is unfinished"},
};
// For a status no row names (a value that should never be).
constexpr char kUnknownLoadError[] = "Unknown Error - !?!";

const char* load_error_message(LoadStatus load_status) {
    for (const auto& e : kLoadErrors) {
        if (e.status == load_status) return e.message;
    }
    return kUnknownLoadError;
}

// While the editor waits for a key, the journal catches up with the step open and is flushed to
// disk, by its flushing thread for as long as the editing lasts: no frame waits for the disk.
class JournalIdle final : public IdleWatcher {
public:
    explicit JournalIdle(Journal& journal) : journal_(journal) { journal_.start_flushing(); }
    ~JournalIdle() override { journal_.stop_flushing(); }
    JournalIdle(const JournalIdle&) = delete;
    JournalIdle& operator=(const JournalIdle&) = delete;
    void idle() override { journal_.idle(); }

private:
    Journal& journal_;
};

// Prints what the loader said so far, each piece of text as the loader gave it, and forgets it.
void print_said(Console& console, LoadMessages& said) {
    for (const LoadMessage& message : said) {
        for (std::string_view piece : message_pieces(message)) {
            if (!piece.empty()) print(console, piece);
        }
    }
    said.clear();
}

void print_banner(Console& console) {
    print(console, kVersionLine);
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
        if (damage.kinds == DamageKind::None) continue;
        char line[160];
        describe_damage(damage, level, line, sizeof line);
        print(console, line);
        print(console, "\n");
        program.start_notes = true;
    }
}

// The directory the set is in (the current one) as the window's title names it: its path, with
// the home directory as "~". Empty when it cannot be told.
void name_the_set(std::array<char, 4096>& name) {
    if (getcwd(name.data(), name.size()) == nullptr) {
        name[0] = '\0';
        return;
    }
    const char* home = std::getenv("HOME");
    const std::string_view path = name.data();
    const std::string_view home_dir = home != nullptr ? home : "";
    if (home_dir.size() < 2 || !path.starts_with(home_dir)) return;
    const std::string_view rest = path.substr(home_dir.size());
    if (!rest.empty() && rest[0] != '/') return;
    name[0] = '~';
    std::memmove(name.data() + 1, rest.data(), rest.size() + 1);
}

// Another program is saving the set: its save takes a moment, so the start waits for it to end
// rather than read the files while they are being replaced.
SaveRecovery wait_for_save(Program& program, Console& console) {
    print(console, "Waiting for that save to end ...\n");
    const SaveRecovery recovered = program.set.wait_for_save(program.may_save, kSaveWaitMs);
    if (recovered.found != Commit::Found::Busy) {
        print(console, "Its save has ended\n");
        if (recovered.message != nullptr) print(console, recovered.message);
        return recovered;
    }
    char line[160];
    std::snprintf(line, sizeof line, "It is still saving after %d seconds%s\n", kSaveWaitMs / 1000,
                  program.may_save ? "" : ": shown here as that save will leave the map set");
    print(console, line);
    return recovered;
}

}  // namespace

int load_exit_status(LoadStatus status) {
    if (status == LoadStatus::Loaded) return 0;
    return static_cast<int>(std::strlen(load_error_message(status))) + 1;
}

LoadStatus load_map_set(Program& program, Console& console, bool show_progress) {
    print_banner(console);
    // A save cut off by a crash is finished or undone before anything is read.
    SaveRecovery recovered = program.set.recover_save(program.may_save);
    if (recovered.message != nullptr) {
        print(console, recovered.message);
        program.start_notes = true;
    }
    if (recovered.found == Commit::Found::Busy) recovered = wait_for_save(program, console);
    // A save at work that a run which only reads has waited for long enough: the set is read as
    // that save will leave it.
    const bool shown_as_saved = recovered.found == Commit::Found::Busy && !program.may_save;
    if (!recovered.pair_whole && !shown_as_saved) return LoadStatus::SaveUnfinished;
    LoadMessages said;
    const bool head_read = program.set.read_head(said);
    print_said(console, said);
    if (!head_read) return LoadStatus::HeadNotRead;
    program.codes_report = load_codes(program.codes);
    report_refused_code_file(program, console, program.codes_report.map_file, kMapCodePath);
    report_refused_code_file(program, console, program.codes_report.obj_file, kObjCodePath);

    if (show_progress) {
        print(console, "Reading Maps ..........\r");
        print(console, "Reading Maps ");
    }
    for (std::int16_t level = 0; level < kLevels; ++level) {
        const LevelLoad loaded = program.set.load_level(level, said);
        print_said(console, said);
        if (loaded == LevelLoad::MapNotOpened) return LoadStatus::MapNotOpened;
        if (loaded == LevelLoad::NoPlaneMark) return LoadStatus::NoPlaneMark;
        if (show_progress) print(console, kShadeBlock);
    }
    print(console, show_progress ? "\nDone.\n" : "Done.\n");
    print_damage(program, console);
    return LoadStatus::Loaded;
}

bool confirm_unlocked(Screen& screen, const char* reason) {
    constexpr std::string_view kStart = "Cannot lock the map set (";
    constexpr std::string_view kQuestion = "another editor may open it too - go on (Y/N)";
    print(screen, kStart);
    print(screen, reason);
    // On one line when it fits the page, else the question on a line of its own.
    const bool fits = kStart.size() + std::strlen(reason) + 3 + kQuestion.size() <= std::size_t{kScreenCols};
    print(screen, fits ? "): " : "):\n");
    print(screen, kQuestion);
    for (;;) {
        const Key key = read_key(screen);
        const bool leave = key.is_end() || key.is(kEsc);
        const int answer = key.is_character() ? std::toupper(static_cast<int>(key.code())) : 0;
        if (leave || answer == 'Y' || answer == 'N') {
            print(screen, "\n");
            return answer == 'Y';
        }
    }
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
    std::array<char, 4096> set_name{};
    name_the_set(set_name);
    Editor editor{program.store,    program.codes,      screen,
                  program.editor,   program.view,       &program.set,
                  &program.history, &program.clipboard, &program.fill_stack};
    if (set_name[0] != '\0') editor.set_name = set_name.data();
    JournalIdle idle(program.set.journal);
    if (screen.keys != nullptr) screen.keys->watch_idle(&idle);
    for (std::int16_t level = 0; level >= 0;) level = edit_level(editor, level);
    if (screen.keys != nullptr) screen.keys->watch_idle(nullptr);
}

void show_exit_screen(Screen& screen) {
    write_page_cells(screen, kExitImage.data(), static_cast<int>(kExitImage.size()));
    set_cursor(screen, 0, 12);
}

int report_load_error(Console& console, LoadStatus load_status) {
    print(console, load_error_message(load_status));
    print(console, "\n");
    return load_exit_status(load_status);
}

void describe_load_failure(LoadStatus load_status, char* text, std::size_t size) {
    if (load_status == LoadStatus::SaveUnfinished) {
        std::snprintf(text, size, "%s: an interrupted save could be neither finished nor undone", kCommitRecord);
        return;
    }
    const char* file = load_status == LoadStatus::HeadNotRead ? kSetHeadPath : kSetMapPath;
    bool not_regular = false;
    const int fd = open_regular_fd(file, not_regular);
    if (not_regular) {
        std::snprintf(text, size, "%s: not a regular file", file);
        return;
    }
    if (fd < 0) {
        std::snprintf(text, size, "%s: %s", file, std::strerror(errno));
        return;
    }
    ::close(fd);
    const char* what = load_status == LoadStatus::HeadNotRead   ? "not a map head file"
                       : load_status == LoadStatus::NoPlaneMark ? "a level is not where the head file says"
                                                                : "cannot be read";
    std::snprintf(text, size, "%s: %s", file, what);
}

int shut_down_screen(Screen& screen, LoadStatus load_status) {
    set_blink(screen, true);
    scroll_up(screen, 0, 0, 79, 24, 0, 0x07);
    show_exit_screen(screen);
    if (load_status == LoadStatus::Loaded) return 0;
    return report_load_error(screen, load_status);
}

}  // namespace vellori
