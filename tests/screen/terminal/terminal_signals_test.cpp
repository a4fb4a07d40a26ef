// Signals on a pseudo-terminal: ending ones end the input (or a load at once), a stop gives the
// terminal back and continuing repaints, and a fatal one still restores the modes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "pty_harness.h"
#include "screen/terminal/terminal.h"
#include "tests/wait_status.h"

namespace vellori::test {
namespace {

TEST(TerminalOnPty, SignalsFromOutsideEndTheInputForGood) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        OnPty on;
        Pty& pty = on.pty;
        Terminal& terminal = on.terminal;
        raise(sig);
        EXPECT_EQ(terminal.next_key(), kKeyEnd);
        pty.type("a");
        EXPECT_EQ(terminal.next_key(), kKeyEnd);
        EXPECT_EQ(terminal.ended_by_signal(), sig);
        terminal.finish(TextPage{});
        EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    }
}

TEST(TerminalOnPty, StopRestoresTheTerminalAndContinueRepaints) {
    Pty pty(80, 25);
    const pid_t child = run_child([&] {
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        if (!terminal.start(error)) return 100;
        terminal.take_over();
        terminal.present(marked_page());
        const int key = terminal.next_key();
        terminal.finish(marked_page());
        return key;
    });
    pty.start_reading();
    ASSERT_TRUE(eventually([&] { return pty.raw() && pty.output().find(kSmile) != std::string::npos; }));

    ASSERT_TRUE(stop_child(child));
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    ASSERT_TRUE(pty.wait_for("\x1b[?25h\x1b[25;1H\r\n"));
    const std::size_t at_stop = pty.output().size();

    kill(child, SIGCONT);
    ASSERT_TRUE(eventually([&] { return pty.raw(); }));
    ASSERT_TRUE(pty.wait_for(kSmile, at_stop));
    EXPECT_NE(pty.output().find(kClearScreen, at_stop), std::string::npos);
    pty.type("q");
    const auto ended = wait_child(child);
    ASSERT_TRUE(ended && ended_by_exit(*ended));
    EXPECT_EQ(exit_code(*ended), 'q');
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
}

// A question asked in line mode is shown again when the run is continued after a stop: the
// shell's "Stopped" and "fg" lines have pushed it away, and its key is still awaited.
TEST(TerminalOnPty, ContinueShowsTheLineModeQuestionAgain) {
    Pty pty(80, 25);
    const pid_t child = run_child([&] {
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        if (!terminal.open(error, nullptr)) return 100;
        const std::string text = "Done.\nRestore? R or D";
        terminal.console_text(text.data(), text.size());
        return terminal.next_key();
    });
    pty.start_reading();
    ASSERT_TRUE(eventually([&] { return pty.raw() && pty.output().find("R or D") != std::string::npos; }));
    ASSERT_TRUE(stop_child(child));
    const std::size_t at_stop = pty.output().size();
    kill(child, SIGCONT);
    EXPECT_TRUE(pty.wait_for("\rRestore? R or D", at_stop));
    EXPECT_EQ(pty.output().find("Done.", at_stop), std::string::npos) << "only the open line";
    ASSERT_TRUE(eventually([&] { return pty.raw(); }));
    pty.type("r");
    const auto ended = wait_child(child);
    ASSERT_TRUE(ended && ended_by_exit(*ended));
    EXPECT_EQ(exit_code(*ended), 'r');
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
}

TEST(TerminalOnPty, FatalSignalsRestoreTheModesAndStillEndTheProcess) {
    // Crashes, and every other signal whose default ends the process.
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                    SIGSYS, SIGTRAP, SIGPWR, SIGSTKFLT}) {
        SCOPED_TRACE(sig);
        Pty pty(80, 25);
        const pid_t child = run_dying_child(pty, sig);
        pty.start_reading();
        const auto ended = wait_child(child);
        ASSERT_TRUE(ended && ended_by_signal(*ended));
        EXPECT_EQ(ending_signal(*ended), sig);
        EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
        ASSERT_TRUE(pty.wait_for(kClearScreen));
        EXPECT_TRUE(pty.wait_for("\x1b[0m\x1b[?25h", pty.output().find(kClearScreen)));
    }
}

