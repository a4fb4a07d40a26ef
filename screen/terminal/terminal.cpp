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

// Over a remote link the rest of a key's sequence can come well after its Esc.
constexpr int kDefaultEscDelayMs = 100;
constexpr long kMaxEscDelayMs = 10000;
// How long after the Esc wait gave up on a sequence's start its rest is still taken as its rest
// (see KeyReader::after_timed_out): longer than a link that splits keys holds their rest back,
// shorter than a person takes to read the question an Esc asks and type the next key. A run that
// ends on such an Esc waits this long for the rest too, so that the shell never gets it.
constexpr long long kSequenceRestMs = 500;

// Default colours, cursor home, screen cleared: the start of a full repaint.
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";
// What a shell expects to find: no scroll region (saving and restoring the cursor around the
// reset, which would home it), default colours, a visible cursor.
constexpr std::string_view kReset =
    "\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m\x1b[?25h";
// The second line of the notice shown while the terminal is too small for the page.
constexpr std::string_view kKeysIgnored = "Keys are ignored until it is larger";
// The cursor on the line below the page, for a shell prompt after a stop or an abnormal end.
constexpr std::string_view kBelowPage = "\x1b[25;1H\r\n";

// Modes the terminal is asked for while the editor's screen is shown, each switched on when the
// screen is taken over (and again after a stop) and off on every way out, before RESET.
struct ScreenMode {
    std::string_view on;
    std::string_view off;
};
enum ScreenModeIndex : std::size_t {
    CursorStyle,     // DECSCUSR: a steady block, easy to find on shaded levels; then the terminal's own
    MouseReports,    // presses and releases, moves while a button is held, in the SGR form
    BracketedPaste,  // pasted text marked, so that it is not taken for typed keys
    ScreenModeCount
};
// Switched on in this order and off in the reverse order.
constexpr std::array<ScreenMode, ScreenModeCount> kScreenModes = {{
    {"\x1b[2 q", "\x1b[0 q"},
    {"\x1b[?1000h\x1b[?1002h\x1b[?1006h", "\x1b[?1006l\x1b[?1002l\x1b[?1000l"},
    {"\x1b[?2004h", "\x1b[?2004l"},
}};

