// The program's entry point: the command line, then the editor, a check or a resave.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/check.h"
#include "driver/recovery.h"
#include "driver/set_lock.h"
#include "driver/startup.h"
#include "screen/terminal/terminal.h"

namespace {

using namespace vellori;

constexpr char USAGE[] =
    "usage: vellori [--check | --resave | --recover | --no-mouse] [DIR] | --help | --version";
constexpr char HELP[] =
    "Edit the ten levels of the map set in DIR (default: the current directory):\n"
    "maphead.wl1 and maptemp.wl1, shown with the codes of MAPCODE.cdt and OBJCODE.cdt.\n"
    "\n"
    "  --check [DIR]   load the map set as the editor does and report it, without the screen\n"
    "  --resave [DIR]  load the map set and save it once, as the save key does\n"
    "  --recover [DIR] restore the unsaved changes an editor that was ended left, and save them\n"
    "  --no-mouse      edit without the mouse, leaving it to the terminal (for selecting text)\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

enum class Mode { Edit, Check, Resave, Recover, Help, Version };

struct Command {
    Mode mode = Mode::Edit;
    const char* dir = nullptr;
    bool no_mouse = false;
};

// Options that go with the editor rather than choosing what the run does.
struct FlagName {
    std::string_view name;
    bool Command::*flag;
};

constexpr FlagName FLAGS[] = {{"--no-mouse", &Command::no_mouse}};

struct OptionName {
    std::string_view name;
    Mode mode;
};

constexpr OptionName OPTIONS[] = {
    {"--check", Mode::Check}, {"--resave", Mode::Resave}, {"--recover", Mode::Recover},
    {"--help", Mode::Help},   {"-h", Mode::Help},         {"--version", Mode::Version},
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
            const auto* flag = std::find_if(std::begin(FLAGS), std::end(FLAGS),
                                            [&](const FlagName& f) { return f.name == arg; });
            if (flag != std::end(FLAGS)) {
                command.*(flag->flag) = true;
                continue;
            }
            const OptionName* found = nullptr;
            for (const auto& option : OPTIONS) {
                if (option.name == arg) found = &option;
            }
            if (found == nullptr) {
                unknown = argv[i];
                return false;
            }
            if (mode_given) return false;
            command.mode = found->mode;
            mode_given = true;
            continue;
        }
        if (command.dir != nullptr) return false;
        command.dir = argv[i];
    }
    const bool takes_dir = command.mode == Mode::Edit || command.mode == Mode::Check ||
                           command.mode == Mode::Resave || command.mode == Mode::Recover;
    const bool has_flags = command.no_mouse;
    return (takes_dir || command.dir == nullptr) && (command.mode == Mode::Edit || !has_flags);
}

// The one instance of the program's state, kept out of the stack and the heap.
Program program;
Screen screen;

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
    if (!terminal.start(error)) {
        std::fprintf(stderr, "vellori: %s\n", error.c_str());
        return 1;
    }
    screen.sink = &terminal;
    screen.keys = &terminal;

    NOTE_FILES(program);
    const std::int16_t load_status = LOAD_MAP_SET(program, screen);
    if (load_status == 0 && START_JOURNAL(program, screen)) RUN_LEVEL_LOOP(program, screen);
    END_JOURNAL(program);
    const int status = SHUTDOWN(screen, load_status);
    terminal.finish(screen.page);

    if (load_status != 0) {
        // The exit screen is gone with the terminal's own screen; say on stderr which set failed.
        char reason[256];
        describe_load_failure(load_status, reason, sizeof reason);
        char where[4096];
        std::fprintf(stderr, "vellori: no map set in %s (%s)\n",
                     getcwd(where, sizeof where) != nullptr ? where : ".", reason);
    }

    const int signal = terminal.ended_by_signal();
    return signal != 0 ? 128 + signal : status;
}

}  // namespace

int main(int argc, char** argv) {
    Command command;
    const char* unknown = nullptr;
    if (!parse_command(argc, argv, command, unknown)) {
        if (unknown != nullptr) std::fprintf(stderr, "vellori: unknown option %s\n", unknown);
        std::fprintf(stderr, "%s\n", USAGE);
        return 2;
    }
    switch (command.mode) {
    case Mode::Help:
        std::printf("%s\n\n%s", USAGE, HELP);
        return 0;
    case Mode::Version:
        std::printf("%s\n", program_title);
        return 0;
    default:
        break;
    }
    if (command.dir != nullptr && chdir(command.dir) != 0) {
        std::fprintf(stderr, "vellori: cannot open the directory '%s': %s\n", command.dir,
                     std::strerror(errno));
        return 1;
    }
    if (command.mode == Mode::Check) return RUN_CHECK(program);  // reads only: no lock needed
    // Whatever writes the set holds its lock, so that no two editors overwrite each other.
    SetLock lock;
    if (lock.take() == SetLock::Outcome::HeldByOther) {
        std::fprintf(stderr, "The map set in %s is open in another Vellori (pid %d)\n",
                     command.dir != nullptr ? command.dir : ".", lock.holder());
        return 1;
    }
    switch (command.mode) {
    case Mode::Recover:
        return RUN_RECOVER(program);
    case Mode::Resave:
        return RUN_RESAVE(program);
    default:
        return run_editor(command);
    }
}
