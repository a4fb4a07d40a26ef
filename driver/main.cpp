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
#include "driver/commands/views.h"
#include "driver/recovery.h"
#include "driver/set_lock.h"
#include "driver/startup.h"
#include "screen/terminal/terminal.h"
#include "version.h"

namespace {

using namespace vellori;

// Both stay within 80 columns, the width most terminals open at.
constexpr char kUsage[] =
    "usage: vellori [--check | --resave [--force] | --recover | --no-mouse] [DIR]\n"
    "       vellori --export [DIR] [--to TEXT_DIR] | --import TEXT_DIR [DIR]\n"
    "       vellori --render [DIR] [--level N] [--out FILE.png] [--scale K]\n"
    "       vellori --diff DIR_A DIR_B | --help | --version\n"
    "       vellori --merge BASE OURS THEIRS";
constexpr char kHelp[] =
    "Edit the ten levels of the map set in DIR (default: the current directory):\n"
    "maphead.wl1 and maptemp.wl1, with the codes of MAPCODE.cdt and OBJCODE.cdt.\n"
    "\n"
    "  --check [DIR]   load the map set as the editor does and report it, without\n"
    "                  the screen (exit status 3 when a level loaded damaged)\n"
    "  --resave [DIR]  load the map set and save it once, as the save key does; a\n"
    "                  set that loads damaged is not saved (exit status 3), nor\n"
    "                  one whose unsaved changes wait in .vellori.journal (exit\n"
    "                  status 4; --recover restores them), unless --force is given\n"
    "  --recover [DIR] restore the unsaved changes an editor that was ended left,\n"
    "                  and save them\n"
    "  --no-mouse      edit without the mouse, leaving it to the terminal (for\n"
    "                  selecting text)\n"
    "  --export [DIR] [--to TEXT_DIR]  write the levels as text files, one a level\n"
    "                  (level01.txt ... level10.txt)\n"
    "  --import TEXT_DIR [DIR]  read those ten files back and save them as the set\n"
    "                  (as --resave: not over unsaved changes, unless --force)\n"
    "  --render [DIR] [--level N] [--out FILE.png] [--scale K] [--font FILE.psf]\n"
    "                  draw level N (1..10), or all ten, as a PNG picture\n"
    "  --diff DIR_A DIR_B  list the cells whose codes differ; exit 1 when any do\n"
    "  --merge BASE OURS THEIRS  git's merge driver for level*.txt: merges the\n"
    "                  changes OURS and THEIRS made to BASE cell by cell, into\n"
    "                  OURS; conflicts are marked there and listed (exit 1)\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

// The start-up banner and the panel show the program's title: it is the version --version prints.
static_assert(std::string_view(kProgramTitle) == kVersionLine, "kProgramTitle is not the project's version");

enum class Mode { Edit, Check, Resave, Recover, Export, Import, Render, Diff, Merge, Help, Version };

// The modes that write the map set: they hold its lock, so that no two overwrite each other.
constexpr Mode kWritingModes[] = {Mode::Edit, Mode::Resave, Mode::Recover, Mode::Import};

struct Command {
    Mode mode = Mode::Edit;
    const char* dir = nullptr;
    const char* second = nullptr;  // the second directory of --import and --diff
    const char* third = nullptr;   // the third file of --merge
    ViewsArgs views;
    bool no_mouse = false;
    bool force = false;  // --resave saves a set that loaded damaged; both save past a journal
};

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
    {"--diff", Mode::Diff},       {"--recover", Mode::Recover}, {"--merge", Mode::Merge},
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

// How many directories each mode takes after its options: at least, at most.
struct DirCount {
    Mode mode;
    int least;
    int most;
};

constexpr DirCount kDirCounts[] = {
    {Mode::Edit, 0, 1},    {Mode::Check, 0, 1},   {Mode::Resave, 0, 1}, {Mode::Export, 0, 1},
    {Mode::Import, 1, 2},  {Mode::Render, 0, 1},  {Mode::Diff, 2, 2},   {Mode::Help, 0, 0},
    {Mode::Version, 0, 0}, {Mode::Recover, 0, 1}, {Mode::Merge, 3, 3},
};

// Fills command from the arguments; false when they are not a valid command line, with
// unknown pointing at an argument that is no option of ours (null for other faults).
bool parse_command(int argc, char** argv, Command& command, const char*& unknown) {
    bool options_done = false;
    bool mode_given = false;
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
                if (i + 1 >= argc || command.views.*valued->value != nullptr) return false;
                command.views.*valued->value = argv[++i];
                continue;
            }
            const auto* found = std::find_if(std::begin(kOptions), std::end(kOptions),
                                             [&](const OptionName& o) { return o.name == arg; });
            if (found == std::end(kOptions)) {
                unknown = argv[i];
                return false;
            }
            if (mode_given) return false;
            command.mode = found->mode;
            mode_given = true;
            continue;
        }
        if (command.third != nullptr) return false;
        (command.dir == nullptr ? command.dir : command.second == nullptr ? command.second : command.third) = argv[i];
    }
    for (const auto& option : kValueOptions) {
        if (command.views.*option.value != nullptr && option.mode != command.mode) return false;
    }
    const int dirs = (command.dir != nullptr) + (command.second != nullptr) + (command.third != nullptr);
    const auto* count = std::find_if(std::begin(kDirCounts), std::end(kDirCounts),
                                     [&](const DirCount& c) { return c.mode == command.mode; });
    const bool dirs_fit = count != std::end(kDirCounts) && dirs >= count->least && dirs <= count->most;
    const bool has_flags = command.no_mouse;
    if (command.force && command.mode != Mode::Resave && command.mode != Mode::Import) return false;
    return dirs_fit && (command.mode == Mode::Edit || !has_flags);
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

