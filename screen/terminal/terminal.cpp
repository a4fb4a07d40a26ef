// The user's terminal: raw mode, the page through the presenter, keys through the decoder, and
// the signals that resize, stop, continue or end the run, with the modes restored on every way out.
#include "screen/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "screen/presenter/presenter.h"
#include "screen/terminal/keys.h"

namespace vellori {
namespace {

constexpr int DEFAULT_ESC_DELAY_MS = 25;
constexpr long MAX_ESC_DELAY_MS = 10000;

// Default colours, cursor home, screen cleared: the start of a full repaint.
constexpr std::string_view CLEAR = "\x1b[0m\x1b[H\x1b[2J";
// What a shell expects to find: no scroll region (saving and restoring the cursor around the
// reset, which would home it), default colours, a visible cursor.
constexpr std::string_view RESET = "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?25h";
// The cursor on the line below the page, for a shell prompt after a stop or an abnormal end.
constexpr std::string_view BELOW_PAGE = "\x1b[25;1H\r\n";

// Handlers only record these; next_key acts on them while it waits.
constexpr std::array RECORDED_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// These end the process; their handler puts the terminal back first, as far as that is safe.
constexpr std::array FATAL_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Shared with the signal handlers, so plain globals of async-signal-safe types.
volatile std::sig_atomic_t g_pending[NSIG];
volatile std::sig_atomic_t g_wake_fd = -1;       // write end of the pipe that wakes the key wait
volatile std::sig_atomic_t g_restore_armed = 0;  // g_saved_modes and the fds below are valid
termios g_saved_modes;
volatile std::sig_atomic_t g_modes_fd = -1;
volatile std::sig_atomic_t g_out_fd = -1;
bool g_in_use = false;  // one Terminal at a time owns the handlers

extern "C" void record_signal(int sig) {
    const int saved_errno = errno;
    g_pending[sig] = 1;
    if (g_wake_fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(g_wake_fd, &byte, 1);
    }
    errno = saved_errno;
}

// Installed with SA_RESETHAND and SA_NODEFER: raising the signal again takes the default action.
extern "C" void restore_and_die(int sig) {
    if (g_restore_armed != 0) {
        tcsetattr(g_modes_fd, TCSANOW, &g_saved_modes);
        [[maybe_unused]] const ssize_t written = write(g_out_fd, RESET.data(), RESET.size());
    }
    raise(sig);
}

bool take_pending(int sig) {
    if (g_pending[sig] == 0) return false;
    g_pending[sig] = 0;
    return true;
}

termios raw_modes(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
    // No output processing: the presenter's bytes go out exactly, and line mode sends CR LF itself.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

struct Size {
    int cols = 0;
    int rows = 0;
    bool large_enough() const { return cols >= SCREEN_COLS && rows >= SCREEN_ROWS; }
    std::string text() const { return std::to_string(cols) + "x" + std::to_string(rows); }
};

std::optional<Size> size_of(int fd) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
    return Size{ws.ws_col, ws.ws_row};
}

int esc_delay_ms() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0') return DEFAULT_ESC_DELAY_MS;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end != '\0' || ms < 0) return DEFAULT_ESC_DELAY_MS;
    return static_cast<int>(std::min(ms, MAX_ESC_DELAY_MS));
}

// Writes all of bytes, through partial writes and interruptions; gives up on an error (a
// terminal that went away shows nothing, and the key wait then sees the hang-up).
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

struct Terminal::State {
    State(int in, int out)
        : in_fd(in),
          out_fd(out),
          presenter(colour_mode_from_env(std::getenv("TERM"), std::getenv("COLORTERM"),
                                         std::getenv("NO_COLOR"))) {
        // A repaint is our clear and then the largest frame the presenter makes, so no frame
        // allocates; only line-mode text, printed before editing starts, could grow it.
        frame.reserve(CLEAR.size() + Presenter::MAX_FRAME_BYTES);
    }

    int in_fd;
    int out_fd;
    Presenter presenter;
    KeyReader keys;
    std::string frame;  // reserved once: a frame is gathered here and written in one go
    TextPage last_page;
    bool have_page = false;
    termios saved{};
    std::array<struct sigaction, RECORDED_SIGNALS.size()> old_recorded{};
    std::array<struct sigaction, FATAL_SIGNALS.size()> old_fatal{};
    std::array<int, 2> wake_pipe = {-1, -1};
    int esc_delay = DEFAULT_ESC_DELAY_MS;
    Size size;
    bool started = false;
    bool taken_over = false;
    bool ended = false;
    int end_signal = 0;

