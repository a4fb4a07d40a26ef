// The tty's modes and the screen modes on a pseudo-terminal: raw mode and every field given back,
// the shell's modes until the take-over, and the cursor style, pastes and mouse on every way out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <csignal>
#include <string>
#include <thread>

#include "pty_harness.h"
#include "screen/terminal/terminal.h"

namespace vellori::test {
namespace {

TEST(TerminalOnPty, StartSetsRawModeAndFinishRestoresEveryField) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    const termios raw = pty.modes();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    terminal.finish(TextPage{});
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    // It never took the screen over, so nothing was cleared.
    EXPECT_EQ(pty.output().find(kClearScreen), std::string::npos);
}

TEST(TerminalOnPty, DestructorRestoresWhenFinishWasNotCalled) {
    Pty pty(80, 25);
    pty.start_reading();
    {
        Terminal terminal(pty.slave(), pty.slave());
        start(terminal);
        terminal.take_over();
    }
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    EXPECT_TRUE(pty.wait_for("\x1b[?25h"));
}

const std::string kBlockCursor = "\x1b[2 q";
const std::string kOwnCursor = "\x1b[0 q";

// A steady block cursor from the take-over on, and the terminal's own style back on the way out:
// at the end, at a stop (and the block again when continued), and after a fatal signal. Without
// a profile that says the terminal takes it, the style is left alone.
TEST(TerminalOnPty, CursorStyleIsSetWhileEditingAndGivenBack) {
    for (bool styled : {true, false}) {
        Pty pty(80, 25);
        pty.start_reading();
        Terminal terminal(pty.slave(), pty.slave(), styled ? styled_profile(GlyphForm::Utf8) : TerminalProfile{});
        start(terminal);
        EXPECT_EQ(pty.output().find(" q"), std::string::npos) << "not before the take-over";
        terminal.take_over();
        terminal.present(marked_page());
        ASSERT_TRUE(pty.wait_for(kSmile));
        terminal.finish(marked_page());
        const std::string end =
            "\x1b"
            "7\x1b[r\x1b"
            "8\x1b[0m\x1b[?25h";
        EXPECT_TRUE(eventually([&] { return pty.output().ends_with(end); }));
        const std::string out = pty.output();
        EXPECT_EQ(out.find(kBlockCursor) != std::string::npos, styled);
        EXPECT_EQ(out.ends_with(kOwnCursor + end), styled);
        EXPECT_EQ(out.find(" q") == std::string::npos, !styled);
    }
    {
        Pty pty(80, 25);
        const pid_t child = run_child([&] {
            const rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            Terminal terminal(pty.slave(), pty.slave(), styled_profile(GlyphForm::Utf8));
            std::string error;
            if (!terminal.start(error)) return 100;
            terminal.take_over();
            terminal.next_key();
            raise(SIGSEGV);
            return 101;
        });
        pty.start_reading();
        ASSERT_TRUE(pty.wait_for(kBlockCursor));
        ASSERT_TRUE(stop_child(child));
        ASSERT_TRUE(pty.wait_for(kOwnCursor + "\x1b"
                                              "7"));
        const std::size_t at_stop = pty.output().size();
        kill(child, SIGCONT);
        ASSERT_TRUE(pty.wait_for(kBlockCursor, at_stop));
        const std::size_t continued = pty.output().size();
        pty.type("a");
        const auto ended = wait_child(child);
        ASSERT_TRUE(ended && WIFSIGNALED(*ended));
        EXPECT_TRUE(pty.wait_for(kOwnCursor, continued));
    }
}

// Before the take-over the terminal is the shell's: open changes nothing, and a key asked for in
// line mode is read unseen in non-canonical mode for that read alone, the signal keys kept.
TEST(TerminalOnPty, OpenLeavesTheTerminalAloneUntilTheTakeOver) {
    Pty pty(80, 25);
    pty.start_reading();
    Terminal terminal(pty.slave(), pty.slave());
    std::string error;
    ASSERT_TRUE(terminal.open(error, nullptr)) << error;
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));

    // Types bytes once the key read has the terminal, as a person answering the question would.
    const auto answer = [&](const std::string& bytes) {
        int key = kKeyEnd;
        std::thread asking([&] { key = terminal.next_key(); });
        if (eventually([&] { return pty.raw(); })) {
            const termios reading = pty.modes();
            EXPECT_EQ(reading.c_lflag & (ICANON | ECHO), 0u);
            EXPECT_NE(reading.c_lflag & ISIG, 0u) << "Ctrl-C still ends the run";
            EXPECT_EQ(reading.c_cc[VMIN], 1);
        } else {
            ADD_FAILURE() << "the key read never took the terminal";
        }
        pty.type(bytes);
        asking.join();
        return key;
    };
    EXPECT_EQ(answer("r"), 'r');
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    // A paste answers nothing: pastes are marked for the read.
    EXPECT_EQ(answer("\x1b[200~d\x1b[201~\x1b[A"), 0);
    EXPECT_EQ(terminal.next_key(), 72);
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    const std::string marked = "\x1b[?2004h\x1b[?2004l";
    EXPECT_TRUE(eventually([&] { return pty.output() == marked + marked; }))
        << "nothing is drawn or reset before the take-over";

    // Typed before a question was shown, so no answer to it.
    pty.type("d");
    EXPECT_TRUE(eventually([&] { return pty.output().ends_with("d"); })) << "echoed, as the shell has it";
    terminal.console_text("?", 1);
    EXPECT_EQ(answer("r"), 'r');

    // Typed while the set loaded, so meant for no screen the user has seen: dropped.
    pty.type("c");
    terminal.take_over();
    EXPECT_TRUE(pty.raw());
    ASSERT_TRUE(pty.wait_for(kClearScreen));
    pty.type("x");
    EXPECT_EQ(terminal.next_key(), 'x');
    terminal.finish(marked_page());
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
}

