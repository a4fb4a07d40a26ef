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

TEST(TerminalOnPty, RefusesTerminalsTooSmallNamingBothSizes) {
    const struct {
        int cols, rows;
        const char* error;
    } cases[] = {
        {70, 20, "terminal is 70x20; Vellori needs at least 80x25"},
        {79, 40, "terminal is 79x40; Vellori needs at least 80x25"},
        {120, 24, "terminal is 120x24; Vellori needs at least 80x25"},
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
    const std::string repaint = pty.output().substr(small);
    EXPECT_TRUE(repaint.starts_with("\x1b[0m\x1b[H" + kClearScreen)) << "cleared before the page";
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
