// The program's entry point: the command line, then the editor, a check or a resave.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/check.h"
#include "driver/startup.h"
#include "screen/terminal/terminal.h"

namespace {

using namespace vellori;

constexpr char USAGE[] = "usage: vellori [--check | --resave | --no-mouse] [DIR] | --help | --version";
constexpr char HELP[] =
    "Edit the ten levels of the map set in DIR (default: the current directory):\n"
    "maphead.wl1 and maptemp.wl1, shown with the codes of MAPCODE.cdt and OBJCODE.cdt.\n"
    "\n"
    "  --check [DIR]   load the map set as the editor does and report it, without the screen\n"
    "  --resave [DIR]  load the map set and save it once, as the save key does\n"
    "  --no-mouse      edit without the mouse, leaving it to the terminal (for selecting text)\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

enum class Mode { Edit, Check, Resave, Help, Version };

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
    {"--check", Mode::Check}, {"--resave", Mode::Resave}, {"--help", Mode::Help},
    {"-h", Mode::Help},       {"--version", Mode::Version},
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
                           command.mode == Mode::Resave;
    const bool has_flags = command.no_mouse;
    return (takes_dir || command.dir == nullptr) && (command.mode == Mode::Edit || !has_flags);
}

// The one instance of the program's state, kept out of the stack and the heap.
Program program;
Screen screen;

// An ending signal before the editor's screen is shown (while the set loads, or at a question
// asked in line mode): nothing is being edited or saved, so the run ends at once, with the status
// it has when the signal ends the editing.
void end_at_once(int signal) { _exit(128 + signal); }

int run_editor(const Command& command) {
    Terminal terminal;
    terminal.set_mouse(!command.no_mouse);
    std::string error;
    if (!terminal.open(error, &end_at_once)) {
        std::fprintf(stderr, "vellori: %s\n", error.c_str());
        return 1;
    }
    screen.sink = &terminal;
    screen.keys = &terminal;

    const std::int16_t load_status = LOAD_MAP_SET(program, screen);
    if (load_status == 0) RUN_LEVEL_LOOP(program, screen);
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
    switch (command.mode) {
    case Mode::Check:
        return RUN_CHECK(program);
    case Mode::Resave:
        return RUN_RESAVE(program);
    default:
        return run_editor(command);
    }
}
