// The user's terminal: raw keyboard input decoded into PC key codes, the page shown through the
// presenter, resizes, stops and signals, and the terminal's modes restored on every way out.
//
// A run goes: open (before loading; the terminal stays as the shell has it, and an INT, TERM,
// HUP or QUIT ends the run at once through the EndAtOnce given), line-mode text and, when the
// start-up must ask something, single keys read by next_key (each read alone in non-canonical
// no-echo mode, the screen left alone); then take_over at the first full-screen operation (raw
// mode, the screen modes, signals from then on acted on by next_key only, so that a save is never
// cut short), and finish. start is open and raw mode at once, for programs without line mode.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "screen/page/text_screen.h"
#include "screen/terminal/profile.h"

namespace vellori {

class Terminal final : public ScreenSink, public KeySource {
public:
    // Ends the process for an ending signal that came before the take-over; called from the
    // signal handler, so it may only do what a handler may (such as _exit). Null: the signal
    // then takes its default action.
    using EndAtOnce = void (*)(int signal);

    // Without a profile: colours from TERM, COLORTERM and NO_COLOR, UTF-8 glyphs, and the
    // terminal's cursor style left alone.
    Terminal();  // standard input and output
    Terminal(int in_fd, int out_fd);
    explicit Terminal(const TerminalProfile& profile);
    Terminal(int in_fd, int out_fd, const TerminalProfile& profile);
    ~Terminal() override;  // restores the terminal if finish was not called

    // Checks that standard input and output are a terminal of at least 80x25 and puts the signal
    // handlers in place, leaving the terminal's modes and screen as they are. On failure returns
    // false with a one-line message (naming both sizes and how much the window must grow, when
    // the terminal is too small) and leaves the terminal as it was.
    bool open(std::string& error, EndAtOnce end);
    // The terminal's width as open found it; 0 before, or when it is no terminal.
    int columns() const;
    // open, and raw mode at once with signals acted on by next_key.
    bool start(std::string& error);

    // Shows the final page with the cursor where the page has it, and restores the terminal's
    // modes as they were before start.
    void finish(const TextPage& page);

    // The signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) that ended the input, or 0.
    int ended_by_signal() const;
    // True when the input ended without a signal: it closed, or reading it failed.
    bool input_lost() const;

    // Whether to ask the terminal for mouse reports while the screen is taken over (the
    // default); false leaves the mouse to the terminal. Set before take_over.
    void set_mouse(bool report);

    void console_text(const char* bytes, std::size_t count) override;
    void take_over() override;
    // False while the terminal is too small for the page and shows its notice instead.
    bool page_shown() const override;
    void present(const TextPage& page) override;
    // Where the profile says the terminal keeps a stack of titles: from the take-over on (and
    // again after a stop) the title from before is saved and this one shown, escaped; the saved
    // one comes back on every way out. Elsewhere nothing is sent.
    void show_title(std::string_view title) override;
    // Holds the page back until next_key finds no whole key waiting, so that a burst of keys
    // (auto-repeat, a paste, a slow link catching up) costs one frame rather than one a key;
    // and while the terminal has not taken the last frame, so that over a slow link one frame
    // of the page as it is by then goes out, rather than one a key queueing behind each other.
    void present_before_key(const TextPage& page) override;
    // The next key, or kKeyEnd once a signal or the end of the input ended the run. Before the
    // take-over it reads one key with the terminal in non-canonical no-echo mode for the read
    // only, and the screen stays as it is (for a question asked in line mode).
    int next_key() override;
    MouseEvent last_mouse() const override;
    // In raw mode (the screen's), after an Esc that the Esc wait gave up on: waits until
    // half a second after that gave up for the rest of the key it may have begun (its window,
    // see KeyReader::after_timed_out). True at once otherwise, and before the take-over.
    bool confirm_escape() override;

    // The write calls made on the terminal so far and the bytes they sent, and the status
    // requests among them (see TerminalProfile::pace_frames).
    std::size_t writes() const;
    std::size_t bytes_written() const;
    std::size_t status_requests() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Text for the person at a terminal width columns wide, as lines ending in '\n': each broken at
// a blank (after ": " or "; " when the clause fits in the line's second half), a word longer than
// a line cut; the lines after the first indented by indent columns where 30 are still left.
std::string wrap_to_width(std::string_view text, int width, int indent);

}  // namespace vellori
