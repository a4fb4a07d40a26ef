// Frames held back while keys wait: a burst ends on the same screen with far fewer writes, keys
// typed one at a time each get their frame, and a half-typed sequence never hides the last one.
// And while the terminal has not taken the last frame: the next waits for the answer to its
// status request, or for the write end to take more, and then shows the page as it is by then.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "screen/presenter/presenter.h"
#include "screen/terminal/terminal.h"
#include "tests/screen/presenter/vterm_screen.h"

namespace vellori {
namespace {

using namespace std::chrono_literals;

// A small editing loop on the page, enough to need every kind of frame: letters are written at
// the cursor in a colour of their own and move it on, arrows move it, Enter scrolls the top 24
// rows up by one, q ends. Returns the number of keys read, q included.
int edit_until_q(Screen& screen) {
    int keys = 0;
    for (;;) {
        const Key key = read_key(screen);
        ++keys;
        if (key.is_end() || key.is('q')) return keys;
        TextPage& page = screen.page;
        int col = page.cursor_col;
        int row = page.cursor_row;
        if (key.is_special()) {
            col = (col + key.is(ScanCode::Right) - key.is(ScanCode::Left) + kScreenCols) % kScreenCols;
            row = (row + key.is(ScanCode::Down) - key.is(ScanCode::Up) + kScreenRows) % kScreenRows;
        } else if (key.is(kEnter)) {
            scroll_up(screen, 0, 0, 79, 23, 1, 0x1E);
        } else {
            put_glyph(screen, key.code(), 0x10 + key.code() % 0x60);
            col = (col + 1) % kScreenCols;
        }
        set_cursor(screen, col, row);
    }
}

// The bytes of a long run of typing: text, arrows in runs that cross the page's edges, scrolls.
std::string burst_keys() {
    std::string keys;
    const char* arrows[] = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOB"};
    for (int i = 0; i < 400; ++i) {
        if (i % 37 == 0) {
            keys += '\r';
        } else if (i % 3 == 0) {
            keys += arrows[(i / 30) % 5];
        } else {
            keys += static_cast<char>('a' + i % 16);  // never q
        }
    }
    return keys;
}

// The far side of a pty: it types and reads back all that the terminal on the near side writes.
class FarSide {
public:
    FarSide() {
        winsize size{};
        size.ws_col = kScreenCols;
        size.ws_row = kScreenRows;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
    }
    ~FarSide() {
        close(master_);
        close(slave_);
    }
    int slave() const { return slave_; }
    void type(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n <= 0) std::abort();
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Reads what has come within wait; true when anything came.
    bool read_for(std::chrono::milliseconds wait) {
        pollfd fd = {master_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    }
    // Reads until done is set and nothing more comes.
    void read_until(const std::atomic<bool>& done) {
        while (read_for(20ms) || !done) {}
    }
    // Reads until the output holds count status requests in all; false when they did not come.
    bool read_requests(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (requests() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            read_for(5ms);
        }
        return true;
    }
    std::size_t requests() const {
        std::size_t n = 0;
        for (std::size_t at = output.find(kRequest); at != std::string::npos; at = output.find(kRequest, at + 1)) ++n;
        return n;
    }
    // The answer a terminal gives to a status request once it has taken every byte before it.
    void answer() const { type("\x1b[0n"); }
    // What the terminal has still to read.
    int unread_input() const {
        int count = 0;
        ioctl(slave_, FIONREAD, &count);
        return count;
    }
    std::string output;
    static constexpr std::string_view kRequest = "\x1b[5n";

private:
    int master_ = -1;
    int slave_ = -1;
};

// Counts the times the editor went idle: each time, it is about to show the page and wait for a
// key, so a key typed after that is a key typed one at a time, however late its frame arrives.
class IdleCount final : public IdleWatcher {
public:
    void idle() override { ++times_; }
    int times() const { return times_; }

private:
    std::atomic<int> times_ = 0;
};

struct PtyRun {
    std::string output;
    TextPage final_page;
    std::size_t writes = 0;
    int keys = 0;
};

// Runs the loop on a terminal on the pty; type plays the far side while it runs, and may watch
// the editor go idle.
template <typename Typist>
PtyRun run_on_pty(Typist type) {
    FarSide far;
    Terminal terminal(far.slave(), far.slave());
    std::string error;
    EXPECT_TRUE(terminal.start(error)) << error;
    IdleCount idle;
    terminal.watch_idle(&idle);
    Screen screen;
    screen.sink = &terminal;
    screen.keys = &terminal;
    PtyRun run;
    std::atomic<bool> done = false;
    std::size_t writes_before = 0;
    std::thread editor([&] {
        set_cursor(screen, 0, 0);
        writes_before = terminal.writes();
        run.keys = edit_until_q(screen);
        run.writes = terminal.writes() - writes_before;
        terminal.finish(screen.page);
        done = true;
    });
    type(far, idle);
    if (::testing::Test::HasFatalFailure()) far.type("q");  // a typist that gave up still ends the run
    far.read_until(done);
    editor.join();
    run.output = far.output;
    run.final_page = screen.page;
    return run;
}

std::string shown_difference(const PtyRun& run, ColourMode mode) {
    test::VtermScreen vt(kScreenRows, kScreenCols);
    vt.feed(run.output);
    return vt.difference_from(run.final_page, mode);
}

class TerminalBurst : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        unsetenv("NO_COLOR");
    }
    const ColourMode mode = ColourMode::Palette256;
};

// A status request still unanswered when the run ends: its answer, coming a moment later, is
// taken by the editor and not left for the shell, which would print it on its line.
TEST_F(TerminalBurst, AnAnswerOwedAtTheEndIsNotLeftForTheShell) {
    FarSide far;
    Terminal terminal(far.slave(), far.slave());
    std::string error;
    ASSERT_TRUE(terminal.start(error)) << error;
    terminal.take_over();
    TextPage page;
    page.cells[0] = 'A';
    terminal.present(page);
    ASSERT_TRUE(far.read_requests(1));
    std::thread late([&far] {
        std::this_thread::sleep_for(30ms);
        far.answer();
    });
    terminal.finish(page);
    late.join();
    far.read_for(20ms);
    // The shell reads its line raw, as a line editor does: then a partial line is there to read.
    termios raw{};
    tcgetattr(far.slave(), &raw);
    cfmakeraw(&raw);
    tcsetattr(far.slave(), TCSANOW, &raw);
    EXPECT_EQ(far.unread_input(), 0) << "the answer was left for the shell";
}

TEST_F(TerminalBurst, EndsOnTheSameScreenWithFewWrites) {
    const std::string keys = burst_keys() + "q";
    const PtyRun burst = run_on_pty([&](FarSide& far, const IdleCount&) { far.type(keys); });
    // The same keys, each typed once the editor has gone idle after the one before and its frame
    // has begun to arrive. Waiting for the editor rather than for a pause in the output: under
    // load the pty may hand a frame over in parts with any gap between them.
    const PtyRun one_by_one = run_on_pty([&](FarSide& far, const IdleCount& idle) {
        const auto idle_and_shown = [&](int idle_before, std::size_t shown_before) {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (idle.times() <= idle_before || far.output.size() <= shown_before) {
                if (std::chrono::steady_clock::now() > deadline) return false;
                far.read_for(5ms);  // reading on, so a large frame never blocks the editor
            }
            return true;
        };
        ASSERT_TRUE(idle_and_shown(0, 0)) << "the screen not taken over";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const int idle_before = idle.times();
            const std::size_t shown_before = far.output.size();
            const std::size_t key_length = keys[i] == '\x1b' ? 3 : 1;
            far.type(std::string_view(keys).substr(i, key_length));
            i += key_length - 1;
            if (keys[i] != 'q') {
                ASSERT_TRUE(idle_and_shown(idle_before, shown_before)) << "no frame after key " << i;
            }
        }
    });
    ASSERT_EQ(burst.keys, one_by_one.keys);
    EXPECT_EQ(burst.final_page.cells, one_by_one.final_page.cells);
    EXPECT_EQ(shown_difference(burst, mode), "");
    EXPECT_EQ(shown_difference(one_by_one, mode), "");
    // Every key but q moves or writes, so typed one at a time each has a frame of its own.
    EXPECT_GE(one_by_one.writes, static_cast<std::size_t>(one_by_one.keys - 1));
    EXPECT_LT(burst.writes * 20, static_cast<std::size_t>(burst.keys)) << burst.writes << " writes";
    EXPECT_LT(burst.output.size(), one_by_one.output.size());
}

