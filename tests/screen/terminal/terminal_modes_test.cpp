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
#include "tests/wait_status.h"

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
        const pid_t child = run_screen_child(pty, styled_profile(GlyphForm::Utf8), [](Terminal& terminal) {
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
        ASSERT_TRUE(ended && ended_by_signal(*ended));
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
    EXPECT_EQ(terminal.next_key(), scan_value(ScanCode::Up));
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
        ASSERT_TRUE(ended && ended_by_exit(*ended));
    }
    {
        Pty pty(80, 25);
        const pid_t child = run_dying_child(pty, SIGSEGV);
        pty.start_reading();
        const auto ended = wait_child(child);
        ASSERT_TRUE(ended && ended_by_signal(*ended));
        EXPECT_TRUE(pty.wait_for(kMouseOff + "\x1b"
                                             "7"));
    }
}

const std::string kSaveTitle = "\x1b[22;0t";
const std::string kTitleBack = "\x1b[23;0t";
std::string title_bytes(const std::string& text) { return "\x1b]2;" + text + "\x07"; }

TerminalProfile titled_profile(GlyphForm glyphs) {
    TerminalProfile profile;
    profile.presenter.glyphs = glyphs;
    profile.title_stack = true;
    return profile;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Where the terminal keeps a stack of titles: nothing before the take-over; then its own title
// saved once, just before the first one; each new title once; its own back before the reset.
TEST(TerminalOnPty, TheWindowTitleIsShownAndTheTerminalsOwnGivenBack) {
    Pty pty(80, 25);
    pty.start_reading();
    Terminal terminal(pty.slave(), pty.slave(), titled_profile(GlyphForm::Utf8));
    start(terminal);
    terminal.show_title("Vellori - ~/a");
    terminal.console_text("line\n", 5);
    ASSERT_TRUE(pty.wait_for("line"));
    EXPECT_EQ(pty.output(), "line\r\n") << "the title waits for the take-over";
    terminal.take_over();
    ASSERT_TRUE(pty.wait_for(kSaveTitle + title_bytes("Vellori - ~/a")));
    terminal.show_title("Vellori - ~/a");
    terminal.show_title("Vellori - ~/a (modified)");
    ASSERT_TRUE(pty.wait_for(title_bytes("Vellori - ~/a (modified)")));
    terminal.show_title("Vellori - ~/a");
    terminal.finish(marked_page());
    ASSERT_TRUE(eventually([&] { return pty.output().ends_with("\x1b[0m\x1b[?25h"); }));
    const std::string out = pty.output();
    EXPECT_EQ(count_of(out, kSaveTitle), 1u);
    EXPECT_EQ(count_of(out, title_bytes("Vellori - ~/a")), 2u) << "the same title again sends nothing";
    EXPECT_EQ(count_of(out, kTitleBack), 1u);
    EXPECT_GT(out.find(kTitleBack), out.rfind("\x1b]2;"));
    EXPECT_TRUE(out.ends_with(kTitleBack + "\x1b[?2004l" + kMouseOff +
                              "\x1b"
                              "7\x1b[r\x1b"
                              "8\x1b[0m\x1b[?25h"));
}

// No byte of a title can end its string or send a command: controls, DEL, C1 controls and bytes
// of no whole UTF-8 character are escaped; characters beyond ASCII stay where the glyphs are
// UTF-8. A title too long is cut at a whole character or escape.
TEST(TerminalOnPty, TheWindowTitleIsEscaped) {
    const struct {
        std::string title;
        GlyphForm glyphs;
        std::string sent;
    } cases[] = {
        {"x\x1b]2;evil\x07y\x1b\\", GlyphForm::Utf8, "x\\x1B]2;evil\\x07y\\x1B\\"},
        {"caf\xC3\xA9 \xE2\x96\x92 \xF0\x9F\x98\x80", GlyphForm::Utf8, "caf\xC3\xA9 \xE2\x96\x92 \xF0\x9F\x98\x80"},
        {"caf\xC3\xA9", GlyphForm::Ascii, "caf\\xC3\\xA9"},
        {"a\x7F\xC2\x9B\x9C", GlyphForm::Utf8, "a\\x7F\\xC2\\x9B\\x9C"},
        {"\xE2\x96 \xED\xA0\x80 \xC0\xAF", GlyphForm::Utf8, "\\xE2\\x96 \\xED\\xA0\\x80 \\xC0\\xAF"},
        {std::string(600, 'a'), GlyphForm::Utf8, std::string(512, 'a')},
        {std::string(200, '\x01'), GlyphForm::Utf8,
         [] {
             std::string escapes;
             for (int i = 0; i < 128; ++i) escapes += "\\x01";
             return escapes;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        Pty pty(80, 25);
        pty.start_reading();
        Terminal terminal(pty.slave(), pty.slave(), titled_profile(c.glyphs));
        start(terminal);
        terminal.take_over();
        terminal.show_title(c.title);
        EXPECT_TRUE(pty.wait_for(kSaveTitle + title_bytes(c.sent)));
        terminal.finish(marked_page());
    }
}

// A terminal without the stack of titles is sent none: a title there could show as text.
TEST(TerminalOnPty, NoTitleWithoutTheStackOfTitles) {
    OnPty on;
    on.terminal.show_title("Vellori - ~/a");
    on.terminal.take_over();
    on.terminal.show_title("Vellori - ~/a (modified)");
    on.terminal.finish(marked_page());
    ASSERT_TRUE(eventually([&] { return on.pty.output().ends_with("\x1b[0m\x1b[?25h"); }));
    EXPECT_EQ(on.pty.output().find("\x1b]"), std::string::npos);
    EXPECT_EQ(on.pty.output().find("0t"), std::string::npos);
}

// Every other way out gives the terminal's own title back too: the destructor, a stop (the
// editor's title shown again on continuing), and a fatal signal.
TEST(TerminalOnPty, EveryWayOutGivesTheTitleBack) {
    const std::string shown = kSaveTitle + title_bytes("Vellori - ~/a");
    {
        Pty pty(80, 25);
        pty.start_reading();
        {
            Terminal terminal(pty.slave(), pty.slave(), titled_profile(GlyphForm::Utf8));
            start(terminal);
            terminal.take_over();
            terminal.show_title("Vellori - ~/a");
        }
        EXPECT_TRUE(pty.wait_for(shown));
        EXPECT_TRUE(pty.wait_for(kTitleBack + "\x1b[?2004l"));
    }
    {
        Pty pty(80, 25);
        const pid_t child = run_screen_child(pty, titled_profile(GlyphForm::Utf8), [](Terminal& terminal) {
            terminal.show_title("Vellori - ~/a");
            const int key = terminal.next_key();
            terminal.finish(marked_page());
            return key;
        });
        pty.start_reading();
        ASSERT_TRUE(pty.wait_for(shown));
        ASSERT_TRUE(stop_child(child));
        ASSERT_TRUE(pty.wait_for(kTitleBack + "\x1b[?2004l"));
        const std::size_t at_stop = pty.output().size();
        kill(child, SIGCONT);
        EXPECT_TRUE(pty.wait_for(shown, at_stop));
        pty.type("q");
        const auto ended = wait_child(child);
        ASSERT_TRUE(ended && ended_by_exit(*ended));
        EXPECT_EQ(count_of(pty.output(), kTitleBack), 2u);
    }
    {
        Pty pty(80, 25);
        const pid_t child = run_screen_child(pty, titled_profile(GlyphForm::Utf8), [](Terminal& terminal) {
            terminal.show_title("Vellori - ~/a");
            terminal.next_key();
            raise(SIGSEGV);
            return 101;
        });
        pty.start_reading();
        ASSERT_TRUE(pty.wait_for(shown));
        pty.type("a");
        const auto ended = wait_child(child);
        ASSERT_TRUE(ended && ended_by_signal(*ended));
        EXPECT_TRUE(pty.wait_for(kTitleBack + "\x1b[?2004l"));
    }
}

}  // namespace
}  // namespace vellori::test