// While the editor's screen is shown, handlers only record these and next_key acts on them while
// it waits, so that a save under way is never cut short. Before that (while the set loads, or
// between the questions asked in line mode) an ending signal ends the run at once.
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array kRecordedSignals = {SIGWINCH};
// A stop is ours to handle only while the terminal's modes are ours; otherwise the default stops.
constexpr std::array kStopSignals = {SIGTSTP, SIGCONT};
// Every other signal whose default ends the process: its handler puts the terminal back first, as
// far as that is safe, and the signal then takes its default course.
constexpr std::array kFatalSignals = {
    SIGSEGV,   SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Shared with the signal handlers, so plain globals of async-signal-safe types.
volatile std::sig_atomic_t g_pending[NSIG];
volatile std::sig_atomic_t g_wake_fd = -1;       // write end of the pipe that wakes the key wait
volatile std::sig_atomic_t g_restore_armed = 0;  // the modes differ from g_saved_modes
volatile std::sig_atomic_t g_screen_ours = 0;    // the screen is taken over: reset it on the way out
volatile std::sig_atomic_t g_end_at_once = 0;    // an ending signal ends the run in its handler
Terminal::EndAtOnce g_end = nullptr;
termios g_saved_modes;
volatile std::sig_atomic_t g_modes_fd = -1;
volatile std::sig_atomic_t g_out_fd = -1;
volatile std::sig_atomic_t g_mode_on[ScreenModeCount];  // which kScreenModes are on now
bool g_in_use = false;                                  // one Terminal at a time owns the handlers

extern "C" void record_signal(int sig) {
    const int saved_errno = errno;
    g_pending[sig] = 1;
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
    for (std::size_t i = ScreenModeCount; i-- > 0;) {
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

bool take_pending(int sig) {
    if (g_pending[sig] == 0) return false;
    g_pending[sig] = 0;
    return true;
}

termios raw_modes(termios t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    // No output processing: the presenter's bytes go out exactly, and line mode sends CR LF itself.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// For a key read before the screen is taken over: keys come at once and unseen, and the rest (the
// signal keys, output processing) stays as the shell had it.
termios key_read_modes(termios t) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// The modes we put the terminal in: the shell's own, those of a key read, or raw for the screen.
enum class Modes { Shell, KeyRead, Raw };

struct Size {
    int cols = 0;
    int rows = 0;
    bool large_enough() const { return cols >= kScreenCols && rows >= kScreenRows; }
    std::string text() const { return std::to_string(cols) + "x" + std::to_string(rows); }
};

// Why start refuses a terminal of this size. Most terminals open at 80 columns and 24 rows, one
// short of the page: for an 80-column one the message names the fix.
std::string too_small_message(const Size& size) {
    const std::string needs = std::to_string(kScreenCols) + "x" + std::to_string(kScreenRows);
    if (size.cols != kScreenCols || size.rows >= kScreenRows) {
        return "terminal is " + size.text() + "; Vellori needs at least " + needs;
    }
    const int short_by = kScreenRows - size.rows;
    const std::string taller = short_by == 1 ? "one row" : std::to_string(short_by) + " rows";
    return "this terminal is " + size.text() + "; Vellori needs " + needs + ": make the window " + taller + " taller";
}

TerminalProfile profile_from_names() {
    TerminalProfile profile;
    profile.presenter.colours =
        colour_mode_from_env(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
    return profile;
}

std::optional<Size> size_of(int fd) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
    return Size{ws.ws_col, ws.ws_row};
}

int esc_delay_ms() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0') return kDefaultEscDelayMs;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end != '\0' || ms < 0) return kDefaultEscDelayMs;
    return static_cast<int>(std::min(ms, kMaxEscDelayMs));
}

// What has gone to the terminal, for the figures of how frames are batched.
struct WriteCounts {
    std::size_t writes = 0;
    std::size_t bytes = 0;
};

// Writes all of bytes, through partial writes and interruptions; gives up on an error (a
// terminal that went away shows nothing, and the key wait then sees the hang-up).
void write_all(int fd, std::string_view bytes, WriteCounts& counts) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            ++counts.writes;
            counts.bytes += static_cast<std::size_t>(n);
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
    State(int in, int out, const TerminalProfile& profile)
        : in_fd(in),
          out_fd(out),
          presenter(profile.presenter),
          ascii(profile.presenter.glyphs == GlyphForm::Ascii),
          cursor_style(profile.cursor_style) {
        // A repaint is our clear and then the largest frame the presenter makes, so no frame
        // allocates; only line-mode text, printed before editing starts, could grow it.
        frame.reserve(kClear.size() + Presenter::kMaxFrameBytes);
    }

    int in_fd;
    int out_fd;
    Presenter presenter;
    bool ascii;
    bool cursor_style;
    KeyReader keys;
    std::string frame;  // reserved once: a frame is gathered here and written in one go
    TextPage last_page;
    bool have_page = false;
    const TextPage* held = nullptr;  // the page read_key left to show once no key is waiting
    WriteCounts written;
    termios saved{};
    std::array<struct sigaction, kEndingSignals.size()> old_ending{};
    std::array<struct sigaction, kRecordedSignals.size()> old_recorded{};
    std::array<struct sigaction, kStopSignals.size()> old_stop{};
    std::array<struct sigaction, kFatalSignals.size()> old_fatal{};
    std::array<int, 2> wake_pipe = {-1, -1};
    int esc_delay = kDefaultEscDelayMs;
    long long timed_out_at = 0;  // when the Esc wait last gave up on a sequence's start
    Size size;
    bool started = false;        // open: the handlers are in place
    Modes modes = Modes::Shell;  // the modes while running (a stop puts the shell's back meanwhile)
    bool taken_over = false;
    bool ended = false;
    bool input_lost = false;
    int end_signal = 0;
    bool mouse_wanted = true;  // false: the mouse is left to the terminal (for selecting text)
    // The line-mode text since its last newline (a question waiting for its key), to show again
    // when the run is continued after a stop: the shell's lines have come after it meanwhile.
    std::array<char, 256> open_line{};
    std::size_t open_line_size = 0;

    void send(std::string_view bytes) { write_all(out_fd, bytes, written); }
    void apply(Modes m) const {
        const termios wanted = m == Modes::Raw ? raw_modes(saved) : m == Modes::KeyRead ? key_read_modes(saved) : saved;
        tcsetattr(in_fd, TCSADRAIN, &wanted);
        g_restore_armed = m != Modes::Shell;
    }
    void set_modes(Modes m) {
        modes = m;
        apply(m);
    }
    // From here on signals wait for next_key, and a stop is handled as ours.
    void defer_signals();
    // Back to ending at once on a signal, and to the default stop.
    void end_at_once_on_signals();

    void install_handlers();
    void remove_handlers();
    void own_stops(bool ours);
    bool open_wake_pipe();
    void close_wake_pipe();
    void drain_wake_pipe() const;

    void show_notice();
    void show_text(const char* bytes, std::size_t count);
    void keep_open_line(const char* bytes, std::size_t count);
    void repaint_all();
    void handle_signals();
    void suspend();
    void resume();
    void leave(bool below_page);
    void modes_on();
    void modes_off();
    void mark_pastes(bool on);
    void present(const TextPage& page);
    void take_held();
    int poll_after_frame(std::array<pollfd, 2>& fds, int timeout, IdleWatcher* idle);
    std::optional<int> wait_for_key(IdleWatcher* idle);
    void take_sequence_rest();
};

void Terminal::State::install_handlers() {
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

void Terminal::State::show_notice() {
    std::array<char, 64> notice{};
    const int length = std::snprintf(notice.data(), notice.size(), "Vellori needs 80x25; this terminal is %dx%d",
                                     size.cols, size.rows);
    // Each line cut short rather than wrapped on a very narrow terminal.
    const auto fitting = [&](int line_length) {
        return static_cast<std::size_t>(
            std::clamp(std::min(line_length, size.cols - 1), 0, static_cast<int>(notice.size()) - 1));
    };
    frame.assign(kClear);
    frame.append(notice.data(), fitting(length));
    // Nothing the keys would do could be seen, so read_key drops them (see page_shown).
    if (size.rows > 1) {
        frame.append("\x1b[2;1H");
        frame.append(kKeysIgnored.data(), fitting(static_cast<int>(kKeysIgnored.size())));
    }
    send(frame);
}

// Clears everything (a resize may have left anything anywhere) and draws the last page anew.
void Terminal::State::repaint_all() {
    if (!taken_over) return;
    if (!size.large_enough()) {
        show_notice();
        return;
    }
    take_held();
    frame.assign(kClear);
    presenter.invalidate();
    if (have_page) presenter.render(last_page, frame);
    send(frame);
}

void Terminal::State::handle_signals() {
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

void Terminal::State::keep_open_line(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') {
            open_line_size = 0;
        } else if (open_line_size < open_line.size()) {
            open_line[open_line_size++] = bytes[i];
        }
    }
}

// Line-mode text in the glyphs of the profile, each newline as the terminal's modes need it.
void Terminal::State::show_text(const char* bytes, std::size_t count) {
    // In the shell's own modes the terminal driver may already turn a newline into CR LF.
    const bool driver_adds_cr =
        started && modes != Modes::Raw && (saved.c_oflag & OPOST) != 0 && (saved.c_oflag & ONLCR) != 0;
    frame.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == '\n') {
            frame.append(driver_adds_cr ? "\n" : "\r\n");
        } else if (byte == '\r') {
            frame.push_back('\r');
        } else {
            frame.append(ascii ? cp437_ascii(byte) : cp437_utf8(byte));
        }
    }
    send(frame);
}

