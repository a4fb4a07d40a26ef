// The terminal tests' harness: waits with patience, children on the pty, and their ends.
#include "pty_harness.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include "tests/wait_status.h"

namespace vellori::test {

// Polls for conditions and forks children that run a terminal on a pty. The child helpers nest:
// run_dying_child hands a raising step to run_screen_child, which hands its set-up to run_child,
// which forks. The test then follows the pid through wait_child, which polls with eventually.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

TextPage marked_page() {
    TextPage page;
    page.cells[0] = 0x01;
    page.cells[1] = 0x1F;
    page.cursor_col = 5;
    page.cursor_row = 12;
    return page;
}

void start(Terminal& terminal) {
    std::string error;
    // A failed assertion returns from this function only, so the caller still runs on.
    ASSERT_TRUE(terminal.start(error)) << error;
}

pid_t run_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // _exit skips the exit handlers and stdio buffers copied from the test process. Only the
        // low 8 bits of the result reach the parent.
        _exit(body());
    }
    return pid;
}

std::optional<int> wait_child(pid_t pid) {
    int status = 0;
    // WNOHANG gives 0 while nothing has changed, so polling goes on; WUNTRACED makes a stop count
    // too.
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG | WUNTRACED) == pid; })) {
        kill(pid, SIGKILL);
        // Reaps the killed child, so that no zombie stays behind.
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    return status;
}

bool stop_child(pid_t pid) {
    kill(pid, SIGTSTP);
    const auto stopped = wait_child(pid);
    return stopped && stopped_by_signal(*stopped);
}

TerminalProfile styled_profile(GlyphForm glyphs) {
    TerminalProfile profile;
    profile.presenter.glyphs = glyphs;
    profile.cursor_style = true;
    return profile;
}

pid_t run_screen_child(const Pty& pty, const TerminalProfile& profile, const std::function<int(Terminal&)>& then) {
    return run_child([&pty, &profile, &then] {
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        Terminal terminal(pty.slave(), pty.slave(), profile);
        std::string error;
        if (!terminal.start(error)) return 100;
        terminal.take_over();
        return then(terminal);
    });
}

pid_t run_dying_child(const Pty& pty, int sig) {
    return run_screen_child(pty, TerminalProfile{}, [sig](Terminal&) {
        raise(sig);
        // Reached only if the signal did not end the process; the test then sees an exit, not a
        // signal.
        return 101;
    });
}

}  // namespace vellori::test
