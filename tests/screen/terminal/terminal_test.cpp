// The Terminal on a pseudo-terminal: the terminals it refuses, line-mode text, the take-over, and
// the page through resizes and a terminal too small for it.
#include "screen/terminal/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "pty_harness.h"

namespace vellori::test {
namespace {

// Each size is told how much the window must grow.
TEST(TerminalOnPty, RefusesTerminalsTooSmallNamingBothSizes) {
    const struct {
        int cols, rows;
        const char* error;
    } cases[] = {
        {70, 20, "this terminal is 70x20; Vellori needs 80x25: make the window 10 columns wider and 5 rows taller"},
        {79, 40, "this terminal is 79x40; Vellori needs 80x25: make the window one column wider"},
        {120, 24, "this terminal is 120x24; Vellori needs 80x25: make the window one row taller"},
        {79, 25, "this terminal is 79x25; Vellori needs 80x25: make the window one column wider"},
        {40, 10, "this terminal is 40x10; Vellori needs 80x25: make the window 40 columns wider and 15 rows taller"},
        {3, 1, "this terminal is 3x1; Vellori needs 80x25: make the window 77 columns wider and 24 rows taller"},
    };
    for (const auto& c : cases) {
        Pty pty(c.cols, c.rows);
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        EXPECT_FALSE(terminal.start(error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    }
}

TEST(TerminalOnPty, RefusesWhatIsNotATerminal) {
    Pty pty(80, 25);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::string error;
    EXPECT_FALSE(Terminal(pipe_fds[0], pty.slave()).start(error));
    EXPECT_EQ(error, "standard input is not a terminal; Vellori needs one");
    EXPECT_FALSE(Terminal(pty.slave(), pipe_fds[1]).start(error));
    EXPECT_EQ(error, "standard output is not a terminal; Vellori needs one");
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

TEST(TerminalOnPty, LineModeTextArrivesAsUtf8WithCrLf) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    const std::string text = "Loading\n\xb1\xb1\x01\r";
    terminal.console_text(text.data(), text.size());
    const std::string expected = "Loading\r\n\xe2\x96\x92\xe2\x96\x92" + kSmile + "\r";
    ASSERT_TRUE(pty.wait_for(expected));
    EXPECT_EQ(pty.output(), expected);
    terminal.finish(TextPage{});
}

TEST(TerminalOnPty, TakeOverClearsTheNormalScreenAndFinishLeavesTheCursor) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    terminal.take_over();
    ASSERT_TRUE(pty.wait_for(kClearScreen));
    terminal.present(marked_page());
    ASSERT_TRUE(pty.wait_for(kSmile));
    terminal.finish(marked_page());
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    // The last bytes reset colours, scroll region and cursor visibility, but keep the cursor where the
    // last page put it.
    EXPECT_TRUE(eventually([&] {
        return pty.output().ends_with(
            "\x1b"
            "7\x1b[r\x1b"
            "8\x1b[0m\x1b[?25h");
    }));
    const std::string out = pty.output();
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "the alternate screen is never used";
    EXPECT_EQ(out.find("\x1b[?47h"), std::string::npos);
}

TEST(TerminalOnPty, ShrinkingShowsANoticeAndGrowingRepaintsEverything) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    terminal.take_over();
    terminal.present(marked_page());
    ASSERT_TRUE(pty.wait_for(kSmile));

    pty.resize(70, 20);
    raise(SIGWINCH);
    pty.type("a");
    EXPECT_EQ(terminal.next_key(), 'a');
    ASSERT_TRUE(pty.wait_for("Vellori needs 80x25; this terminal is 70x20"));
    const std::size_t small = pty.output().size();
    terminal.present(marked_page());  // nothing is drawn into a terminal too small for the page

    pty.resize(100, 30);
    raise(SIGWINCH);
    pty.type("b");
    EXPECT_EQ(terminal.next_key(), 'b');
    ASSERT_TRUE(pty.wait_for(kSmile, small));
    // The notice's last lines may still be on their way when its first has come: the repaint
    // is what follows the clear, and the page comes after it.
    const std::string out = pty.output();
    const std::size_t clear = out.find("\x1b[0m\x1b[H" + kClearScreen, small);
    ASSERT_NE(clear, std::string::npos) << "cleared before the page";
    EXPECT_NE(out.find(kSmile, clear), std::string::npos) << "cleared before the page";
    terminal.finish(marked_page());
}

// An 80-column terminal a row or more short, as most open, is told how to fix it.
TEST(TerminalOnPty, RefusesAnEightyColumnTerminalNamingTheFix) {
    const struct {
        int rows;
        const char* error;
    } cases[] = {
        {24, "this terminal is 80x24; Vellori needs 80x25: make the window one row taller"},
        {20, "this terminal is 80x20; Vellori needs 80x25: make the window 5 rows taller"},
    };
    for (const auto& c : cases) {
        Pty pty(80, c.rows);
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        EXPECT_FALSE(terminal.start(error));
        EXPECT_EQ(error, c.error);
    }
}

// While the terminal is too small, the notice says so whole, wrapped to one column less than its
// width (so nothing wraps or scrolls), and names the fix; where the rows cannot hold all of it,
// the line on the keys goes first, then the sizes, and the fix stays.
TEST(TerminalOnPty, TheSmallTerminalNoticeIsWrappedAndNamesTheFix) {
    const std::string notice_clear = "\x1b[0m\x1b[H" + kClearScreen;
    const struct {
        int cols, rows;
        std::string notice;  // after the clear
    } cases[] = {
        {79, 25,
         "Vellori needs 80x25; this terminal is 79x25\x1b[2;1HKeys are ignored until it is larger"
         "\x1b[3;1HMake the window one column wider"},
        {80, 24,
         "Vellori needs 80x25; this terminal is 80x24\x1b[2;1HKeys are ignored until it is larger"
         "\x1b[3;1HMake the window one row taller"},
        {40, 10,
         "Vellori needs 80x25;\x1b[2;1Hthis terminal is 40x10\x1b[3;1HKeys are ignored until it is larger"
         "\x1b[4;1HMake the window 40 columns wider and 15\x1b[5;1Hrows taller"},
        {40, 4,
         "Vellori needs 80x25;\x1b[2;1Hthis terminal is 40x4\x1b[3;1HMake the window 40 columns wider and 21"
         "\x1b[4;1Hrows taller"},
        {20, 5, "Make the window 60\x1b[2;1Hcolumns wider and\x1b[3;1H20 rows taller"},
        {10, 2, "Make the\x1b[2;1Hwindow 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        OnPty on;
        on.terminal.take_over();
        on.terminal.present(marked_page());
        ASSERT_TRUE(on.pty.wait_for(kSmile));
        const std::size_t shown = on.pty.output().size();
        on.pty.resize(c.cols, c.rows);
        raise(SIGWINCH);
        on.pty.type("a");
        EXPECT_EQ(on.terminal.next_key(), 'a');
        ASSERT_TRUE(on.pty.wait_for(c.notice, shown)) << on.pty.output().substr(shown);
        // The page's frame may end after its smile only once the pty is read (a busy machine
        // holds it back): the notice is what follows the clear.
        const std::string out = on.pty.output();
        const std::size_t clear = out.find(notice_clear, shown);
        ASSERT_NE(clear, std::string::npos) << out.substr(shown);
        EXPECT_EQ(out.substr(clear), notice_clear + c.notice);
        on.terminal.finish(TextPage{});
    }
}

TEST(TerminalOnPty, LineModeTextInAsciiWhenTheProfileSaysSo) {
    Pty pty(80, 25);
    pty.start_reading();
    Terminal terminal(pty.slave(), pty.slave(), styled_profile(GlyphForm::Ascii));
    start(terminal);
    const std::string text = "Loading\n\xb1\xb1\x01\r";
    terminal.console_text(text.data(), text.size());
    ASSERT_TRUE(pty.wait_for("Loading\r\n%%o\r"));
    terminal.finish(TextPage{});
}

TEST(TerminalOnPty, TheSmallTerminalNoticeSaysKeysAreIgnored) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    EXPECT_TRUE(terminal.page_shown()) << "line mode shows what it prints";
    terminal.take_over();
    EXPECT_TRUE(terminal.page_shown());
    pty.resize(70, 20);
    raise(SIGWINCH);
    pty.type("a");
    EXPECT_EQ(terminal.next_key(), 'a');
    EXPECT_TRUE(
        pty.wait_for("Vellori needs 80x25; this terminal is 70x20\x1b[2;1HKeys are ignored until it is larger"));
    EXPECT_FALSE(terminal.page_shown());
    pty.resize(80, 25);
    raise(SIGWINCH);
    pty.type("b");
    EXPECT_EQ(terminal.next_key(), 'b');
    EXPECT_TRUE(terminal.page_shown());
    terminal.finish(TextPage{});
}

}  // namespace
}  // namespace vellori::test