// The frame before a half-typed sequence shows while the rest of it is awaited, however long the
// Esc wait, and the sequence still decodes whole when its rest comes.
TEST_F(TerminalBurst, AnUnfinishedSequenceDoesNotHoldBackTheFrame) {
    setenv("ESCDELAY", "10000", 1);
    const PtyRun run = run_on_pty([&](FarSide& far, const IdleCount&) {
        far.read_for(2s);
        far.type("xyz\x1b[");
        const std::string z(cp437_utf8('z'));
        const auto deadline = std::chrono::steady_clock::now() + 8s;
        while (far.output.find(z) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            far.read_for(50ms);
        EXPECT_NE(far.output.find(z), std::string::npos) << "the frame waited for the sequence";
        far.type("Bq");
    });
    unsetenv("ESCDELAY");
    EXPECT_EQ(run.final_page.cursor_row, 1) << "the arrow down came through whole";
    EXPECT_EQ(run.final_page.cursor_col, 3);
    EXPECT_EQ(shown_difference(run, mode), "");
}

// The far side answers the first screen's request late, as a slow link would: from then on each
// frame asks, and the next waits for the answer. Keys typed meanwhile all take effect, and once
// the answer comes one frame of the page as it is by then goes out.
TEST_F(TerminalBurst, AFrameWaitsUntilTheTerminalHasTakenTheLastOne) {
    const PtyRun run = run_on_pty([&](FarSide& far, const IdleCount& idle) {
        ASSERT_TRUE(far.read_requests(1)) << "no request with the first screen";
        std::this_thread::sleep_for(100ms);
        far.answer();
        const auto type_when_idle = [&](const char* key) {
            const int before = idle.times();
            far.type(key);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (idle.times() <= before && std::chrono::steady_clock::now() < deadline) far.read_for(5ms);
        };
        type_when_idle("a");
        ASSERT_TRUE(far.read_requests(2)) << "the frame for a asks";
        const std::size_t before = far.output.size();
        type_when_idle("b");
        type_when_idle("c");
        type_when_idle("\x1b[B");
        while (far.read_for(200ms)) {}
        EXPECT_EQ(far.output.size(), before) << "frames went out before the answer";
        far.answer();
        ASSERT_TRUE(far.read_requests(3)) << "no frame after the answer";
        while (far.read_for(200ms)) {}
        EXPECT_EQ(far.requests(), 3u) << "one frame for the three keys";
        test::VtermScreen vt(kScreenRows, kScreenCols);
        vt.feed(far.output);
        EXPECT_EQ(vt.cell(0, 2).chars[0], static_cast<std::uint32_t>(cp437_utf8('c')[0]));
        EXPECT_EQ(vt.cursor().row, 1);
        far.answer();
        far.type("q");
    });
    EXPECT_EQ(run.keys, 5);  // read_key values, the scan code of the arrow not counted
    EXPECT_EQ(shown_difference(run, mode), "");
}

// With a request out when the run ends, leaving waits for its answer, so that the shell never
// reads it as typing.
TEST_F(TerminalBurst, LeavingTakesTheAnswerToTheLastRequest) {
    int unread_after = -1;
    const PtyRun run = run_on_pty([&](FarSide& far, const IdleCount&) {
        ASSERT_TRUE(far.read_requests(1));
        std::this_thread::sleep_for(100ms);
        far.answer();
        far.type("a");
        ASSERT_TRUE(far.read_requests(2));
        far.type("q");
        std::this_thread::sleep_for(300ms);
        far.answer();
        while (far.read_for(200ms)) {}
        unread_after = far.unread_input();
    });
    EXPECT_EQ(unread_after, 0) << "the answer was left for the shell";
    EXPECT_EQ(shown_difference(run, mode), "");
}

// A far side that takes nothing for a while: the terminal's writes would block, yet every key is
// read and carried out meanwhile, and once the far side reads again the screen ends as the page.
TEST_F(TerminalBurst, KeysAreReadWhileTheTerminalTakesNothing) {
    FarSide far;
    Terminal terminal(far.slave(), far.slave());
    std::string error;
    ASSERT_TRUE(terminal.start(error)) << error;
    Screen screen;
    screen.sink = &terminal;
    screen.keys = &terminal;
    std::atomic<int> keys_read = 0;
    std::atomic<bool> done = false;
    std::thread editor([&] {
        std::mt19937 rng(5);
        // Every key repaints the page in colours varying by cell: frames of many kilobytes.
        for (Key key = read_key(screen); !key.is_end() && !key.is('q'); key = read_key(screen)) {
            for (int row = 0; row < kScreenRows; ++row) {
                for (int col = 0; col < kScreenCols; ++col) {
                    set_cursor(screen, col, row);
                    put_glyph(screen, 0xB0 + static_cast<int>(rng() % 3), static_cast<int>(rng() % 256));
                }
            }
            set_cursor(screen, key.code() % kScreenCols, 0);
            ++keys_read;
        }
        terminal.finish(screen.page);
        done = true;
    });
    far.read_for(500ms);
    // Each key once the one before is carried out, so that each has a frame to send.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (const char key : std::string("abcdefghij")) {
        const int before = keys_read;
        far.type(std::string(1, key));
        while (keys_read == before && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(keys_read, 10) << "the editor waited on a write";
    far.type("q");
    far.read_until(done);
    editor.join();
    test::VtermScreen vt(kScreenRows, kScreenCols);
    vt.feed(far.output);
    EXPECT_EQ(vt.difference_from(screen.page, mode), "");
}

}  // namespace
}  // namespace vellori
