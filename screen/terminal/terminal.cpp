// The Terminal itself: open and take over, line-mode text and pages shown, the notice of a
// terminal too small for the page, and each key handed on; the parts beside it do the rest.
#include "screen/terminal/terminal.h"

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
#include <optional>
#include <string_view>

#include "screen/presenter/presenter.h"
#include "screen/terminal/terminal_state.h"

namespace vellori {
namespace {

using namespace tty;

// Default colours, cursor home, screen cleared: the start of a full repaint.
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";

bool g_in_use = false;  // one Terminal at a time owns the handlers

TerminalProfile profile_from_names() {
    TerminalProfile profile;
    profile.presenter.colours =
        colour_mode_from_env(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"));
    return profile;
}

}  // namespace

std::optional<Size> tty::size_of(int fd) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
    return Size{ws.ws_col, ws.ws_row};
}

void tty::write_all(int fd, std::string_view bytes, WriteCounts& counts) {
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

Terminal::State::State(int in, int out, const TerminalProfile& profile)
    : in_fd(in),
      out_fd(out),
      presenter(profile.presenter),
      ascii(profile.presenter.glyphs == GlyphForm::Ascii),
      cursor_style(profile.cursor_style),
      pace(profile.pace_frames),
      title_stack(profile.title_stack) {
    // A repaint is our clear, the largest frame the presenter makes and a status request, so no
    // frame allocates; only line-mode text, printed before editing starts, could grow it. What
    // the write end has not taken is at most a frame and the modes around it.
    frame.reserve(kClear.size() + Presenter::kMaxFrameBytes + kStatusRequest.size());
    pending.reserve(2 * frame.capacity());
}

void Terminal::State::show_notice() {
    frame.assign(kClear);
    // Nothing the keys would do could be seen, so read_key drops them (see page_shown).
    append_small_notice(frame, size);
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
    send_frame(frame);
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
    send_frame(frame);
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
    s.close_write_end();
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
    s.size = *size;
    if (!size->large_enough()) {
        error = too_small_message(*size);
        return false;
    }
    if (!s.open_wake_pipe()) {
        error = std::string("cannot watch for signals: ") + std::strerror(errno);
        return false;
    }
    s.esc_delay = esc_delay_ms();
    s.open_write_end();
    s.install_handlers(end);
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
    if (s.taken_over) s.take_owed_answer();
    s.leave(false);
    s.modes = Modes::Shell;
    g_screen_ours = 0;
    // A signal that came after the last key wait still names the way the run ended.
    for (int sig : kEndingSignals) {
        if (take_pending(sig) && s.end_signal == 0) s.end_signal = sig;
    }
    s.remove_handlers();
    s.close_wake_pipe();
    s.close_write_end();
    s.started = false;
    s.ended = true;
    g_in_use = false;
}

int Terminal::columns() const { return state_->size.cols; }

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

void Terminal::show_title(std::string_view title) {
    State& s = *state_;
    if (s.started) s.set_title(title);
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

bool Terminal::confirm_escape() {
    State& s = *state_;
    if (!s.started || s.ended || s.modes != Modes::Raw) return true;
    return s.escape_alone(idle_watcher());
}

std::size_t Terminal::writes() const { return state_->written.writes; }
std::size_t Terminal::bytes_written() const { return state_->written.bytes; }
std::size_t Terminal::status_requests() const { return state_->pacing.requests; }

}  // namespace vellori