void Terminal::State::modes_on() {
    const std::array<bool, ScreenModeCount> wanted = {cursor_style, mouse_wanted, true};
    for (std::size_t i = 0; i < ScreenModeCount; ++i) {
        if (!wanted[i] || g_mode_on[i] != 0) continue;
        send(kScreenModes[i].on);
        g_mode_on[i] = 1;
    }
    if (g_mode_on[MouseReports] != 0) keys.report_mouse(true);
    keys.take_pastes(g_mode_on[BracketedPaste] != 0);
}

// For a key read before the take-over, only pastes are marked: a paste must not answer the
// question (its text could hold the key that discards something).
void Terminal::State::mark_pastes(bool on) {
    if ((g_mode_on[BracketedPaste] != 0) == on) return;
    send(on ? kScreenModes[BracketedPaste].on : kScreenModes[BracketedPaste].off);
    g_mode_on[BracketedPaste] = on ? 1 : 0;
    keys.take_pastes(on);
}

void Terminal::State::modes_off() {
    for (std::size_t i = ScreenModeCount; i-- > 0;) {
        if (g_mode_on[i] == 0) continue;
        send(kScreenModes[i].off);
        g_mode_on[i] = 0;
    }
    keys.take_pastes(false);
}

void Terminal::State::leave(bool below_page) {
    modes_off();
    // Before the take-over the terminal's screen is as the shell had it: nothing to reset.
    if (modes == Modes::Raw) send(kReset);
    if (below_page) send(kBelowPage);
    apply(Modes::Shell);
}

