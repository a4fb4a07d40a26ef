// What the terminal's files share: Terminal::State, the screen modes, the signals it handles and
// the globals its signal handlers read. Internal to the terminal: only screen/terminal/ includes it.
#pragma once

#include <poll.h>
#include <termios.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "screen/presenter/presenter.h"
#include "screen/terminal/keys.h"
#include "screen/terminal/terminal.h"

namespace vellori {
namespace tty {

// Over a remote link the rest of a key's sequence can come well after its Esc.
constexpr int kDefaultEscDelayMs = 100;

// What a shell expects to find: no scroll region (saving and restoring the cursor around the
// reset, which would home it), default colours, a visible cursor.
constexpr std::string_view kReset =
    "\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m\x1b[?25h";
// The cursor on the line below the page, for a shell prompt after a stop or an abnormal end.
constexpr std::string_view kBelowPage = "\x1b[25;1H\r\n";
// A status request (DSR 5): the terminal answers it once it has taken every byte before it.
constexpr std::string_view kStatusRequest = "\x1b[5n";

// Modes the terminal is asked for while the editor's screen is shown, each switched on when the
// screen is taken over (and again after a stop) and off on every way out, before kReset.
struct ScreenMode {
    std::string_view on;
    std::string_view off;
};
enum class ScreenModeId : std::size_t {
    CursorStyle,     // DECSCUSR: a steady block, easy to find on shaded levels; then the terminal's own
    MouseReports,    // presses and releases, moves while a button is held, in the SGR form
    BracketedPaste,  // pasted text marked, so that it is not taken for typed keys
    TitleStack,      // the window's title saved, for the editor's own; the saved one back after
};
constexpr std::size_t kScreenModeCount = 4;
// A mode's place in kScreenModes and g_mode_on.
constexpr std::size_t at(ScreenModeId id) { return static_cast<std::size_t>(id); }
// By ScreenModeId; switched on in this order and off in the reverse order.
constexpr std::array<ScreenMode, kScreenModeCount> kScreenModes = {{
    {"\x1b[2 q", "\x1b[0 q"},
    {"\x1b[?1000h\x1b[?1002h\x1b[?1006h", "\x1b[?1006l\x1b[?1002l\x1b[?1000l"},
    {"\x1b[?2004h", "\x1b[?2004l"},
    {"\x1b[22;0t", "\x1b[23;0t"},
}};

// The longest window title sent, escaped (see escape_title), and the bytes around it.
constexpr std::size_t kTitleBytes = 512;
constexpr std::string_view kTitleStart = "\x1b]2;";
constexpr std::string_view kTitleEnd = "\x07";

// The title as it may stand in the OSC that sets it: printable ASCII as it is, and with utf8 whole
// UTF-8 characters beyond ASCII too; every other byte (a control, DEL, a C1 control, a byte of no
// whole character) as \xHH, so that no title can end the string and send what follows as a
// command. Cut to out's size at a whole character or escape; returns the length.
std::size_t escape_title(std::string_view title, bool utf8, std::span<char> out);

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

// Shared with the signal handlers, so plain globals of async-signal-safe types; the rest of them
// are the signal handling's own.
extern volatile std::sig_atomic_t g_restore_armed;              // the modes differ from the shell's
extern volatile std::sig_atomic_t g_screen_ours;                // the screen is taken over: reset it on the way out
extern volatile std::sig_atomic_t g_mode_on[kScreenModeCount];  // which kScreenModes are on now

// The modes we put the terminal in: the shell's own, those of a key read, or raw for the screen.
enum class Modes { Shell, KeyRead, Raw };

struct Size {
    int cols = 0;
    int rows = 0;
    bool large_enough() const { return cols >= kScreenCols && rows >= kScreenRows; }
    std::string text() const { return std::to_string(cols) + "x" + std::to_string(rows); }
};

std::optional<Size> size_of(int fd);

// What has gone to the terminal, for the figures of how frames are batched.
struct WriteCounts {
    std::size_t writes = 0;
    std::size_t bytes = 0;
};

// Writes all of bytes, through partial writes and interruptions; gives up on an error (a
// terminal that went away shows nothing, and the key wait then sees the hang-up).
void write_all(int fd, std::string_view bytes, WriteCounts& counts);

// The notice of a terminal too small for the page (size_notice.cpp).
// Why open refuses a terminal of this size, with the fix: "this terminal is 79x25; Vellori needs
// 80x25: make the window one column wider".
std::string too_small_message(const Size& size);
// The fix alone, "make the window 40 columns wider and 15 rows taller", into out (cut to room
// bytes with its zero byte); its length as snprintf gives it.
int window_fix(const Size& size, char* out, std::size_t room);
// The notice shown while the terminal is too small for the page, from the top left on, wrapped to
// its width and within its rows: the sizes, that keys are ignored, and the fix.
void append_small_notice(std::string& frame, const Size& size);
// The first line of text within width columns (at least one): its length, and where the rest
// begins after the blanks the line was broken at.
struct LineBreak {
    std::size_t length;
    std::size_t rest;
};
LineBreak next_line(std::string_view text, std::size_t width);

// Milliseconds on a clock that only goes forward.
long long now_ms();

// What the terminal has taken of the output, as status requests and their answers tell, so that
// a frame is held back while it has not taken the last one.
struct Pacing {
    bool answers = false;  // the terminal has answered a request: frames may wait for answers
    bool asking = true;    // false once requests went unanswered by a terminal that never answered
    bool slow = false;     // the last answer came late: a request goes with every frame
    bool request_out = false;
    long long requested_at = 0;
    int unanswered = 0;             // requests given up on since the last answer
    std::size_t queued = 0;         // bytes handed to the write end so far
    std::size_t request_after = 0;  // queued when the request went out
    std::size_t confirmed = 0;      // queued when the last answered request went out
    std::size_t requests = 0;
};

// The Esc wait ESCDELAY asks for, in milliseconds.
int esc_delay_ms();

// Whether sig came since it was last taken; takes it.
bool take_pending(int sig);

}  // namespace tty

struct Terminal::State {
    State(int in, int out, const TerminalProfile& profile);