// The shell's "Segmentation fault" and its prompt come after the last bytes written: below the
// page, as after a stop, rather than over the middle of the map.
TEST(TerminalOnPty, ACrashLeavesTheCursorBelowThePage) {
    Pty pty(80, 25);
    const pid_t child = run_dying_child(pty, SIGSEGV);
    pty.start_reading();
    const auto ended = wait_child(child);
    ASSERT_TRUE(ended && ended_by_signal(*ended));
    // The modes are the shell's again by then, so its output processing may add a CR to the LF.
    const std::string below = "\x1b[?25h\x1b[25;1H";
    ASSERT_TRUE(eventually([&] { return pty.output().ends_with("\n"); }));
    const std::string out = pty.output();
    const std::size_t at = out.rfind(below);
    ASSERT_NE(at, std::string::npos);
    const std::string rest = out.substr(at + below.size());
    EXPECT_TRUE(rest == "\r\n" || rest == "\r\r\n") << rest;
}

// A child that opens the terminal as the editor does, prints a line and then is held in a step
// that never ends (a load that hangs), until a signal ends it. Killed if a test leaves it behind.
struct LoadingChild {
    pid_t pid;
    explicit LoadingChild(const Pty& pty);
    ~LoadingChild() {
        // Only a child not yet waited for is still ours: the number of one waited for may already
        // be another process's, on a busy machine within moments.
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

pid_t run_loading_child(const Pty& pty) {
    return run_child([&pty] {
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        if (!terminal.open(error, [](int sig) { _exit(128 + sig); })) return 100;
        terminal.console_text("Loading\n", 8);
        int never[2];
        if (pipe(never) != 0) return 101;
        char byte = 0;
        while (read(never[0], &byte, 1) != 0) {}
        return 102;
    });
}

LoadingChild::LoadingChild(const Pty& pty) : pid(run_loading_child(pty)) {}

// An ending signal ends a load at once; a stop takes its default course, and the load goes on
// when continued.
TEST(TerminalOnPty, SignalsActOnALoadAtOnce) {
    const std::vector<int> cases[] = {{SIGINT}, {SIGTERM}, {SIGHUP}, {SIGQUIT}, {SIGTSTP, SIGTERM}};
    for (const std::vector<int>& signals : cases) {
        SCOPED_TRACE(signals.front());
        Pty pty(80, 25);
        const LoadingChild loading(pty);
        pty.start_reading();
        // Line-mode text goes through the terminal's own output processing, as the shell has it.
        ASSERT_TRUE(pty.wait_for("Loading\r\n"));
        for (int sig : signals) {
            kill(loading.pid, sig);
            if (sig != SIGTSTP) continue;
            const auto stopped = wait_child(loading.pid);
            ASSERT_TRUE(stopped && stopped_by_signal(*stopped));
            kill(loading.pid, SIGCONT);
        }
        const auto ended = wait_child(loading.pid);
        ASSERT_TRUE(ended && ended_by_exit(*ended)) << "still loading, or killed by the signal";
        EXPECT_EQ(exit_code(*ended), 128 + signals.back());
        EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
        EXPECT_EQ(pty.output().find('\x1b'), std::string::npos) << "nothing to reset";
    }
}

// At a question asked in line mode the signal ends the key read, so the start-up ends its own way.
TEST(TerminalOnPty, ASignalEndsAKeyReadBeforeTheTakeOver) {
    Pty pty(80, 25);
    Terminal terminal(pty.slave(), pty.slave());
    std::string error;
    ASSERT_TRUE(terminal.open(error, nullptr)) << error;
    std::thread sender([&] {
        if (eventually([&] { return pty.raw(); })) kill(getpid(), SIGTERM);
    });
    EXPECT_EQ(terminal.next_key(), kKeyEnd);
    sender.join();
    EXPECT_EQ(terminal.ended_by_signal(), SIGTERM);
    EXPECT_FALSE(terminal.input_lost());
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    terminal.finish(TextPage{});
}

}  // namespace
}  // namespace vellori::test