// A held page becomes the last page, to be shown now.
void Terminal::State::take_held() {
    if (held == nullptr) return;
    last_page = *held;
    have_page = true;
    held = nullptr;
}

void Terminal::State::present(const TextPage& page) {
    held = nullptr;
    last_page = page;
    have_page = true;
    if (!taken_over || !size.large_enough()) return;
    frame.clear();
    presenter.render(page, frame);
    send(frame);
}

// Polls as the key wait asks, but shows a held page first, unless input is there already: a
// look without waiting tells, as curses looks for typeahead. So the user never waits on a key
// (nor on the rest of an Esc sequence) without seeing what the keys before it did. A wait with
// nothing half read and no byte there is the editor going idle, which idle is told of before
// the page shows: what it keeps safe (the journal of changes) is safe before the user sees it.
int Terminal::State::poll_after_frame(std::array<pollfd, 2>& fds, int timeout, IdleWatcher* idle) {
    const bool may_go_idle = timeout < 0 && idle != nullptr;
    if (held != nullptr || may_go_idle) {
        const int ready = poll(fds.data(), fds.size(), 0);
        if (ready != 0) return ready;
        if (may_go_idle) idle->idle();
        if (held != nullptr) present(*held);
    }
    return poll(fds.data(), fds.size(), timeout);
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
                const auto value = keys.next(true);
                if (keys.after_timed_out()) timed_out_at = now_ms();
                if (value) return *value;
                continue;
            }
            timeout = static_cast<int>(left);
        }
        std::array<pollfd, 2> fds = {{{in_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}}};
        const int ready = poll_after_frame(fds, timeout, idle);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
        if (fds[0].revents == 0) continue;
        const ssize_t n = read(in_fd, keys.free_space(), keys.free_count());
        if (n > 0) {
            if (keys.after_timed_out() && now_ms() - timed_out_at > kSequenceRestMs) keys.forget_timed_out();
            keys.added(static_cast<std::size_t>(n));
            esc_deadline.reset();  // the wait for the rest of a sequence starts at its last byte
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;  // end of input or hang-up
        }
    }
    ended = true;
    input_lost = true;
    return std::nullopt;
}

// When the run ends on an Esc that the Esc wait gave up on, the rest of its key may still be on
// its way over a slow link: it is read here, rather than left for the shell to type. Leaving is
// never urgent.
// The rest may come in more than one piece: it is read until the sequence is whole (its key then
// dropped), or the bytes are none of it, or the time is up.
void Terminal::State::take_sequence_rest() {
    if (ended || !keys.after_timed_out()) return;
    const long long deadline = timed_out_at + kSequenceRestMs;
    for (long long left = deadline - now_ms(); left > 0; left = deadline - now_ms()) {
        pollfd fd = {in_fd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0 || keys.free_count() == 0) return;
        const ssize_t n = read(in_fd, keys.free_space(), keys.free_count());
        if (n <= 0) return;
        keys.added(static_cast<std::size_t>(n));
        while (keys.next(false)) {}
        if (!keys.waiting_for_more()) return;
    }
}

Terminal::Terminal() : Terminal(STDIN_FILENO, STDOUT_FILENO) {}

Terminal::Terminal(int in_fd, int out_fd) : Terminal(in_fd, out_fd, profile_from_names()) {}

Terminal::Terminal(const TerminalProfile& profile) : Terminal(STDIN_FILENO, STDOUT_FILENO, profile) {}