    int in_fd;
    int out_fd;
    Presenter presenter;
    bool ascii;
    bool cursor_style;
    KeyReader keys;
    std::string frame;  // reserved once: a frame is gathered here and written in one go
    // While frames are paced: the tty opened again for writes that never block (-1 when it
    // could not be: writes then block on out_fd), and the bytes it has not taken yet (reserved
    // once).
    bool pace;
    int write_fd = -1;
    std::string pending;
    tty::Pacing pacing;
    TextPage last_page;
    bool have_page = false;
    const TextPage* held = nullptr;  // the page read_key left to show once no key is waiting
    tty::WriteCounts written;
    termios saved{};
    std::array<struct sigaction, tty::kEndingSignals.size()> old_ending{};
    std::array<struct sigaction, tty::kRecordedSignals.size()> old_recorded{};
    std::array<struct sigaction, tty::kStopSignals.size()> old_stop{};
    std::array<struct sigaction, tty::kFatalSignals.size()> old_fatal{};
    std::array<int, 2> wake_pipe = {-1, -1};
    int esc_delay = tty::kDefaultEscDelayMs;
    long long timed_out_at = 0;  // when the Esc wait last gave up on a sequence's start
    tty::Size size;
    bool started = false;                  // open: the handlers are in place
    tty::Modes modes = tty::Modes::Shell;  // the modes while running (a stop puts the shell's back meanwhile)
    bool taken_over = false;
    bool ended = false;
    bool input_lost = false;
    int end_signal = 0;
    bool mouse_wanted = true;  // false: the mouse is left to the terminal (for selecting text)
    // The profile's title_stack: a title may be shown, and the terminal's own given back. The
    // title, escaped, is kept from when it is asked for (empty: never asked).
    bool title_stack;
    std::array<char, tty::kTitleBytes> title{};
    std::size_t title_size = 0;
    // The line-mode text since its last newline (a question waiting for its key), to show again
    // when the run is continued after a stop: the shell's lines have come after it meanwhile.
    std::array<char, 256> open_line{};
    std::size_t open_line_size = 0;

    // The output (terminal_output.cpp). Every byte goes through send, in order.
    void send(std::string_view bytes);
    // A frame, with a status request after it when one is due.
    void send_frame(std::string& bytes);
    void open_write_end();
    void close_write_end();
    bool write_pending();
    void flush_output();
    // Whether the terminal has not taken the last frame yet: a request unanswered, bytes the
    // write end has not taken, or the tty's queue not yet drained.
    bool output_backed_up(long long now);
    // How long a wait with a frame held may last before the pacing must be looked at again.
    int pacing_timeout(int timeout, long long now) const;
    void take_answers(long long now);
    // Before the shell has the terminal again: the answer to a request still out read here.
    void wait_for_answer();
    // At the end of the run: the answer to a request still out is read, briefly waited for.
    void take_owed_answer();

    // Signals (terminal_signals.cpp).
    // Arms the handlers with what they restore on the way out, and puts them in place.
    void install_handlers(EndAtOnce end);
    void remove_handlers();
    void own_stops(bool ours);
    // From here on signals wait for next_key, and a stop is handled as ours.
    void defer_signals();
    // Back to ending at once on a signal, and to the default stop.
    void end_at_once_on_signals();
    bool open_wake_pipe();
    void close_wake_pipe();
    void drain_wake_pipe() const;
    void handle_signals();
    void suspend();
    void resume();

    // The tty's modes and the screen's (terminal_modes.cpp).
    void apply(tty::Modes m) const;
    void set_modes(tty::Modes m);
    void modes_on();
    void modes_off();
    void mark_pastes(bool on);
    void leave(bool below_page);
    void set_title(std::string_view wanted);
    void send_title();

    // The key wait (key_wait.cpp).
    int poll_after_frame(std::array<pollfd, 3>& fds, int timeout, IdleWatcher* idle, bool& told_idle);
    std::optional<int> wait_for_key(IdleWatcher* idle);
    bool read_input();
    bool escape_alone(IdleWatcher* idle);
    void take_sequence_rest();

    // Showing pages and line-mode text (terminal.cpp).
    void show_notice();
    void show_text(const char* bytes, std::size_t count);
    void keep_open_line(const char* bytes, std::size_t count);
    void repaint_all();
    void present(const TextPage& page);
    void take_held();
};

}  // namespace vellori
