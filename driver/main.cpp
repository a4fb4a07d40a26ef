// The program's entry point: the command line, then the editor, a check or a resave.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "driver/commands/check.h"
#include "driver/commands/merge.h"
#include "driver/commands/new_set.h"
#include "driver/commands/views.h"
#include "driver/escaped_text.h"
#include "driver/recovery.h"
#include "driver/set_lock.h"
#include "driver/startup.h"
#include "screen/terminal/terminal.h"
#include "version.h"

namespace {

using namespace vellori;

// Both stay within 80 columns, the width most terminals open at.
constexpr char kUsage[] =
    "usage: vellori [--no-mouse] [DIR]\n"
    "       vellori --check | --resave [--force] | --recover [--force] [DIR]\n"
    "       vellori --new [DIR]\n"
    "       vellori --export [--force] [DIR] [--to TEXT_DIR]\n"
    "       vellori --import [--force] TEXT_DIR [DIR]\n"
    "       vellori --render [--force] [DIR] [--level N] [--out FILE.png] [--scale K]\n"
    "       vellori --diff DIR_A DIR_B | --merge BASE OURS THEIRS\n"
    "       vellori --help | -h | --version | -V";
constexpr char kHelp[] =
    "Edit the ten levels of the map set in DIR (default: the current directory):\n"
    "maphead.wl1 and maptemp.wl1, with the codes of MAPCODE.cdt and OBJCODE.cdt.\n"
    "\n"
    "  --new [DIR]     make a new map set in DIR, made when missing: ten levels,\n"
    "                  each a floor within a wall and a start marker, and the code\n"
    "                  files, copied from the folder below when DIR has none; where\n"
    "                  a map set or part of one is, nothing is written (exit 1)\n"
    "  --check [DIR]   load the map set as the editor does and report it, without\n"
    "                  the screen (exit status 3 when a level loaded damaged)\n"
    "  --resave [DIR]  load the map set and save it once, as the save key does; a\n"
    "                  set that loads damaged is not saved (exit status 3), nor\n"
    "                  one whose unsaved changes wait in .vellori.journal (exit\n"
    "                  status 4; --recover restores them), unless --force is given\n"
    "  --recover [DIR] restore the unsaved changes an editor that was ended left,\n"
    "                  and save them. Where the set cannot be locked against a\n"
    "                  second editor, --resave, --recover and --import save nothing\n"
    "                  (exit 1) unless --force is given; the editor asks first\n"
    "  --no-mouse      edit without the mouse, leaving it to the terminal (for\n"
    "                  selecting text)\n"
    "  --export [DIR] [--to TEXT_DIR]  write the levels as text files, one a level\n"
    "                  (level01.txt ... level10.txt); of a set that loads damaged,\n"
    "                  nothing (exit status 3), unless --force is given\n"
    "  --import TEXT_DIR [DIR]  read those ten files back and save them as the set\n"
    "                  (as --resave: not over unsaved changes, unless --force)\n"
    "  --render [DIR] [--level N] [--out FILE.png] [--scale K] [--font FILE.psf]\n"
    "                  draw level N (1..10), or all ten, as a PNG picture (not of a\n"
    "                  set that loads damaged: exit status 3, unless --force);\n"
    "                  --out - writes it to the standard output, for a pipe\n"
    "  --diff DIR_A DIR_B  list the cells whose codes differ; exit 1 when any do\n"
    "  --merge BASE OURS THEIRS  git's merge driver for level*.txt: merges the\n"
    "                  changes OURS and THEIRS made to BASE cell by cell, into\n"
    "                  OURS; conflicts are marked there and listed (exit 1)\n"
    "  --help, -h      show this text\n"
    "  --version, -V   show the version\n";
constexpr char kHelpEnd[] = "More in the manual page: man vellori. In the editor, ? lists every key.\n";

enum class Mode { Edit, New, Check, Resave, Recover, Export, Import, Render, Diff, Merge, Help, Version };

// The modes that write the map set: they hold its lock, so that no two overwrite each other.
constexpr Mode kWritingModes[] = {Mode::Edit, Mode::New, Mode::Resave, Mode::Recover, Mode::Import};

struct Command {
    Mode mode = Mode::Edit;
    const char* dir = nullptr;
    const char* second = nullptr;  // the second directory of --import and --diff
    const char* third = nullptr;   // the third file of --merge
    ViewsArgs views;
    bool no_mouse = false;
    // --resave saves a set that loaded damaged, and --export and --render write it; --resave and
    // --import save past a journal; they and --recover go on without the set's lock when it
    // cannot be taken
    bool force = false;
};

// The modes --force goes with.
constexpr Mode kForceModes[] = {Mode::Resave, Mode::Import, Mode::Recover, Mode::Export, Mode::Render};

// Options that go with a mode rather than choosing what the run does (which modes take them is
// checked once the whole line is read).
struct FlagName {
    std::string_view name;
    bool Command::*flag;
};

constexpr FlagName kFlags[] = {{"--no-mouse", &Command::no_mouse}, {"--force", &Command::force}};

struct OptionName {
    std::string_view name;
    Mode mode;
};

constexpr OptionName kOptions[] = {
    {"--check", Mode::Check},     {"--resave", Mode::Resave},   {"--help", Mode::Help},     {"-h", Mode::Help},
    {"--version", Mode::Version}, {"--export", Mode::Export},   {"--import", Mode::Import}, {"--render", Mode::Render},
    {"--diff", Mode::Diff},       {"--recover", Mode::Recover}, {"--merge", Mode::Merge},   {"-V", Mode::Version},
    {"--new", Mode::New},
};

// Options followed by a value, and the one mode each belongs to.
struct ValueOption {
    std::string_view name;
    Mode mode;
    const char* ViewsArgs::*value;
};

constexpr ValueOption kValueOptions[] = {
    {"--to", Mode::Export, &ViewsArgs::to},     {"--level", Mode::Render, &ViewsArgs::level},
    {"--out", Mode::Render, &ViewsArgs::out},   {"--scale", Mode::Render, &ViewsArgs::scale},
    {"--font", Mode::Render, &ViewsArgs::font},
};

// How many directories each mode takes after its options: at least, at most, and in words for
// the message when they are not.
struct DirCount {
    Mode mode;
    int least;
    int most;
    const char* words;
};

constexpr char kOneDirectory[] = "one directory at most";
constexpr DirCount kDirCounts[] = {
    {Mode::Edit, 0, 1, kOneDirectory},
    {Mode::Check, 0, 1, kOneDirectory},
    {Mode::Resave, 0, 1, kOneDirectory},
    {Mode::Export, 0, 1, kOneDirectory},
    {Mode::Import, 1, 2, "TEXT_DIR, and one directory at most after it"},
    {Mode::Render, 0, 1, kOneDirectory},
    {Mode::Diff, 2, 2, "two directories"},
    {Mode::Help, 0, 0, "no arguments"},
    {Mode::Version, 0, 0, "no arguments"},
    {Mode::Recover, 0, 1, kOneDirectory},
    {Mode::Merge, 3, 3, "three files: BASE OURS THEIRS"},
    {Mode::New, 0, 1, kOneDirectory},
};

// The option that chooses mode, as the messages name it.
std::string_view mode_name(Mode mode) {
    const auto* found =
        std::find_if(std::begin(kOptions), std::end(kOptions), [mode](const OptionName& o) { return o.mode == mode; });
    return found != std::end(kOptions) ? found->name : "the editor";
}

// Fills command from the arguments; false when they are not a valid command line, with fault
// saying what is wrong with them.
bool parse_command(int argc, char** argv, Command& command, std::string& fault) {
    bool options_done = false;
    std::string_view mode_arg = "the editor";  // as the user wrote it, for the messages
    bool mode_given = false;
    int dirs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && arg.size() > 1 && arg[0] == '-') {
            const auto* flag =
                std::find_if(std::begin(kFlags), std::end(kFlags), [&](const FlagName& f) { return f.name == arg; });
            if (flag != std::end(kFlags)) {
                command.*(flag->flag) = true;
                continue;
            }
            const auto* valued = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                              [&](const ValueOption& v) { return v.name == arg; });
            if (valued != std::end(kValueOptions)) {
                if (i + 1 >= argc || command.views.*valued->value != nullptr) {
                    fault = std::string(arg) + (i + 1 >= argc ? " needs a value" : " given twice");
                    return false;
                }
                command.views.*valued->value = argv[++i];
                continue;
            }
            const auto* found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                             [&](const OptionName& o) { return o.name == arg; });
            if (found == std::end(kOptions)) {
                fault = "unknown option " + escaped(arg);
                return false;
            }
            if (mode_given) {
                fault = found->mode == command.mode
                            ? std::string(arg) + " given twice"
                            : std::string(arg) + " after " + std::string(mode_arg) + ": one command at a time";
                return false;
            }
            command.mode = found->mode;
            mode_arg = arg;
            mode_given = true;
            continue;
        }
        const char*& next = dirs == 0 ? command.dir : dirs == 1 ? command.second : command.third;
        if (dirs < 3) next = argv[i];
        ++dirs;
    }
    for (const auto& option : kValueOptions) {
        if (command.views.*option.value != nullptr && option.mode != command.mode) {
            fault = std::string(option.name) + " goes with " + std::string(mode_name(option.mode));
            return false;
        }
    }
    const auto* count = std::find_if(std::begin(kDirCounts), std::end(kDirCounts),
                                     [&](const DirCount& c) { return c.mode == command.mode; });
    if (count == std::end(kDirCounts) || dirs < count->least || dirs > count->most) {
        fault = std::string(mode_arg) + " takes " + (count != std::end(kDirCounts) ? count->words : "nothing");
        return false;
    }
    if (command.force &&
        std::find(std::begin(kForceModes), std::end(kForceModes), command.mode) == std::end(kForceModes)) {
        fault = "--force goes with ";
        for (std::size_t i = 0; i < std::size(kForceModes); ++i) {
            fault += i == 0 ? "" : i + 1 == std::size(kForceModes) ? " and " : ", ";
            fault += mode_name(kForceModes[i]);
        }
        return false;
    }
    if (command.no_mouse && command.mode != Mode::Edit) {
        fault = "--no-mouse goes with the editor, not " + std::string(mode_arg);
        return false;
    }
    return true;
}

