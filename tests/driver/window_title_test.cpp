// The window's title on a pseudo-terminal that keeps a stack of titles: the set's directory, and
// " (modified)" while there are unsaved changes; the terminal's own title back on every way out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>

#include "tests/driver/pty_run.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

using test::PtyRun;

const std::string kSaveTitle = "\x1b[22;0t";
const std::string kTitleBack = "\x1b[23;0t";
std::string title_bytes(const std::string& text) { return "\x1b]2;" + text + "\x07"; }

class WindowTitle : public test::InEmptySet {
protected:
    void SetUp() override {
        test::InEmptySet::SetUp();
        std::array<char, 4096> here{};
        ASSERT_NE(getcwd(here.data(), here.size()), nullptr);
        dir = here.data();
    }
    // The program with HOME set to home.
    static test::PtyOptions at_home(const char* home) {
        test::PtyOptions options;
        options.env.emplace_back("HOME", home);
        return options;
    }
    std::string dir;
};

// The title names the set's directory, the home directory as "~", and follows the changes: a
// change, a save, an undo back to the saved state.
TEST_F(WindowTitle, NamesTheSetAndSaysWhenItIsModified) {
    const std::string home_parent = dir.substr(0, dir.rfind('/'));
    const struct {
        const char* home;
        std::string name;
    } cases[] = {
        {"/nowhere", dir},
        {dir.c_str(), "~"},
        {home_parent.c_str(), "~" + dir.substr(dir.rfind('/'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        PtyRun run(at_home(c.home));
        const std::string plain = title_bytes("Vellori - " + c.name);
        const std::string modified = title_bytes("Vellori - " + c.name + " (modified)");
        ASSERT_TRUE(run.wait_for(kSaveTitle + plain));
        run.type("e. ");  // object code 1 placed at the cursor: a change
        ASSERT_TRUE(run.wait_for(modified));
        std::size_t seen = run.output().size();
        run.type("s");
        ASSERT_TRUE(run.wait_for(plain, seen));
        seen = run.output().size();
        run.type("\x1b[C u");  // placed beside it, and undone: as saved
        ASSERT_TRUE(run.wait_for(modified, seen));
        ASSERT_TRUE(run.wait_for(plain, seen));
        run.type("\x1b");
        const auto status = run.status();
        ASSERT_TRUE(status && ended_by_exit(*status));
        EXPECT_EQ(exit_code(*status), 0);
        const std::string& out = run.output();
        EXPECT_EQ(out.find(kSaveTitle), out.find("\x1b]2;") - kSaveTitle.size()) << "saved once, just before";
        EXPECT_GT(out.find(kTitleBack), out.rfind("\x1b]2;"));
    }
}

// The terminal's own title comes back however the run ends: Esc, an ending signal, a fatal one;
// and while the editor is stopped, its title again when it goes on.
TEST_F(WindowTitle, EveryWayOutGivesTheTerminalsTitleBack) {
    const std::string shown = kSaveTitle + title_bytes("Vellori - " + dir);
    for (const int sig : {0, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) {
        SCOPED_TRACE(sig);
        PtyRun run(at_home("/nowhere"));
        ASSERT_TRUE(run.wait_for(shown));
        const std::size_t seen = run.output().size();
        if (sig == 0) {
            run.type("\x1b");
        } else {
            kill(run.pid(), sig);
        }
        EXPECT_TRUE(run.wait_for(kTitleBack, seen));
        ASSERT_TRUE(run.status());
    }
    PtyRun run(at_home("/nowhere"));
    ASSERT_TRUE(run.wait_for(shown));
    std::size_t seen = run.output().size();
    kill(run.pid(), SIGTSTP);
    ASSERT_TRUE(run.wait_for(kTitleBack, seen));
    seen = run.output().find(kTitleBack, seen);
    kill(run.pid(), SIGCONT);
    EXPECT_TRUE(run.wait_for(shown, seen));
    run.type("\x1b");
    ASSERT_TRUE(run.status());
}

}  // namespace
}  // namespace vellori
