// The program under the terminal types of terminfo: refused with one line and status 1 where
// the cursor cannot be addressed; elsewhere run on a pseudo-terminal, whose bytes show the
// colours, erasing, cursor style and glyphs that the type and the locale call for.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "mapset/save/save.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

// The environment variable set (or unset, for a null value) while the object lives.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvSetting() {
        if (before_) {
            setenv(name_, before_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Each test in a directory of its own, where the program finds the set (and takes its lock).
class TerminalTypes : public test::InTempDir {};

TEST_F(TerminalTypes, RefusedWhenTheCursorCannotMove) {
    const struct {
        const char* term;
        const char* message;
    } cases[] = {
        {"dumb", "vellori: TERM=dumb cannot move the cursor; set TERM to your terminal's type\n"},
        {nullptr, "vellori: TERM is not set"},
        {"", "vellori: TERM is not set"},
        {"no-such-terminal-type",
         "vellori: TERM=no-such-terminal-type is unknown to terminfo, or cannot move the cursor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(unset)");
        const EnvSetting term("TERM", c.term);
        const test::ProgramRun run = test::run_program("");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

// The program started on a pty of cols columns and rows rows, under term and locale; master is
// the pty's far side.
pid_t start_on_pty(unsigned short cols, unsigned short rows, const char* term, const char* locale, int& master) {
    winsize size{};
    size.ws_col = cols;
    size.ws_row = rows;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", term, 1);
        setenv("LC_ALL", locale, 1);
        unsetenv("COLORTERM");
        unsetenv("NO_COLOR");
        execl(VELLORI_BINARY, "vellori", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Every terminal too small is told how much the window must grow, in lines of its width (so no
// line wraps in the middle of a word), the lines after the first under the message's start where
// the width leaves room. Most terminals open at 80x24.
TEST_F(TerminalTypes, TheRefusalOfASmallTerminalFitsIt) {
    const struct {
        unsigned short cols, rows;
        const char* out;
    } cases[] = {
        {80, 24,
         "vellori: this terminal is 80x24; Vellori needs 80x25:\r\n"
         "         make the window one row taller\r\n"},
        {79, 25,
         "vellori: this terminal is 79x25; Vellori needs 80x25:\r\n"
         "         make the window one column wider\r\n"},
        {40, 10,
         "vellori: this terminal is 40x10;\r\n"
         "         Vellori needs 80x25:\r\n"
         "         make the window 40 columns\r\n"
         "         wider and 15 rows taller\r\n"},
        {20, 5,
         "vellori: this\r\n"
         "terminal is 20x5;\r\n"
         "Vellori needs 80x25:\r\n"
         "make the window 60\r\n"
         "columns wider and 20\r\n"
         "rows taller\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        int master = -1;
        const pid_t child = start_on_pty(c.cols, c.rows, "xterm-256color", "C.UTF-8", master);
        std::string out;
        std::array<char, 4096> chunk;
        for (ssize_t n; (n = read(master, chunk.data(), chunk.size())) > 0;)
            out.append(chunk.data(), static_cast<std::size_t>(n));
        close(master);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(ended_by_exit(status));
        EXPECT_EQ(exit_code(status), 1);
        EXPECT_EQ(out, c.out);
    }
}

// The program's output on an 80x25 pty from start to end: the editor's first screen, then Esc
// (the set is unchanged, so it leaves at once) and the exit screen. Empty when it did not end.
std::string run_on_pty(const char* term, const char* locale) {
    int master = -1;
    const pid_t child = start_on_pty(80, 25, term, locale, master);
    std::string out;
    bool esc_sent = false;
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 50) <= 0) continue;
        std::array<char, 4096> chunk;
        const ssize_t n = read(master, chunk.data(), chunk.size());
        if (n <= 0) {  // the program is ending: it closed the pty
            closed = true;
            break;
        }
        out.append(chunk.data(), static_cast<std::size_t>(n));
        if (!esc_sent && out.find("Obj_Code:") != std::string::npos) {
            esc_sent = write(master, "\x1b", 1) == 1;
        }
    }
    close(master);
    int status = 0;
    if (!closed) kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return ended_by_exit(status) && exit_code(status) == 0 ? out : std::string();
}

// What the SGR sequences of out select: any colour, 256-colour palette entries.
struct Colours {
    bool any = false;
    bool palette = false;
    bool reverse = false;
};

// Calls f with the parameters and the final byte of every control sequence (ESC [ digits and
// semicolons, then one byte) in out.
template <typename F>
void for_each_sequence(const std::string& out, F f) {
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
        if (end < out.size()) f(out.substr(at + 2, end - at - 2), out[end]);
    }
}

bool erases(const std::string& out) {
    bool found = false;
    for_each_sequence(out, [&](const std::string& params, char final) {
        found = found || final == 'X' || (final == 'K' && params.find(';') == std::string::npos);
    });
    return found;
}

Colours colours_in(const std::string& out) {
    Colours found;
    for_each_sequence(out, [&](const std::string& params, char final) {
        if (final != 'm') return;
        found.palette =
            found.palette || params.find("38;5;") != std::string::npos || params.find("48;5;") != std::string::npos;
        std::size_t at = 0;
        while (at <= params.size()) {
            const std::size_t end = std::min(params.find(';', at), params.size());
            const int p = std::atoi(params.substr(at, end - at).c_str());
            found.any = found.any || (p >= 30 && p <= 48 && p != 39) || (p >= 90 && p <= 107);
            found.reverse = found.reverse || p == 7;
            at = end + 1;
        }
    });
    return found;
}

TEST_F(TerminalTypes, EachGetsWhatItCanShow) {
    auto store = std::make_unique<LevelStore>();
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    const struct {
        const char* term;
        const char* locale;
        bool colours, palette, erases, cursor_style, ascii, title;
    } cases[] = {
        {"xterm-256color", "C.UTF-8", true, true, true, true, false, true},
        {"tmux-256color", "C.UTF-8", true, true, false, true, false, true},
        {"screen", "C.UTF-8", true, false, false, false, false, false},
        {"linux", "C.UTF-8", true, false, true, false, false, false},
        {"vt100", "C.UTF-8", false, false, false, false, false, false},
        {"xterm-256color", "C", true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("TERM=") + c.term + " LC_ALL=" + c.locale);
        const std::string out = run_on_pty(c.term, c.locale);
        ASSERT_NE(out.find("Obj_Code:"), std::string::npos) << "no editor screen, or no normal end";
        const Colours colours = colours_in(out);
        EXPECT_EQ(colours.any, c.colours);
        EXPECT_EQ(colours.palette, c.palette);
        // Without colour the panel's values show in reverse video.
        if (!c.colours) {
            EXPECT_TRUE(colours.reverse);
        }
        EXPECT_EQ(erases(out), c.erases);
        EXPECT_EQ(out.find("\x1b[2 q") != std::string::npos, c.cursor_style);
        EXPECT_EQ(out.find("\x1b[0 q") != std::string::npos, c.cursor_style);
        const bool beyond_ascii =
            std::any_of(out.begin(), out.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
        EXPECT_EQ(beyond_ascii, !c.ascii);
        EXPECT_EQ(out.find("not UTF-8 (ANSI_X3.4-1968): the glyphs are shown in ASCII") != std::string::npos, c.ascii);
        // The window's title where the terminal keeps a stack of titles, its own back at the end;
        // elsewhere not one byte of it (no OSC at all).
        const std::size_t title = out.find("\x1b[22;0t\x1b]2;Vellori - ");
        EXPECT_EQ(title != std::string::npos, c.title);
        EXPECT_EQ(out.find("\x1b]") != std::string::npos, c.title);
        EXPECT_EQ(out.find("\x1b[23;0t") != std::string::npos && out.find("\x1b[23;0t") > title, c.title);
    }
}

}  // namespace
}  // namespace vellori