// A standard stream that was closed is opened read-only on /dev/null: the descriptor is taken,
// so no file the program opens can become its stdout, and every write to it fails as it should.
void hold_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDONLY);
    }
}

// The one instance of the program's state, kept out of the stack and the heap.
Program program;
Screen screen;

// An ending signal before the editor's screen is shown (while the set loads, or at a question
// asked in line mode): nothing is being edited or saved, so the run ends at once, with the status
// it has when the signal ends the editing.
void end_at_once(int signal) { _exit(128 + signal); }

// Why the terminal cannot be used, to the person at it: in lines of its width (80 at most, and
// when it is unknown), those after the first under the start of the message.
void print_terminal_refusal(const std::string& message, int columns) {
    constexpr std::string_view kPrefix = "vellori: ";
    constexpr int kWidth = 80;
    const int width = columns > 0 ? std::min(columns, kWidth) : kWidth;
    const std::string lines = wrap_to_width(std::string(kPrefix) + message, width, static_cast<int>(kPrefix.size()));
    std::fputs(lines.c_str(), stderr);
}

// unlocked: why the set's lock could not be taken (null when it was), to ask before going on.
int run_editor(const Command& command, const char* unlocked) {
    TerminalProfile profile;
    std::string error;
    if (!read_terminal_profile(current_terminal_env(), profile, error)) {
        std::fprintf(stderr, "vellori: %s\n", escaped(error).c_str());
        return 1;
    }
    if (!profile.notice.empty()) std::fprintf(stderr, "vellori: %s\n", escaped(profile.notice).c_str());
    Terminal terminal(profile);
    terminal.set_mouse(!command.no_mouse);
    if (!terminal.open(error, &end_at_once)) {
        print_terminal_refusal(escaped(error), terminal.columns());
        return 1;
    }
    screen.sink = &terminal;
    screen.keys = &terminal;

    // Declined, the run ends as one that leaves at a start-up question does, before anything is read.
    const bool go_on = unlocked == nullptr || confirm_unlocked(screen, unlocked);
    const LoadStatus load_status = go_on ? load_map_set(program, screen) : LoadStatus::Loaded;
    if (go_on && load_status == LoadStatus::Loaded && start_journal(program, screen)) run_level_loop(program, screen);
    end_journal(program);
    const int status = shut_down_screen(screen, load_status);
    terminal.finish(screen.page);

    if (load_status != LoadStatus::Loaded) {
        // The exit screen is gone with the terminal's own screen; say on stderr which set failed.
        char reason[256];
        describe_load_failure(load_status, reason, sizeof reason);
        char where[4096];
        std::fprintf(stderr, "vellori: no map set in %s (%s)\n",
                     escaped(getcwd(where, sizeof where) != nullptr ? where : ".").c_str(), reason);
    }

    // A hang-up, or a signal that ended the editing, ends the run as the signal would; input that
    // closed without one is a failure too.
    const int signal = terminal.ended_by_signal();
    if (signal != 0) return 128 + signal;
    return terminal.input_lost() ? 1 : status;
}

