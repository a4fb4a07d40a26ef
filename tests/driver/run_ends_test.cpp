// The program's ways out on a pseudo-terminal: signals while editing end it with their status and
// the terminal put back; a file size limit fails a save without ending the run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "mapset/save/save.h"
#include "tests/driver/pty_run.h"
#include "tests/mapset/support.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

using namespace std::chrono_literals;
using test::kPtyPatience;
using test::PtyRun;

using RunEnds = test::InSavedSet;
using test::kFirstScreen;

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
        ASSERT_TRUE(status && ended_by_exit(*status));
        EXPECT_EQ(exit_code(*status), 128 + sig);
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
    ASSERT_TRUE(status && ended_by_exit(*status));
    EXPECT_EQ(exit_code(*status), 128 + SIGHUP);
    EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
}

// Before the editor's screen is shown, at a question the start-up asks in line mode, Ctrl-C is
// the signal it is in a shell: the run ends at once, the terminal as it was, nothing touched.
TEST_F(RunEnds, CtrlCAtAStartUpQuestionEndsTheRun) {
    {
        PtyRun editing;
        ASSERT_TRUE(editing.wait_for(kFirstScreen));
        editing.type("ee. ");  // map mode, code 1, placed: a change
        const auto deadline = std::chrono::steady_clock::now() + kPtyPatience;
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
    ASSERT_TRUE(status && ended_by_exit(*status));
    EXPECT_EQ(exit_code(*status), 128 + SIGINT);
    const termios modes = asked.modes();
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    EXPECT_TRUE(std::filesystem::exists(".vellori.journal"));
    EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
}

// Over the limit the writes fail: the save says so and the editing goes on, its changes kept.
TEST_F(RunEnds, AFileSizeLimitFailsTheSaveAndTheRunGoesOn) {
    test::PtyOptions limited;
    limited.file_limit = 16;
    PtyRun run(limited);
    ASSERT_TRUE(run.wait_for(kFirstScreen));
    run.type("e ");  // a change: the object mode's code placed at the cursor
    run.type("s");
    ASSERT_TRUE(run.wait_for("Save failed"));
    EXPECT_TRUE(run.running());
    run.type("\x1b");
    ASSERT_TRUE(run.wait_for("Save (Y/N)"));
    run.type("n");
    const auto status = run.status();
    ASSERT_TRUE(status && ended_by_exit(*status)) << "ended by a signal";
    EXPECT_EQ(exit_code(*status), 0);
    EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
}

TEST_F(RunEnds, AFileSizeLimitFailsAResave) {
    test::PtyOptions limited;
    limited.args = {"--resave"};
    limited.file_limit = 16;
    PtyRun run(limited);
    const auto status = run.status();
    ASSERT_TRUE(status && ended_by_exit(*status)) << "ended by a signal";
    EXPECT_NE(exit_code(*status), 0);
    EXPECT_EQ(test::read_file("maptemp.wl1"), map_before);
}

// A directory without a set ends the editor with a line that names it, escaped: a name that
// holds a terminal's commands sends none to the terminal.
TEST_F(RunEnds, ADirectoryWithoutASetIsNamedEscaped) {
    const std::string name = "x\x1b]2;owned\x07";
    std::filesystem::create_directory(name);
    PtyRun run(test::PtyOptions{.args = {name.c_str()}});
    const auto status = run.status();
    ASSERT_TRUE(status && ended_by_exit(*status));
    EXPECT_NE(exit_code(*status), 0);
    EXPECT_NE(run.output().find("/x\\x1B]2;owned\\x07 ("), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find(name), std::string::npos) << "the name reached the terminal as it is";
}

}  // namespace
}  // namespace vellori
