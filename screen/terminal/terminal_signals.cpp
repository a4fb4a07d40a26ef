// The signals: handlers that only record a signal while the screen is ours, end the run at once
// before that, or put the terminal back before a fatal one takes its course; and what the key
// wait does about each recorded one (resize, stop, continue, end).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "screen/terminal/terminal_state.h"

namespace vellori {
namespace tty {

volatile std::sig_atomic_t g_restore_armed = 0;  // the modes differ from g_saved_modes
volatile std::sig_atomic_t g_screen_ours = 0;
volatile std::sig_atomic_t g_mode_on[kScreenModeCount];

}  // namespace tty

namespace {

using namespace tty;

volatile std::sig_atomic_t g_pending[NSIG];
volatile std::sig_atomic_t g_any_pending = 0;  // set after any of g_pending, so a key wait looks once
volatile std::sig_atomic_t g_wake_fd = -1;     // write end of the pipe that wakes the key wait
volatile std::sig_atomic_t g_end_at_once = 0;  // an ending signal ends the run in its handler
Terminal::EndAtOnce g_end = nullptr;
termios g_saved_modes;
volatile std::sig_atomic_t g_modes_fd = -1;
volatile std::sig_atomic_t g_out_fd = -1;

extern "C" void record_signal(int sig) {
    const int saved_errno = errno;
    g_pending[sig] = 1;
    g_any_pending = 1;
    if (g_wake_fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(g_wake_fd, &byte, 1);
    }
    errno = saved_errno;
}

// The default action of sig, now, from within its handler.
void take_default_action(int sig) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(sig);
}

// Before the screen is taken over, the terminal is in the modes the shell gave it and nothing is
// being saved, so nothing stands in the way of ending at once.
extern "C" void end_or_record(int sig) {
    if (g_end_at_once != 0) {
        if (g_restore_armed != 0) tcsetattr(g_modes_fd, TCSANOW, &g_saved_modes);
        if (g_end != nullptr) g_end(sig);
        take_default_action(sig);
    }
    record_signal(sig);
}

// Installed with SA_RESETHAND and SA_NODEFER: raising the signal again takes the default action.
extern "C" void restore_and_die(int sig) {
    if (g_restore_armed != 0) tcsetattr(g_modes_fd, TCSANOW, &g_saved_modes);
    for (std::size_t i = kScreenModeCount; i-- > 0;) {
        if (g_mode_on[i] == 0) continue;
        [[maybe_unused]] const ssize_t off = write(g_out_fd, kScreenModes[i].off.data(), kScreenModes[i].off.size());
    }
    if (g_screen_ours != 0) {
        [[maybe_unused]] const ssize_t written = write(g_out_fd, kReset.data(), kReset.size());
        // The shell's report of the crash and its prompt then start below the page, not over it.
        [[maybe_unused]] const ssize_t below = write(g_out_fd, kBelowPage.data(), kBelowPage.size());
    }
    raise(sig);
}

}  // namespace

bool tty::take_pending(int sig) {
    if (g_pending[sig] == 0) return false;
    g_pending[sig] = 0;
    return true;
}

void Terminal::State::install_handlers(EndAtOnce end) {
    g_saved_modes = saved;
    g_modes_fd = in_fd;
    g_out_fd = out_fd;
    g_end = end;
    g_end_at_once = 1;
    struct sigaction recorder {};
    recorder.sa_handler = record_signal;
    sigemptyset(&recorder.sa_mask);
    recorder.sa_flags = SA_RESTART;  // other system calls go on; the key wait wakes by the pipe
    for (std::size_t i = 0; i < kRecordedSignals.size(); ++i) {
        g_pending[kRecordedSignals[i]] = 0;
        sigaction(kRecordedSignals[i], &recorder, &old_recorded[i]);
    }
    struct sigaction ending = recorder;
    ending.sa_handler = end_or_record;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        g_pending[kEndingSignals[i]] = 0;
        sigaction(kEndingSignals[i], &ending, &old_ending[i]);
    }
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        g_pending[kStopSignals[i]] = 0;
        sigaction(kStopSignals[i], nullptr, &old_stop[i]);
    }
    struct sigaction fatal {};
    fatal.sa_handler = restore_and_die;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &fatal, &old_fatal[i]);
}

void Terminal::State::remove_handlers() {
    g_end_at_once = 0;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &old_fatal[i], nullptr);
    own_stops(false);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &old_ending[i], nullptr);
    for (std::size_t i = 0; i < kRecordedSignals.size(); ++i) sigaction(kRecordedSignals[i], &old_recorded[i], nullptr);
}

void Terminal::State::own_stops(bool ours) {
    struct sigaction recorder {};
    recorder.sa_handler = record_signal;
    sigemptyset(&recorder.sa_mask);
    recorder.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        sigaction(kStopSignals[i], ours ? &recorder : &old_stop[i], nullptr);
}

void Terminal::State::defer_signals() {
    g_end_at_once = 0;
    own_stops(true);
}

void Terminal::State::end_at_once_on_signals() {
    own_stops(false);
    g_pending[SIGTSTP] = 0;
    g_pending[SIGCONT] = 0;
    g_end_at_once = 1;
    // One that came while they were deferred and was not acted on is acted on now.
    for (int sig : kEndingSignals) {
        if (take_pending(sig)) {
            if (g_end != nullptr) g_end(sig);
            take_default_action(sig);
        }
    }
}

bool Terminal::State::open_wake_pipe() {
    if (pipe2(wake_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) return false;
    g_wake_fd = wake_pipe[1];
    return true;
}

void Terminal::State::close_wake_pipe() {
    g_wake_fd = -1;
    for (int& fd : wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void Terminal::State::drain_wake_pipe() const {
    std::array<char, 64> sink{};
    while (read(wake_pipe[0], sink.data(), sink.size()) > 0) {}
}

void Terminal::State::handle_signals() {
    // Cleared before the look: a signal that comes during it sets it again for the next.
    if (g_any_pending == 0) return;
    g_any_pending = 0;
    for (int sig : kEndingSignals) {
        if (take_pending(sig) && !ended) {
            ended = true;
            end_signal = sig;
        }
    }
    if (ended) return;
    if (take_pending(SIGTSTP)) suspend();
    const bool continued = take_pending(SIGCONT);
    const bool resized = take_pending(SIGWINCH);
    if (continued) {
        resume();
    } else if (resized) {
        if (const auto s = size_of(out_fd)) size = *s;
        repaint_all();
    }
}

// Puts the terminal back as the shell had it, then stops for real; runs on when continued.
void Terminal::State::suspend() {
    leave(taken_over);
    struct sigaction stop_default {};
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop_default, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    g_pending[SIGCONT] = 1;  // whatever the shell did to the terminal meanwhile is undone below
    g_any_pending = 1;
}

void Terminal::State::resume() {
    apply(modes);
    if (const auto s = size_of(out_fd)) size = *s;
    if (taken_over) modes_on();
    if (modes == Modes::KeyRead) mark_pastes(true);
    if (!taken_over && modes == Modes::KeyRead && open_line_size > 0) {
        show_text("\r", 1);
        show_text(open_line.data(), open_line_size);
    }
    repaint_all();
}

}  // namespace vellori