    void send(std::string_view bytes) const { write_all(out_fd, bytes); }
    void enter_raw_mode() const {
        const termios raw = raw_modes(saved);
        tcsetattr(in_fd, TCSADRAIN, &raw);
    }
    void restore_modes() const { tcsetattr(in_fd, TCSADRAIN, &saved); }

    void install_handlers();
    void remove_handlers();
    bool open_wake_pipe();
    void close_wake_pipe();
    void drain_wake_pipe() const;

    void show_notice();
    void repaint_all();
    void handle_signals();
    void suspend();
    void resume();
    void leave(bool below_page);
    std::optional<int> wait_for_key(IdleWatcher* idle);
};

void Terminal::State::install_handlers() {
    struct sigaction recorder{};
    recorder.sa_handler = record_signal;
    sigemptyset(&recorder.sa_mask);
    recorder.sa_flags = SA_RESTART;  // other system calls go on; the key wait wakes by the pipe
    for (std::size_t i = 0; i < RECORDED_SIGNALS.size(); ++i) {
        g_pending[RECORDED_SIGNALS[i]] = 0;
        sigaction(RECORDED_SIGNALS[i], &recorder, &old_recorded[i]);
    }
    struct sigaction fatal{};
    fatal.sa_handler = restore_and_die;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i) sigaction(FATAL_SIGNALS[i], &fatal, &old_fatal[i]);
}

void Terminal::State::remove_handlers() {
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i) sigaction(FATAL_SIGNALS[i], &old_fatal[i], nullptr);
    for (std::size_t i = 0; i < RECORDED_SIGNALS.size(); ++i) sigaction(RECORDED_SIGNALS[i], &old_recorded[i], nullptr);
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
    while (read(wake_pipe[0], sink.data(), sink.size()) > 0) {
    }
}

void Terminal::State::show_notice() {
    std::array<char, 64> notice{};
    const int length = std::snprintf(notice.data(), notice.size(), "Vellori needs 80x25; this terminal is %dx%d",
                                     size.cols, size.rows);
    // One line: cut short rather than wrap on a very narrow terminal.
    const int shown = std::clamp(std::min(length, size.cols - 1), 0, static_cast<int>(notice.size()) - 1);
    frame.assign(CLEAR);
    frame.append(notice.data(), static_cast<std::size_t>(shown));
    send(frame);
}

// Clears everything (a resize may have left anything anywhere) and draws the last page anew.
void Terminal::State::repaint_all() {
    if (!taken_over) return;
    if (!size.large_enough()) {
        show_notice();
        return;
    }
    frame.assign(CLEAR);
    presenter.invalidate();
    if (have_page) presenter.render(last_page, frame);
    send(frame);
}

