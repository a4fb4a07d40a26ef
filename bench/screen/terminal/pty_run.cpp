// The pty benchmarks' pseudo-terminal, the editor's child process on it, and xterm's key bytes.
#include "bench/screen/terminal/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "bench/editor/world.h"

namespace vellori::bench {
namespace {

// The sequences of the extended keys the sessions use, by scan code.
struct ScanBytes {
    int scan;
    const char* bytes;
};
constexpr ScanBytes kScanBytes[] = {
    {72, "\x1b[A"},   {80, "\x1b[B"},   {75, "\x1b[D"},   {77, "\x1b[C"},   {73, "\x1b[5~"},  {81, "\x1b[6~"},
    {71, "\x1b[H"},   {79, "\x1b[F"},   {59, "\x1bOP"},   {60, "\x1bOQ"},   {61, "\x1bOR"},   {62, "\x1bOS"},
    {63, "\x1b[15~"}, {64, "\x1b[17~"}, {65, "\x1b[18~"}, {66, "\x1b[19~"}, {67, "\x1b[20~"}, {68, "\x1b[21~"},
};

// Leaves only by _exit, so the forked child neither runs the parent's exit handlers nor flushes
// stdio buffers it inherited, which would print the parent's pending output twice.
[[noreturn]] void run_editor(int slave, int report_fd, const TerminalProfile* profile, const MakeChildKeys& make_keys,
                             void (*prepare)(World&)) {
    auto world = std::make_unique<World>();
    fill(*world);
    if (prepare != nullptr) prepare(*world);
    std::unique_ptr<Terminal> terminal =
        profile ? std::make_unique<Terminal>(slave, slave, *profile) : std::make_unique<Terminal>(slave, slave);
    terminal->set_mouse(false);
    std::string error;
    if (!terminal->start(error)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        _exit(1);
    }
    std::unique_ptr<ChildKeys> keys = make_keys(*terminal, world->screen, report_fd);
    // The screen holds plain pointers here; terminal and keys stay owned by this function and must
    // outlive the edit loop.
    world->screen.sink = terminal.get();
    world->screen.keys = keys.get();
    world->history.attach(world->store);
    Editor editor{world->store, world->codes,    world->screen,     world->state,      world->view,
                  &no_save,     &world->history, &world->clipboard, &world->fill_stack};
    draw_screen(world->screen);
    // Each result is the level to edit next; a negative one ends the run.
    for (std::int16_t level = 0; level >= 0;) level = edit_level(editor, level);
    // The report goes before finish, since a parent may wait for it before calling end_editor,
    // which drains whatever is still written to the pty.
    keys->finished(report_fd);
    terminal->finish(world->screen.page);
    _exit(0);
}

}  // namespace

Pty::Pty() {
    winsize size{};
    size.ws_col = kScreenCols;
    size.ws_row = kScreenRows;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
}

// A descriptor of -1 has already been given up, as start_cat does with the slave.
Pty::~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

// Link::drain relies on this: it reads until a read yields nothing, which would block on a
// blocking master.
void set_nonblocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// A pipe may deliver fewer bytes than asked, hence the loop. End of file aborts too, so a child
// that died before reporting is noticed.
void read_exactly(int fd, void* into, std::size_t count) {
    auto* at = static_cast<char*>(into);
    while (count > 0) {
        const ssize_t n = read(fd, at, count);
        if (n <= 0) std::abort();
        at += n;
        count -= static_cast<std::size_t>(n);
    }
}

EditorChild start_editor(Pty& pty, const TerminalProfile* profile, const MakeChildKeys& make_keys,
                         void (*prepare)(World&)) {
    std::array<int, 2> report{};
    if (pipe(report.data()) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pty.master);
        close(report[0]);
        run_editor(pty.slave, report[1], profile, make_keys, prepare);
    }
    // With the parent's copy of the write end closed, the child's death shows as end of file on
    // the report pipe.
    close(report[1]);
    return {pid, report[0]};
}

void end_editor(Pty& pty, EditorChild& child) {
    std::array<char, 65536> buffer;
    // The parent still holds the slave open, so the child's exit does not hang up the master; the
    // loop therefore polls for at most 10 ms, then asks after the child again.
    while (waitpid(child.pid, nullptr, WNOHANG) == 0) {
        pollfd fd = {pty.master, POLLIN, 0};
        if (poll(&fd, 1, 10) > 0 && read(pty.master, buffer.data(), buffer.size()) <= 0) break;
    }
    waitpid(child.pid, nullptr, 0);
    close(child.report);
    child.report = -1;
}

bool terminfo_profile(const char* term, TerminalProfile& profile) {
    // This changes the bench's own environment, which children forked later inherit.
    for (const char* name : {"COLORTERM", "NO_COLOR", "TMUX", "STY"}) unsetenv(name);
    setenv("TERM", term, 1);
    TerminalEnv env = current_terminal_env();
    env.codeset = "UTF-8";
    std::string error;
    if (read_terminal_profile(env, profile, error)) return true;
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return false;
}

// Works on a copy, so the caller can run both profiles side by side; pacing is left as it was.
TerminalProfile without_short_forms(TerminalProfile profile) {
    PresenterSettings& settings = profile.presenter;
    settings.repeat = Repeats::None;
    settings.erase_characters = settings.scroll_by_count = settings.line_feed = false;
    return profile;
}

pid_t start_cat(Pty& pty) {
    // Raw mode is set before the fork, so no key can arrive earlier: the line discipline would
    // echo it besides cat's copy and hold input back until a newline.
    termios raw{};
    tcgetattr(pty.slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(pty.slave, TCSANOW, &raw);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pty.slave, 0);
        dup2(pty.slave, 1);
        close(pty.master);
        execlp("cat", "cat", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pty.slave);
    // Keeps the destructor from closing the same number again.
    pty.slave = -1;
    return child;
}

void end_cat(pid_t child) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

void StatusAnswers::read(std::string_view bytes) {
    static constexpr std::string_view kRequest = "\x1b[5n";
    const std::string seen = tail_ + std::string(bytes);
    for (std::size_t at = seen.find(kRequest); at != std::string::npos; at = seen.find(kRequest, at + 1)) ++owed_;
    // Keeps at most 3 bytes, one short of a request, so none is counted twice. If ESC [ 5 ends one
    // read and n begins the next, the joined text holds the request once.
    tail_ = seen.substr(seen.size() - std::min(seen.size(), kRequest.size() - 1));
}

void StatusAnswers::give() {
    for (; owed_ > 0; --owed_) {
        if (write(master_, "\x1b[0n", 4) != 4) std::abort();
    }
}

// Moves at past what it used: 'e' gives one byte and advances by 1, while 0, 72 gives ESC [ A and
// advances by 2. A 0 must have its scan code after it.
std::string xterm_key_bytes(const std::vector<int>& values, std::size_t& at) {
    const int value = values[at++];
    if (value != 0) return std::string(1, static_cast<char>(value));
    const int scan = values[at++];
    for (const ScanBytes& key : kScanBytes) {
        if (key.scan == scan) return key.bytes;
    }
    std::abort();  // a key the sessions do not use
}

}  // namespace vellori::bench
