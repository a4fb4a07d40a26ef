// The terminal run on a pseudo-terminal: modes set and restored, keys, line mode, sizes, signals.
#include "screen/terminal/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "screen/presenter/presenter.h"

namespace vellori {
namespace {

using namespace std::chrono_literals;

// Generous: these only bound a wait that normally ends at once, so a slow machine cannot fail them.
constexpr auto kPatience = 10s;

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// A pseudo-terminal whose far side the test plays: it types on the master and collects all that
// the terminal writes, on a thread of its own so that writes never block on a full buffer.
class Pty {
public:
    Pty(int cols, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        tcgetattr(slave_, &original_);
    }
    ~Pty() {
        stop_reading();
        close_master();
        close(slave_);
    }

    int slave() const { return slave_; }
    const termios& original() const { return original_; }
    termios modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    bool raw() const { return (modes().c_lflag & ICANON) == 0; }

    void start_reading() {
        reader_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd fd = {master_, POLLIN, 0};
                if (poll(&fd, 1, 10) <= 0) continue;
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n <= 0) continue;
                const std::lock_guard lock(mutex_);
                output_.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    void stop_reading() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }
    void close_master() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    void type(const std::string& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void resize(int cols, int rows) const {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    std::string output() {
        const std::lock_guard lock(mutex_);
        return output_;
    }
    // Waits until what arrived from position `from` on holds text.
    bool wait_for(const std::string& text, std::size_t from = 0) {
        return eventually([&] { return output().find(text, from) != std::string::npos; });
    }

private:
    int master_ = -1;
    int slave_ = -1;
    termios original_{};
    std::thread reader_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::string output_;
};

// A page with something to recognise: a smiling face (0x01) at the top left.
TextPage marked_page() {
    TextPage page;
    page.cells[0] = 0x01;
    page.cells[1] = 0x1F;
    page.cursor_col = 5;
    page.cursor_row = 12;
    return page;
}

const std::string kSmile(cp437_utf8(0x01));
const std::string kClearScreen = "\x1b[2J";

// Starts a terminal on the pty's slave side, failing the test if it cannot.
void start(Terminal& terminal) {
    std::string error;
    ASSERT_TRUE(terminal.start(error)) << error;
}

// A terminal started on a fresh 80x25 pty whose output is being collected.
struct OnPty {
    Pty pty{80, 25};
    Terminal terminal{pty.slave(), pty.slave()};
    OnPty() {
        pty.start_reading();
        start(terminal);
    }
};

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

TEST(TerminalOnPty, KeysTypedOnTheFarSideComeOutDecoded) {
    OnPty on;
    Pty& pty = on.pty;
    Terminal& terminal = on.terminal;
    // Ctrl-C arrives as a key: raw mode raises no signal for it.
    pty.type("\x1bOPa\x03\x1b[17;2~\r\x7f\x1bq");
    for (int expected : {0, 59, int{'a'}, 0x03, 0, 89, 0x0D, 0x08, 0, 16}) EXPECT_EQ(terminal.next_key(), expected);
    pty.type("\x1b");
    EXPECT_EQ(terminal.next_key(), 0x1B);  // after the Esc wait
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
        int scan;
    } cases[] = {{"\x1b[1", "5~", 63}, {"\x1b", "OP", 59}, {"\x1b", "x", 45}};
    for (const auto& c : cases) {
        pty.type(c.first);
        std::thread rest([&] {
            std::this_thread::sleep_for(50ms);
            pty.type(c.second);
        });
        EXPECT_EQ(terminal.next_key(), 0);
        EXPECT_EQ(terminal.next_key(), c.scan);
        rest.join();
    }
    terminal.finish(TextPage{});
}

TEST(TerminalOnPty, SignalsFromOutsideEndTheInputForGood) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        OnPty on;
        Pty& pty = on.pty;
        Terminal& terminal = on.terminal;
        raise(sig);
        EXPECT_EQ(terminal.next_key(), kKeyEnd);
        pty.type("a");
        EXPECT_EQ(terminal.next_key(), kKeyEnd);
        EXPECT_EQ(terminal.ended_by_signal(), sig);
        terminal.finish(TextPage{});
        EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    }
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

// Runs body in a child process of its own process group (so that a stop signal stops it), with
// the pty's slave as its terminal; returns the child's pid.
pid_t run_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        _exit(body());
    }
    return pid;
}

// Waits for the child to stop or end; returns its status, or nothing if it did neither in time.
std::optional<int> wait_child(pid_t pid) {
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG | WUNTRACED) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    return status;
}