// Takes the set's lock for a run that writes it. False (after saying why) when another editor
// has the set open, or when it cannot be locked and only --force would go on without the lock;
// the editor asks instead, once its terminal is open: unlocked then says why.
bool take_lock(SetLock& lock, const Command& command, const char*& unlocked) {
    const std::string shown = escaped(command.dir != nullptr ? command.dir : ".");
    const char* dir = shown.c_str();
    switch (lock.take()) {
    case SetLock::Outcome::Taken:
        return true;
    case SetLock::Outcome::HeldByOther:
        if (lock.holder() > 0) {
            std::fprintf(stderr, "The map set in %s is open in another Vellori (pid %d)\n", dir, lock.holder());
        } else {
            std::fprintf(stderr, "The map set in %s is open in another Vellori\n", dir);
        }
        return false;
    case SetLock::Outcome::Unavailable:
        break;
    }
    if (command.mode == Mode::Edit) {
        unlocked = lock.reason();
        return true;
    }
    // --new writes only where there is no set yet, which no editor can have open.
    if (command.mode == Mode::New) return true;
    std::fprintf(stderr, "vellori: cannot lock the map set in %s (%s):\n", dir, lock.reason());
    if (!command.force) {
        std::fprintf(stderr, "vellori: another editor may open it too; not saved (--force goes on without the lock)\n");
        return false;
    }
    std::fprintf(stderr, "vellori: another editor may open it too; going on without the lock (--force)\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit, or into a closed pipe, then fails and is reported as a
    // failure, rather than ending the run with the edits unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    hold_standard_streams();
    Command command;
    std::string fault;
    if (!parse_command(argc, argv, command, fault)) {
        std::fprintf(stderr, "vellori: %s\n%s\n", fault.c_str(), kUsage);
        return 2;
    }
    switch (command.mode) {
    case Mode::Help: {
        const CodeFilesPlace codes = code_files_place();
        std::printf("%s\n\n%s\n--new copies the code files MAPCODE.cdt and OBJCODE.cdt from%s\n  %s\n%s", kUsage, kHelp,
                    codes.found ? "" : " (not there)", codes.dir.c_str(), kHelpEnd);
        return 0;
    }
    case Mode::Version:
        std::printf("%s\n", kVersionLine);
        return 0;
    default:
        break;
    }
    // Paths the user gave are taken from where the program was started, also after the change
    // into the map set's directory.
    std::error_code ignored;
    const std::string origin = std::filesystem::current_path(ignored).string();
    if (command.mode == Mode::Diff) return run_diff(program, origin, command.dir, command.second);
    if (command.mode == Mode::Merge) return run_merge(command.dir, command.second, command.third);
    if (command.mode == Mode::Import) std::swap(command.dir, command.second);  // TEXT_DIR comes first
    if (command.mode == Mode::New && !make_set_dir(command.dir)) return 1;
    command.views.set_dir = command.dir;
    command.views.force = command.force;
    if (command.dir != nullptr && chdir(command.dir) != 0) {
        std::fprintf(stderr, "vellori: cannot open the directory '%s': %s\n", escaped(command.dir).c_str(),
                     std::strerror(errno));
        return 1;
    }
    SetLock lock;
    const bool writes =
        std::find(std::begin(kWritingModes), std::end(kWritingModes), command.mode) != std::end(kWritingModes);
    program.may_save = writes;
    const char* unlocked = nullptr;
    if (writes) {
        if (!take_lock(lock, command, unlocked)) return 1;
    } else if (command.mode == Mode::Check && lock.held_elsewhere()) {
        program.open_elsewhere = lock.holder();
    }
    switch (command.mode) {
    case Mode::New:
        return run_new(program, command.dir, code_files_place());
    case Mode::Check:
        return run_check(program);
    case Mode::Recover:
        return run_recover(program);
    case Mode::Resave:
        return run_resave(program, command.force);
    case Mode::Export:
        return run_export(program, origin, command.views);
    case Mode::Import:
        if (journal_stops_save(program, command.force)) return kJournalPending;
        return run_import(origin, command.second);
    case Mode::Render:
        return run_render(program, origin, command.views);
    default:
        return run_editor(command, unlocked);
    }
}
