// What the terminal's tests share: a pseudo-terminal whose far side the test plays, a terminal
// started on it, and children run on it to be stopped, continued and killed.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "screen/presenter/presenter.h"
#include "screen/terminal/terminal.h"

namespace vellori::test {

using namespace std::chrono_literals;

// Generous: these only bound a wait that normally ends at once, so a slow machine cannot fail them.
inline constexpr auto kPatience = 10s;

bool eventually(const std::function<bool()>& condition);

bool same_modes(const termios& a, const termios& b);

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
TextPage marked_page();

inline const std::string kSmile(cp437_utf8(0x01));
inline const std::string kClearScreen = "\x1b[2J";

// Starts a terminal on the pty's slave side, failing the test if it cannot.
void start(Terminal& terminal);

// A terminal started on a fresh 80x25 pty whose output is being collected.
struct OnPty {
    Pty pty{80, 25};
    Terminal terminal{pty.slave(), pty.slave()};
    OnPty() {
        pty.start_reading();
        start(terminal);
    }
};

// Runs body in a child process of its own process group (so that a stop signal stops it), with
// the pty's slave as its terminal; returns the child's pid.
pid_t run_child(const std::function<int()>& body);

// Waits for the child to stop or end; returns its status, or nothing if it did neither in time.
std::optional<int> wait_child(pid_t pid);

// Stops the child as the shell's suspend key would; true once it has stopped.
bool stop_child(pid_t pid);

TerminalProfile styled_profile(GlyphForm glyphs);

// A child that starts a terminal with profile on the pty, takes the screen over and ends with
// what then returns; a signal that then raises leaves no core file.
pid_t run_screen_child(const Pty& pty, const TerminalProfile& profile, const std::function<int(Terminal&)>& then);

// A child that takes the screen over and then raises sig, without leaving a core file.
pid_t run_dying_child(const Pty& pty, int sig);

}  // namespace vellori::test