Terminal::Terminal(int in_fd, int out_fd, const TerminalProfile& profile)
    : state_(std::make_unique<State>(in_fd, out_fd, profile)) {}

Terminal::~Terminal() {
    State& s = *state_;
    if (!s.started) return;
    s.leave(s.taken_over);
    g_screen_ours = 0;
    s.remove_handlers();
    s.close_wake_pipe();
    g_in_use = false;
}

bool Terminal::open(std::string& error, EndAtOnce end) {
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
        error = too_small_message(*size);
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
    g_end = end;
    g_end_at_once = 1;
    s.install_handlers();
    s.started = true;
    g_in_use = true;
    return true;
}

bool Terminal::start(std::string& error) {
    State& s = *state_;
    if (!open(error, nullptr)) return false;
    s.defer_signals();
    s.set_modes(Modes::Raw);
    return true;
}

void Terminal::finish(const TextPage& page) {
    State& s = *state_;
    if (!s.started) return;
    if (s.taken_over) {
        present(page);
        if (!s.size.large_enough()) s.send(kClear);
    }
    s.take_sequence_rest();
    s.leave(false);
    s.modes = Modes::Shell;
    g_screen_ours = 0;
    // A signal that came after the last key wait still names the way the run ended.
    for (int sig : kEndingSignals) {
        if (take_pending(sig) && s.end_signal == 0) s.end_signal = sig;
    }
    s.remove_handlers();
    s.close_wake_pipe();
    s.started = false;
    s.ended = true;
    g_in_use = false;
}

int Terminal::ended_by_signal() const { return state_->end_signal; }

bool Terminal::page_shown() const { return !state_->taken_over || state_->size.large_enough(); }

bool Terminal::input_lost() const { return state_->input_lost && state_->end_signal == 0; }

void Terminal::set_mouse(bool report) { state_->mouse_wanted = report; }

MouseEvent Terminal::last_mouse() const { return state_->keys.last_mouse(); }

void Terminal::console_text(const char* bytes, std::size_t count) {
    State& s = *state_;
    if (s.taken_over) return;  // from now on console output lands on the page
    if (s.started && s.modes == Modes::Shell) {
        // Keys typed before this text was shown (echoed into the lines above, while the set
        // loaded) answer no question it asks.
        tcflush(s.in_fd, TCIFLUSH);
        s.keys.clear();
    }
    s.keep_open_line(bytes, count);
    s.show_text(bytes, count);
}

void Terminal::take_over() {
    State& s = *state_;
    if (!s.started || s.taken_over) return;
    if (s.modes == Modes::Shell) {
        // Keys typed while the set loaded were echoed into the line-mode text, and meant for no
        // screen the user had seen: they carry out nothing.
        tcflush(s.in_fd, TCIFLUSH);
        s.keys.clear();
        s.defer_signals();
        s.set_modes(Modes::Raw);
    }
    s.taken_over = true;
    g_screen_ours = 1;
    take_pending(SIGWINCH);                                   // the size is read here anyway
    if (const auto size = size_of(s.out_fd)) s.size = *size;  // it may have changed while loading
    s.modes_on();
    s.repaint_all();
}

void Terminal::present(const TextPage& page) {
    State& s = *state_;
    if (s.started) s.present(page);
}

void Terminal::present_before_key(const TextPage& page) {
    State& s = *state_;
    if (s.started) s.held = &page;
}

int Terminal::next_key() {
    State& s = *state_;
    if (s.keys.has_queued_value()) return *s.keys.next(false);  // the scan code after a 0
    if (!s.started || s.ended) return kKeyEnd;
    if (s.modes != Modes::Shell) return s.wait_for_key(idle_watcher()).value_or(kKeyEnd);
    // A key asked for in line mode: the terminal is ours only for as long as the read takes.
    s.defer_signals();
    s.set_modes(Modes::KeyRead);
    s.mark_pastes(true);
    const std::optional<int> key = s.wait_for_key(idle_watcher());
    s.mark_pastes(false);
    s.set_modes(Modes::Shell);
    s.end_at_once_on_signals();
    return key.value_or(kKeyEnd);
}

std::size_t Terminal::writes() const { return state_->written.writes; }
std::size_t Terminal::bytes_written() const { return state_->written.bytes; }

}  // namespace vellori