// Stops the child as the shell's suspend key would; true once it has stopped.
bool stop_child(pid_t pid) {
    kill(pid, SIGTSTP);
    const auto stopped = wait_child(pid);
    return stopped && WIFSTOPPED(*stopped);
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

TerminalProfile styled_profile(GlyphForm glyphs) {
    TerminalProfile profile;
    profile.presenter.glyphs = glyphs;
    profile.cursor_style = true;
    return profile;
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

TEST(TerminalOnPty, StopRestoresTheTerminalAndContinueRepaints) {
    Pty pty(80, 25);
    const pid_t child = run_child([&] {
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        if (!terminal.start(error)) return 100;
        terminal.take_over();
        terminal.present(marked_page());
        const int key = terminal.next_key();
        terminal.finish(marked_page());
        return key;
    });
    pty.start_reading();
    ASSERT_TRUE(eventually([&] { return pty.raw() && pty.output().find(kSmile) != std::string::npos; }));

    ASSERT_TRUE(stop_child(child));
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    ASSERT_TRUE(pty.wait_for("\x1b[?25h\x1b[25;1H\r\n"));
    const std::size_t at_stop = pty.output().size();

    kill(child, SIGCONT);
    ASSERT_TRUE(eventually([&] { return pty.raw(); }));
    ASSERT_TRUE(pty.wait_for(kSmile, at_stop));
    EXPECT_NE(pty.output().find(kClearScreen, at_stop), std::string::npos);
    pty.type("q");
    const auto ended = wait_child(child);
    ASSERT_TRUE(ended && WIFEXITED(*ended));
    EXPECT_EQ(WEXITSTATUS(*ended), 'q');
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
}

// A question asked in line mode is shown again when the run is continued after a stop: the
// shell's "Stopped" and "fg" lines have pushed it away, and its key is still awaited.
TEST(TerminalOnPty, ContinueShowsTheLineModeQuestionAgain) {
    Pty pty(80, 25);
    const pid_t child = run_child([&] {
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        if (!terminal.open(error, nullptr)) return 100;
        const std::string text = "Done.\nRestore? R or D";
        terminal.console_text(text.data(), text.size());
        return terminal.next_key();
    });
    pty.start_reading();
    ASSERT_TRUE(eventually([&] { return pty.raw() && pty.output().find("R or D") != std::string::npos; }));
    ASSERT_TRUE(stop_child(child));
    const std::size_t at_stop = pty.output().size();
    kill(child, SIGCONT);
    EXPECT_TRUE(pty.wait_for("\rRestore? R or D", at_stop));
    EXPECT_EQ(pty.output().find("Done.", at_stop), std::string::npos) << "only the open line";
    ASSERT_TRUE(eventually([&] { return pty.raw(); }));
    pty.type("r");
    const auto ended = wait_child(child);
    ASSERT_TRUE(ended && WIFEXITED(*ended));
    EXPECT_EQ(WEXITSTATUS(*ended), 'r');
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
}

// A child that takes the screen over and then raises sig, without leaving a core file.
pid_t run_dying_child(const Pty& pty, int sig) {
    return run_child([&pty, sig] {
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        if (!terminal.start(error)) return 100;
        terminal.take_over();
        raise(sig);
        return 101;
    });
}

TEST(TerminalOnPty, FatalSignalsRestoreTheModesAndStillEndTheProcess) {
    // Crashes, and every other signal whose default ends the process.
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                    SIGSYS, SIGTRAP, SIGPWR, SIGSTKFLT}) {
        SCOPED_TRACE(sig);
        Pty pty(80, 25);
        const pid_t child = run_dying_child(pty, sig);
        pty.start_reading();
        const auto ended = wait_child(child);
        ASSERT_TRUE(ended && WIFSIGNALED(*ended));
        EXPECT_EQ(WTERMSIG(*ended), sig);
        EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
        ASSERT_TRUE(pty.wait_for(kClearScreen));
        EXPECT_TRUE(pty.wait_for("\x1b[0m\x1b[?25h", pty.output().find(kClearScreen)));
    }
}

