// What the user's terminal can do, read from terminfo, the locale and the colour variables, and
// handed to the presenter and the terminal as plain settings.
#pragma once

#include <string>

#include "screen/presenter/presenter.h"

namespace vellori {

// The parts of the environment a profile is made from; null pointers mean unset.
struct TerminalEnv {
    const char* term = nullptr;
    const char* colorterm = nullptr;
    const char* no_color = nullptr;
    const char* codeset = nullptr;  // the character set of the locale, as nl_langinfo names it
    // The locale the variables name when it cannot be loaded (not installed, say): no codeset then.
    const char* missing_locale = nullptr;
    // TMUX and STY: the terminal is tmux, or GNU screen, whatever TERM says.
    const char* tmux = nullptr;
    const char* screen = nullptr;
};

struct TerminalProfile {
    PresenterSettings presenter{};
    // DECSCUSR is understood: a steady block cursor while editing, the terminal's own style after.
    bool cursor_style = false;
    // The terminal keeps a stack of window titles (CSI 22 t saves the title, CSI 23 t brings it
    // back) and takes a title as OSC 2: the editor may name its window while the screen is
    // shown, and the title from before comes back on the way out.
    bool title_stack = false;
    // Frames wait while the terminal has not taken the last one, so that over a slow link what
    // is queued never grows with the keys; false sends each as soon as no key is waiting.
    bool pace_frames = true;
    // Said once on stderr before the screen is taken over, or empty (a locale that is not UTF-8).
    std::string notice;
};

// The environment of this process: TERM, COLORTERM, NO_COLOR, TMUX, STY and the codeset of its
// locale (as the LC_ALL, LC_CTYPE and LANG variables set it; the process's own locale is left
// alone).
TerminalEnv current_terminal_env();

// Fills profile for env. False, with a one-line message, for a terminal that cannot address the
// cursor: TERM unset, a type terminfo knows without cursor addressing (dumb, hard copy), or one
// it does not know whose name is not of a family the key decoder knows.
bool read_terminal_profile(const TerminalEnv& env, TerminalProfile& profile, std::string& error);

}  // namespace vellori
