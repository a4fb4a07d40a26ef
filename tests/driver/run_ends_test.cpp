// The program's ways out on a pseudo-terminal: signals while editing end it with their status and
// the terminal put back; a file size limit fails a save without ending the run.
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
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mapset/save/save.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using namespace std::chrono_literals;

// Generous: these bound waits that normally end at once.
constexpr auto kPatience = 20s;

// The program run on an 80x25 pty in the current directory, under a file size limit if given.
class PtyRun {
public:
    explicit PtyRun(std::optional<rlim_t> file_limit = std::nullopt, const std::vector<const char*>& args = {}) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            if (file_limit) {
                const rlimit limit = {*file_limit, *file_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<const char*> argv = {"vellori"};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.push_back(nullptr);
            execv(VELLORI_BINARY, const_cast<char* const*>(argv.data()));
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
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (out_.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
        }
        return true;
    }
    // Reads to the end and returns the wait status, or nothing if the program did not end in time.
    std::optional<int> status() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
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
        if (poll(&fd, 1, 50) <= 0) return true;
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

class RunEnds : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        auto store = std::make_unique<LevelStore>();
        store->map_plane[cell_index(0, 1, 1)] = 0x01;
        ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
        map_before = test::read_file("maptemp.wl1");
    }
    std::vector<std::uint8_t> map_before;
};

const std::string kFirstScreen = "Obj_Code:";
const std::string kExitScreen = "Thank you";

TEST_F(RunEnds, ASignalWhileEditingEndsWithItsStatus) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        PtyRun run;
        ASSERT_TRUE(run.wait_for(kFirstScreen));
        const std::size_t shown = run.output().size();
        kill(run.pid(), sig);
        EXPECT_TRUE(run.wait_for(kExitScreen, shown)) << "the normal way out, exit screen and all";
        const auto status = run.status();
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 128 + sig);
        EXPECT_TRUE(run.output().ends_with("\x1b[0m\x1b[?25h"));
        EXPECT_NE(run.modes().c_lflag & ICANON, 0u) << "the terminal's own modes are back";
        EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
    }
}

TEST_F(RunEnds, AHangUpEndsAsItsSignal) {
    PtyRun run;
    ASSERT_TRUE(run.wait_for(kFirstScreen));
    run.type("e ");  // unsaved: nothing asks, nothing is saved
    run.hang_up();
    const auto status = run.status();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGHUP);
    EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
}

// Before the editor's screen is shown, at a question the start-up asks in line mode, Ctrl-C is
// the signal it is in a shell: the run ends at once, the terminal as it was, nothing touched.
TEST_F(RunEnds, CtrlCAtAStartUpQuestionEndsTheRun) {
    {
        PtyRun editing;
        ASSERT_TRUE(editing.wait_for(kFirstScreen));
        editing.type("ee. ");  // map mode, code 1, placed: a change
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!std::filesystem::exists(".vellori.journal") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        kill(editing.pid(), SIGHUP);
        ASSERT_TRUE(editing.status());
    }
    ASSERT_TRUE(std::filesystem::exists(".vellori.journal"));
    PtyRun asked;
    ASSERT_TRUE(asked.wait_for("R to restore them"));
    EXPECT_EQ(asked.output().find("\x1b[2J"), std::string::npos) << "the screen is not taken over";
    asked.type("\x03");
    const auto status = asked.status();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGINT);
    const termios modes = asked.modes();
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_TRUE(std::filesystem::exists(".vellori.journal"));
    EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
}

// Over the limit the writes fail: the save says so and the editing goes on, its changes kept.
TEST_F(RunEnds, AFileSizeLimitFailsTheSaveAndTheRunGoesOn) {
    PtyRun run(16);
    ASSERT_TRUE(run.wait_for(kFirstScreen));
    run.type("e ");  // a change: the object mode's code placed at the cursor
    run.type("s");
    ASSERT_TRUE(run.wait_for("Save failed"));
    EXPECT_TRUE(run.running());
    run.type("\x1b");
    ASSERT_TRUE(run.wait_for("Save (Y/N)"));
    run.type("n");
    const auto status = run.status();
    ASSERT_TRUE(status && WIFEXITED(*status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
}

TEST_F(RunEnds, AFileSizeLimitFailsAResave) {
    PtyRun run(16, {"--resave"});
    const auto status = run.status();
    ASSERT_TRUE(status && WIFEXITED(*status)) << "ended by a signal";
    EXPECT_NE(WEXITSTATUS(*status), 0);
    EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
}

}  // namespace
}  // namespace vellori
