// The tty's modes (the shell's, a key read's, raw for the screen) and the screen modes asked of
// the terminal while the editor's screen is shown, each put back on every way out.
#include <termios.h>

#include <array>

#include "screen/terminal/terminal_state.h"

namespace vellori {
namespace {

using namespace tty;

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

}  // namespace

void Terminal::State::apply(Modes m) const {
    const termios wanted = m == Modes::Raw ? raw_modes(saved) : m == Modes::KeyRead ? key_read_modes(saved) : saved;
    tcsetattr(in_fd, TCSADRAIN, &wanted);
    g_restore_armed = m != Modes::Shell;
}

void Terminal::State::set_modes(Modes m) {
    modes = m;
    apply(m);
}

void Terminal::State::modes_on() {
    const std::array<bool, kScreenModeCount> wanted = {cursor_style, mouse_wanted, true,
                                                       title_stack && title_size > 0};  // by ScreenModeId
    for (std::size_t i = 0; i < kScreenModeCount; ++i) {
        if (!wanted[i] || g_mode_on[i] != 0) continue;
        send(kScreenModes[i].on);
        g_mode_on[i] = 1;
    }
    if (g_mode_on[at(ScreenModeId::MouseReports)] != 0) keys.report_mouse(true);
    keys.take_pastes(g_mode_on[at(ScreenModeId::BracketedPaste)] != 0);
    send_title();
}

// For a key read before the take-over, only pastes are marked: a paste must not answer the
// question (its text could hold the key that discards something).
void Terminal::State::mark_pastes(bool on) {
    const std::size_t paste = at(ScreenModeId::BracketedPaste);
    if ((g_mode_on[paste] != 0) == on) return;
    send(on ? kScreenModes[paste].on : kScreenModes[paste].off);
    g_mode_on[paste] = on ? 1 : 0;
    keys.take_pastes(on);
}

void Terminal::State::modes_off() {
    for (std::size_t i = kScreenModeCount; i-- > 0;) {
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
    // Every byte out, and the answer to a request still out read, while the modes are ours:
    // the shell's would change the bytes, and take the answer for typing.
    wait_for_answer();
    apply(Modes::Shell);
}

}  // namespace vellori
