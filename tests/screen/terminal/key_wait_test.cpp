// The key wait on a pseudo-terminal: keys typed on the far side decoded, sequences split across
// reads or past the Esc wait, and the input that closes or hangs up.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "pty_harness.h"
#include "screen/terminal/terminal.h"

namespace vellori::test {
namespace {

TEST(TerminalOnPty, KeysTypedOnTheFarSideComeOutDecoded) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    // Ctrl-C arrives as a key: raw mode raises no signal for it.
    pty.type("\x1bOPa\x03\x1b[17;2~\r\x7f\x1bq");
    for (int expected :
         {0, scan_value(ScanCode::F1), int{'a'}, int{kCtrlC}, 0, scan_value(function_key(6, ScanCode::ShiftF1)),
          int{kEnter}, int{kBackspace}, 0, scan_value(ScanCode::AltQ)}) {
        EXPECT_EQ(terminal.next_key(), expected);
    }
    pty.type("\x1b");
    EXPECT_EQ(terminal.next_key(), kEsc);  // after the Esc wait
    terminal.finish(TextPage{});
}

// ESCDELAY sets how long the rest of a sequence (or the letter of an Alt key) may take to come.
TEST(TerminalOnPty, ASequenceSplitAcrossReadsDecodesTheSame) {
    setenv("ESCDELAY", "5000", 1);  // each second half comes well within it
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    unsetenv("ESCDELAY");
    const struct {
        std::string first, second;
        ScanCode scan;
    } cases[] = {{"\x1b[1", "5~", ScanCode::F5}, {"\x1b", "OP", ScanCode::F1}, {"\x1b", "x", ScanCode::AltX}};
    for (const auto& c : cases) {
        pty.type(c.first);
        std::thread rest([&] {
            std::this_thread::sleep_for(50ms);
            pty.type(c.second);
        });
        EXPECT_EQ(terminal.next_key(), 0);
        EXPECT_EQ(terminal.next_key(), scan_value(c.scan));
        rest.join();
    }
    terminal.finish(TextPage{});
}

TEST(TerminalOnPty, HangUpEndsTheInput) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    pty.stop_reading();
    pty.close_master();
    EXPECT_EQ(terminal.next_key(), kKeyEnd);
    EXPECT_EQ(terminal.ended_by_signal(), 0);
}

TEST(TerminalOnPty, ClosedInputIsLostInputWithoutASignal) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    pty.stop_reading();
    pty.close_master();
    EXPECT_EQ(terminal.next_key(), kKeyEnd);
    EXPECT_TRUE(terminal.input_lost());
}

// A terminal started with an Esc wait of ms (ESCDELAY), and an Esc typed that the wait gave up on.
struct AfterTimedOutEsc {
    struct EscDelay {
        explicit EscDelay(const char* ms) { setenv("ESCDELAY", ms, 1); }
    } delay;
    OnPty on;
    explicit AfterTimedOutEsc(const char* ms) : delay(ms) {
        unsetenv("ESCDELAY");
        on.pty.type("\x1b");
        EXPECT_EQ(on.terminal.next_key(), kEsc);
    }
};

// Over a link that holds the rest of a key back past the Esc wait: the Esc is given, and the
// rest is still the key it belongs to; on the way out it is read rather than left to the shell.
TEST(TerminalOnPty, TheRestOfAKeyAfterTheEscWait) {
    AfterTimedOutEsc after("50");
    Pty& pty = after.on.pty;
    Terminal& terminal = after.on.terminal;
    std::this_thread::sleep_for(150ms);
    pty.type("[C");
    EXPECT_EQ(terminal.next_key(), 0);
    EXPECT_EQ(terminal.next_key(), scan_value(ScanCode::Right));

    pty.type("\x1b");
    EXPECT_EQ(terminal.next_key(), kEsc);
    pty.type("[D");
    terminal.finish(TextPage{});
    int unread = -1;
    ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 0);
}

// An Esc about to leave is confirmed only once the window for the rest of its key has passed:
// a rest that comes in it, however late after the Esc wait, makes it no Esc key, and the key it
// belongs to comes next; a key of its own that comes confirms it at once.
TEST(TerminalOnPty, ConfirmingAnEscWaitsForTheRestOfItsKey) {
    for (const auto late : {120ms, 300ms, 450ms}) {
        SCOPED_TRACE(late.count());
        const auto typed = std::chrono::steady_clock::now();
        AfterTimedOutEsc after("50");
        std::thread rest([&] {
            std::this_thread::sleep_until(typed + late);
            after.on.pty.type("[C");
        });
        EXPECT_FALSE(after.on.terminal.confirm_escape());
        EXPECT_EQ(after.on.terminal.next_key(), 0);
        EXPECT_EQ(after.on.terminal.next_key(), scan_value(ScanCode::Right));
        rest.join();
        after.on.terminal.finish(TextPage{});
    }
    {
        AfterTimedOutEsc after("50");
        const auto given = std::chrono::steady_clock::now();
        EXPECT_TRUE(after.on.terminal.confirm_escape());
        EXPECT_GE(std::chrono::steady_clock::now() - given, 400ms) << "the Esc alone, once the window passed";
        EXPECT_TRUE(after.on.terminal.confirm_escape()) << "asked again: at once";
        after.on.terminal.finish(TextPage{});
    }
    {
        AfterTimedOutEsc after("50");
        std::thread other([&] {
            std::this_thread::sleep_for(100ms);
            after.on.pty.type("x");
        });
        EXPECT_TRUE(after.on.terminal.confirm_escape());
        EXPECT_EQ(after.on.terminal.next_key(), 'x');
        other.join();
        after.on.terminal.finish(TextPage{});
    }
}

// A slow link may split the rest of the key that the leaving Esc began once more: ESC, then '[',
// then 'C'. The shell gets none of it.
TEST(TerminalOnPty, TheRestOfTheLeavingKeyInTwoPieces) {
    AfterTimedOutEsc after("20");
    Pty& pty = after.on.pty;
    Terminal& terminal = after.on.terminal;
    pty.type("[");
    std::thread leaving([&] { terminal.finish(TextPage{}); });
    std::this_thread::sleep_for(100ms);
    pty.type("C");
    leaving.join();
    // Back in the shell's canonical mode a byte without its newline is not counted as readable.
    termios reading = pty.modes();
    reading.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &reading), 0);
    int unread = -1;
    ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 0);
}

}  // namespace
}  // namespace vellori::test