void Terminal::State::handle_signals() {
    for (int sig : ENDING_SIGNALS) {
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
    struct sigaction stop_default{};
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    struct sigaction ours{};
    sigaction(SIGTSTP, &stop_default, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    g_pending[SIGCONT] = 1;  // whatever the shell did to the terminal meanwhile is undone below
}

void Terminal::State::resume() {
    enter_raw_mode();
    if (const auto s = size_of(out_fd)) size = *s;
    repaint_all();
}

void Terminal::State::leave(bool below_page) {
    send(RESET);
    if (below_page) send(BELOW_PAGE);
    restore_modes();
}

// Waits for input and signals until a key is there (its first value), or the input ends.
std::optional<int> Terminal::State::wait_for_key(IdleWatcher* idle) {
    std::optional<long long> esc_deadline;  // while bytes that may begin a sequence wait
    while (true) {
        handle_signals();
        if (ended) return std::nullopt;
        if (const auto value = keys.next(false)) return *value;
        int timeout = -1;
        if (keys.waiting_for_more()) {
            if (!esc_deadline) esc_deadline = now_ms() + esc_delay;
            const long long left = *esc_deadline - now_ms();
            if (left <= 0) {
                esc_deadline.reset();
                if (const auto value = keys.next(true)) return *value;
                continue;
            }
            timeout = static_cast<int>(left);
        }
        std::array<pollfd, 2> fds = {{{in_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}}};
        int ready = 0;
        if (timeout < 0 && idle != nullptr) {
            // Nothing half read: when no byte is there either, the editor is idle from now on.
            ready = poll(fds.data(), fds.size(), 0);
            if (ready == 0) idle->idle();
        }
        if (ready == 0) ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
        if (fds[0].revents == 0) continue;
        const ssize_t n = read(in_fd, keys.free_space(), keys.free_count());
        if (n > 0) {
            keys.added(static_cast<std::size_t>(n));
            esc_deadline.reset();  // the wait for the rest of a sequence starts at its last byte
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;  // end of input or hang-up
        }
    }
    ended = true;
    return std::nullopt;
}

Terminal::Terminal() : Terminal(STDIN_FILENO, STDOUT_FILENO) {}

Terminal::Terminal(int in_fd, int out_fd) : state_(std::make_unique<State>(in_fd, out_fd)) {}

Terminal::~Terminal() {
    State& s = *state_;
    if (!s.started) return;
    s.leave(s.taken_over);
    g_restore_armed = 0;
    s.remove_handlers();
    s.close_wake_pipe();
    g_in_use = false;
}

bool Terminal::start(std::string& error) {
    State& s = *state_;
    if (s.started || g_in_use) {
        error = "the terminal is already in use";
        return false;
    }
    if (isatty(s.in_fd) == 0) {
        error = "standard input is not a terminal; Vellori needs one";
        return false;
    }
    if (isatty(s.out_fd) == 0) {
        error = "standard output is not a terminal; Vellori needs one";
        return false;
    }
    const auto size = size_of(s.out_fd);
    if (!size || tcgetattr(s.in_fd, &s.saved) != 0) {
        error = std::string("cannot use the terminal: ") + std::strerror(errno);
        return false;
    }
    if (!size->large_enough()) {
        error = "terminal is " + size->text() + "; Vellori needs at least 80x25";
        return false;
    }
    if (!s.open_wake_pipe()) {
        error = std::string("cannot watch for signals: ") + std::strerror(errno);
        return false;
    }
    s.size = *size;
    s.esc_delay = esc_delay_ms();
    g_saved_modes = s.saved;
    g_modes_fd = s.in_fd;
    g_out_fd = s.out_fd;
    g_restore_armed = 1;
    s.install_handlers();
    s.enter_raw_mode();
    s.started = true;
    g_in_use = true;
    return true;
}

void Terminal::finish(const TextPage& page) {
    State& s = *state_;
    if (!s.started) return;
    if (s.taken_over) {
        present(page);
        if (!s.size.large_enough()) s.send(CLEAR);
    }
    s.leave(false);
    g_restore_armed = 0;
    s.remove_handlers();
    s.close_wake_pipe();
    s.started = false;
    s.ended = true;
    g_in_use = false;
}

int Terminal::ended_by_signal() const { return state_->end_signal; }

void Terminal::console_text(const char* bytes, std::size_t count) {
    State& s = *state_;
    if (s.taken_over) return;  // from now on console output lands on the page
    s.frame.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == '\n') {
            s.frame.append("\r\n");
        } else if (byte == '\r') {
            s.frame.push_back('\r');
        } else {
            s.frame.append(cp437_utf8(byte));
        }
    }
    s.send(s.frame);
}

void Terminal::take_over() {
    State& s = *state_;
    if (!s.started || s.taken_over) return;
    s.taken_over = true;
    if (const auto size = size_of(s.out_fd)) s.size = *size;  // it may have changed while loading
    s.repaint_all();
}

void Terminal::present(const TextPage& page) {
    State& s = *state_;
    if (!s.started) return;
    s.last_page = page;
    s.have_page = true;
    if (!s.taken_over || !s.size.large_enough()) return;
    s.frame.clear();
    s.presenter.render(page, s.frame);
    s.send(s.frame);
}

int Terminal::next_key() {
    State& s = *state_;
    if (s.keys.has_queued_value()) return *s.keys.next(false);  // the scan code after a 0
    if (!s.started || s.ended) return KEY_END;
    return s.wait_for_key(idle_watcher()).value_or(KEY_END);
}

}  // namespace vellori