// Why the terminal cannot be used, to the person at it, whose terminal most often has 80
// columns: a longer line is broken after its last ": " that fits, the rest under its start.
void print_terminal_refusal(const std::string& message) {
    constexpr std::string_view kPrefix = "vellori: ";
    constexpr std::size_t kWidth = 80;
    const std::size_t fits = kWidth - kPrefix.size();
    const std::size_t colon = message.size() > fits ? message.rfind(": ", fits - 1) : std::string::npos;
    if (colon == std::string::npos) {
        std::fprintf(stderr, "%s%s\n", kPrefix.data(), message.c_str());
        return;
    }
    std::fprintf(stderr, "%s%.*s\n%*s%s\n", kPrefix.data(), static_cast<int>(colon + 1), message.c_str(),
                 static_cast<int>(kPrefix.size()), "", message.c_str() + colon + 2);
}

int run_editor(const Command& command) {
    TerminalProfile profile;
    std::string error;
    if (!read_terminal_profile(current_terminal_env(), profile, error)) {
        std::fprintf(stderr, "vellori: %s\n", error.c_str());
        return 1;
    }
    if (!profile.notice.empty()) std::fprintf(stderr, "vellori: %s\n", profile.notice.c_str());
    Terminal terminal(profile);
    terminal.set_mouse(!command.no_mouse);
    if (!terminal.open(error, &end_at_once)) {
        print_terminal_refusal(error);
        return 1;
    }
    screen.sink = &terminal;
    screen.keys = &terminal;

    const LoadStatus load_status = load_map_set(program, screen);
    if (load_status == LoadStatus::Loaded && start_journal(program, screen)) run_level_loop(program, screen);
    end_journal(program);
    const int status = shut_down_screen(screen, load_status);
    terminal.finish(screen.page);

    if (load_status != LoadStatus::Loaded) {
        // The exit screen is gone with the terminal's own screen; say on stderr which set failed.
        char reason[256];
        describe_load_failure(load_status, reason, sizeof reason);
        char where[4096];
        std::fprintf(stderr, "vellori: no map set in %s (%s)\n", getcwd(where, sizeof where) != nullptr ? where : ".",
                     reason);
    }

    // A hang-up, or a signal that ended the editing, ends the run as the signal would; input that
    // closed without one is a failure too.
    const int signal = terminal.ended_by_signal();
    if (signal != 0) return 128 + signal;
    return terminal.input_lost() ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit, or into a closed pipe, then fails and is reported as a
    // failure, rather than ending the run with the edits unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    hold_standard_streams();
    Command command;
    const char* unknown = nullptr;
    if (!parse_command(argc, argv, command, unknown)) {
        if (unknown != nullptr) std::fprintf(stderr, "vellori: unknown option %s\n", unknown);
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    switch (command.mode) {
    case Mode::Help:
        std::printf("%s\n\n%s", kUsage, kHelp);
        return 0;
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
    command.views.set_dir = command.dir;
    if (command.dir != nullptr && chdir(command.dir) != 0) {
        std::fprintf(stderr, "vellori: cannot open the directory '%s': %s\n", command.dir, std::strerror(errno));
        return 1;
    }
    SetLock lock;
    const bool writes =
        std::find(std::begin(kWritingModes), std::end(kWritingModes), command.mode) != std::end(kWritingModes);
    program.may_save = writes;
    if (writes && lock.take() == SetLock::Outcome::HeldByOther) {
        std::fprintf(stderr, "The map set in %s is open in another Vellori (pid %d)\n",
                     command.dir != nullptr ? command.dir : ".", lock.holder());
        return 1;
    }
    switch (command.mode) {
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
        return run_editor(command);
    }
}