// Replies and pastes the terminal sends, once the screen is taken over, give no keys; bracketed
// paste is asked for at the take-over and given back, first, on the way out.
TEST(TerminalOnPty, RepliesAndPastesGiveNoKeys) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    terminal.take_over();
    ASSERT_TRUE(pty.wait_for("\x1b[?2004h"));
    pty.type(
        "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"
        "\x1b[200~clear c\r" +
        std::string(600, 'c') + "\x1b[201~q");
    EXPECT_EQ(terminal.next_key(), 'q');
    terminal.finish(marked_page());
    EXPECT_TRUE(eventually([&] {
        return pty.output().ends_with(
            "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b"
            "7\x1b[r\x1b"
            "8\x1b[0m\x1b[?25h");
    }));
}

const std::string kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const std::string kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// The mouse is reported only while the editor's screen is shown: asked for at the take-over,
// and given back (before the reset of the other modes) on the way out.
TEST(TerminalOnPty, MouseReportsWhileTheScreenIsShown) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    pty.type("\x1b[<0;3;4Ma");
    EXPECT_EQ(terminal.next_key(), 'a') << "a report before the take-over is dropped";
    EXPECT_EQ(pty.output().find(kMouseOn), std::string::npos);
    terminal.take_over();
    ASSERT_TRUE(pty.wait_for(kMouseOn));
    pty.type("\x1b[<0;3;4M\x1b[<32;5;4M");
    EXPECT_EQ(terminal.next_key(), kKeyMouse);
    EXPECT_EQ(terminal.last_mouse(), (MouseEvent{MouseAction::Press, MouseButton::Left, 2, 3}));
    EXPECT_EQ(terminal.next_key(), kKeyMouse);
    EXPECT_EQ(terminal.last_mouse(), (MouseEvent{MouseAction::Drag, MouseButton::Left, 4, 3}));
    terminal.finish(marked_page());
    EXPECT_TRUE(eventually([&] {
        return pty.output().ends_with(kMouseOff +
                                      "\x1b"
                                      "7\x1b[r\x1b"
                                      "8\x1b[0m\x1b[?25h");
    }));
}

TEST(TerminalOnPty, WithoutTheMouseNothingIsAskedFor) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    terminal.set_mouse(false);
    terminal.take_over();
    pty.type("\x1b[<0;3;4Mq");
    EXPECT_EQ(terminal.next_key(), 'q');
    terminal.finish(marked_page());
    ASSERT_TRUE(eventually([&] { return pty.output().ends_with("\x1b[?25h"); }));
    EXPECT_EQ(pty.output().find("\x1b[?100"), std::string::npos);
}

// Every other way out gives the mouse back too: the destructor, a stop (asked for again on
// continuing), and a fatal signal.
TEST(TerminalOnPty, EveryWayOutGivesTheMouseBack) {
    {
        Pty pty(80, 25);
        pty.start_reading();
        {
            Terminal terminal(pty.slave(), pty.slave());
            start(terminal);
            terminal.take_over();
        }
        EXPECT_TRUE(pty.wait_for(kMouseOff + "\x1b"
                                             "7"));
    }
    {
        Pty pty(80, 25);
        const pid_t child = run_child([&] {
            Terminal terminal(pty.slave(), pty.slave());
            std::string error;
            if (!terminal.start(error)) return 100;
            terminal.take_over();
            const int key = terminal.next_key();
            terminal.finish(marked_page());
            return key;
        });
        pty.start_reading();
        ASSERT_TRUE(pty.wait_for(kMouseOn));
        ASSERT_TRUE(stop_child(child));
        ASSERT_TRUE(pty.wait_for(kMouseOff + "\x1b"
                                             "7"));
        const std::size_t at_stop = pty.output().size();
        kill(child, SIGCONT);
        EXPECT_TRUE(pty.wait_for(kMouseOn, at_stop));
        pty.type("q");
        const auto ended = wait_child(child);
        ASSERT_TRUE(ended && WIFEXITED(*ended));
    }
    {
        Pty pty(80, 25);
        const pid_t child = run_dying_child(pty, SIGSEGV);
        pty.start_reading();
        const auto ended = wait_child(child);
        ASSERT_TRUE(ended && WIFSIGNALED(*ended));
        EXPECT_TRUE(pty.wait_for(kMouseOff + "\x1b"
                                             "7"));
    }
}

}  // namespace
}  // namespace vellori::test
