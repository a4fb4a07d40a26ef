// The program run on a pseudo-terminal, as a user at a terminal runs it: what it writes, the
// keys typed into it, how it ends.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mapset/save/save.h"
#include "tests/driver/program_run.h"
#include "tests/mapset/support.h"

namespace vellori::test {

using namespace std::chrono_literals;

// The user a test runs the program as when it needs a second one (it must run as root).
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Generous: these bound waits that normally end at once.
inline constexpr auto kPtyPatience = 20s;

// How the program is started: its arguments, the environment it gets beside the test's own, the
// pty's size and a file size limit.
struct PtyOptions {
    std::vector<const char*> args{};
    std::vector<std::pair<const char*, const char*>> env = {{"TERM", "xterm-256color"}};
    unsigned short cols = 80;
    unsigned short rows = 25;
    std::optional<rlim_t> file_limit{};
    bool as_nobody = false;  // the program runs as the user nobody, group nogroup
};

// The program run on a pty in the current directory.
class PtyRun {
public:
    explicit PtyRun(const PtyOptions& options = {}) {
        winsize size{};
        size.ws_col = options.cols;
        size.ws_row = options.rows;
        const char* program = options.as_nobody ? program_for_nobody().c_str() : VELLORI_BINARY;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            for (const auto& [name, value] : options.env) setenv(name, value, 1);
            if (options.as_nobody && (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)) {
                _exit(126);
            }
            if (options.file_limit) {
                const rlimit limit = {*options.file_limit, *options.file_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<const char*> argv = {"vellori"};
            argv.insert(argv.end(), options.args.begin(), options.args.end());
            argv.push_back(nullptr);
            execv(program, const_cast<char* const*>(argv.data()));
            _exit(127);
        }
    }
    ~PtyRun() {
        if (!status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // The far side goes away, as when a remote connection drops or the window is closed.
    void hang_up() {
        close(master_);
        master_ = -1;
    }

    pid_t pid() const { return pid_; }
    void type(const std::string& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    termios modes() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

    // Reads what the program writes until text arrives after `from`, or the program closes the pty.
    bool wait_for(const std::string& text, std::size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + kPtyPatience;
        while (out_.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
        }
        return true;
    }
    // Reads what the program writes for a while.
    void read_for(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until && read_some()) {}
    }
    // Reads to the end and returns the wait status, or nothing if the program did not end in time.
    std::optional<int> status() {
        const auto deadline = std::chrono::steady_clock::now() + kPtyPatience;
        while (master_ >= 0 && read_some() && std::chrono::steady_clock::now() < deadline) {}
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return status_ = status;
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }
    bool running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }
    const std::string& output() const { return out_; }

private:
    // False once the pty is closed on the program's side.
    bool read_some() {
        pollfd fd = {master_, POLLIN, 0};
        if (poll(&fd, 1, 20) <= 0) return true;
        std::array<char, 4096> chunk;
        const ssize_t n = read(master_, chunk.data(), chunk.size());
        if (n <= 0) return false;
        out_.append(chunk.data(), static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string out_;
    std::optional<int> status_;
};

// Each test in a directory of its own that holds a map set of empty levels, where the program
// finds the set (and takes its lock).
class InEmptySet : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        auto store = std::make_unique<LevelStore>();
        ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    }
};

// What the editor's first screen shows, once it is drawn.
inline const std::string kFirstScreen = "Obj_Code:";

// A fresh directory holding a saved set with one wall on level 1, as it was saved in map_before.
class InSavedSet : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        auto store = std::make_unique<LevelStore>();
        store->map_plane[cell_index(0, 1, 1)] = 0x01;
        ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
        map_before = read_file("maptemp.wl1");
    }
    Bytes map_before;
};

}  // namespace vellori::test