// The shell's "Segmentation fault" and its prompt come after the last bytes written: below the
// page, as after a stop, rather than over the middle of the map.
TEST(TerminalOnPty, ACrashLeavesTheCursorBelowThePage) {
    Pty pty(80, 25);
    const pid_t child = run_dying_child(pty, SIGSEGV);
    pty.start_reading();
    const auto ended = wait_child(child);
    ASSERT_TRUE(ended && WIFSIGNALED(*ended));
    // The modes are the shell's again by then, so its output processing may add a CR to the LF.
    const std::string below = "\x1b[?25h\x1b[25;1H";
    ASSERT_TRUE(eventually([&] { return pty.output().ends_with("\n"); }));
    const std::string out = pty.output();
    const std::size_t at = out.rfind(below);
    ASSERT_NE(at, std::string::npos);
    const std::string rest = out.substr(at + below.size());
    EXPECT_TRUE(rest == "\r\n" || rest == "\r\r\n") << rest;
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

// A child that opens the terminal as the editor does, prints a line and then is held in a step
// that never ends (a load that hangs), until a signal ends it. Killed if a test leaves it behind.
struct LoadingChild {
    pid_t pid;
    explicit LoadingChild(const Pty& pty);
    ~LoadingChild() {
        // Only a child not yet waited for is still ours: the number of one waited for may already
        // be another process's, on a busy machine within moments.
        if (waitpid(pid, nullptr, WNOHANG) != 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

pid_t run_loading_child(const Pty& pty) {
    return run_child([&pty] {
        Terminal terminal(pty.slave(), pty.slave());
        std::string error;
        if (!terminal.open(error, [](int sig) { _exit(128 + sig); })) return 100;
        terminal.console_text("Loading\n", 8);
        int never[2];
        if (pipe(never) != 0) return 101;
        char byte = 0;
        while (read(never[0], &byte, 1) != 0) {}
        return 102;
    });
}

LoadingChild::LoadingChild(const Pty& pty) : pid(run_loading_child(pty)) {}

// An ending signal ends a load at once; a stop takes its default course, and the load goes on
// when continued.
TEST(TerminalOnPty, SignalsActOnALoadAtOnce) {
    const std::vector<int> cases[] = {{SIGINT}, {SIGTERM}, {SIGHUP}, {SIGQUIT}, {SIGTSTP, SIGTERM}};
    for (const std::vector<int>& signals : cases) {
        SCOPED_TRACE(signals.front());
        Pty pty(80, 25);
        const LoadingChild loading(pty);
        pty.start_reading();
        // Line-mode text goes through the terminal's own output processing, as the shell has it.
        ASSERT_TRUE(pty.wait_for("Loading\r\n"));
        for (int sig : signals) {
            kill(loading.pid, sig);
            if (sig != SIGTSTP) continue;
            const auto stopped = wait_child(loading.pid);
            ASSERT_TRUE(stopped && WIFSTOPPED(*stopped));
            kill(loading.pid, SIGCONT);
        }
        const auto ended = wait_child(loading.pid);
        ASSERT_TRUE(ended && WIFEXITED(*ended)) << "still loading, or killed by the signal";
        EXPECT_EQ(WEXITSTATUS(*ended), 128 + signals.back());
        EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
        EXPECT_EQ(pty.output().find('\x1b'), std::string::npos) << "nothing to reset";
    }
}

// At a question asked in line mode the signal ends the key read, so the start-up ends its own way.
TEST(TerminalOnPty, ASignalEndsAKeyReadBeforeTheTakeOver) {
    Pty pty(80, 25);
    Terminal terminal(pty.slave(), pty.slave());
    std::string error;
    ASSERT_TRUE(terminal.open(error, nullptr)) << error;
    std::thread sender([&] {
        if (eventually([&] { return pty.raw(); })) kill(getpid(), SIGTERM);
    });
    EXPECT_EQ(terminal.next_key(), kKeyEnd);
    sender.join();
    EXPECT_EQ(terminal.ended_by_signal(), SIGTERM);
    EXPECT_FALSE(terminal.input_lost());
    EXPECT_TRUE(same_modes(pty.modes(), pty.original()));
    terminal.finish(TextPage{});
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

// A terminal started with an Esc wait of ms (ESCDELAY), and an Esc typed that the wait gave up on.
struct AfterTimedOutEsc {
    struct EscDelay {
        explicit EscDelay(const char* ms) { setenv("ESCDELAY", ms, 1); }
    } delay;
    OnPty on;
    explicit AfterTimedOutEsc(const char* ms) : delay(ms) {
        unsetenv("ESCDELAY");
        on.pty.type("\x1b");
        EXPECT_EQ(on.terminal.next_key(), 0x1B);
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
    EXPECT_EQ(terminal.next_key(), 77);

    pty.type("\x1b");
    EXPECT_EQ(terminal.next_key(), 0x1B);
    pty.type("[D");
    terminal.finish(TextPage{});
    int unread = -1;
    ASSERT_EQ(ioctl(pty.slave(), FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 0);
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
}  // namespace vellori
