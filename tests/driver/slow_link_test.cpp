// The editor over a slow link, on a pseudo-terminal: an arrow key whose rest comes well after its
// Esc moves the cursor and leaves nothing, and an Esc alone still leaves once that rest's window
// has passed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/driver/pty_run.h"
#include "tests/screen/presenter/vterm_screen.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

using namespace std::chrono_literals;
using test::PtyRun;

using SlowLink = test::InEmptySet;

// What the program's output shows, as a terminal shows it.
class Shown {
public:
    explicit Shown(PtyRun& run) : run_(run) {}
    int cursor_col() {
        take_output();
        return screen_.cursor().col;
    }
    // The characters of the bottom row (ASCII ones; others as '?').
    std::string bottom_row() {
        take_output();
        std::string text;
        for (int col = 0; col < 80; ++col) {
            const std::uint32_t c = screen_.cell(24, col).chars[0];
            text += c == 0 ? ' ' : c < 0x80 ? static_cast<char>(c) : '?';
        }
        return text;
    }
    // Reads until the cursor stands in column col of the screen.
    bool cursor_reaches(int col) {
        return soon([&] { return cursor_col() == col; });
    }
    bool bottom_row_shows(const std::string& text) {
        return soon([&] { return bottom_row().find(text) != std::string::npos; });
    }

private:
    void take_output() {
        screen_.feed(std::string_view(run_.output()).substr(fed_));
        fed_ = run_.output().size();
    }
    template <typename Condition>
    bool soon(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + test::kPtyPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            run_.read_for(20ms);
        }
        return true;
    }

    PtyRun& run_;
    test::VtermScreen screen_{25, 80};
    std::size_t fed_ = 0;
};

// The Esc wait is 50 ms, so that each tail comes well after it and well within the half second
// after it in which a tail is still taken as the rest of its key.
TEST_F(SlowLink, AnArrowWhoseRestComesLateMovesTheCursor) {
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "with a change" : "unchanged");
        test::PtyOptions options;
        options.env.emplace_back("ESCDELAY", "50");
        PtyRun run(options);
        ASSERT_TRUE(run.wait_for("Obj_Code:"));
        if (changed) run.type("e ");  // the object mode's code placed at the cursor: the leave question would ask
        Shown shown(run);
        ASSERT_TRUE(shown.cursor_reaches(0));
        int col = 0;
        for (const auto late : {120ms, 300ms, 450ms}) {
            SCOPED_TRACE(late.count());
            run.type("\x1b");
            std::this_thread::sleep_for(late);
            run.type("[C");
            EXPECT_TRUE(shown.cursor_reaches(++col)) << "the cursor is at " << shown.cursor_col();
            EXPECT_TRUE(run.running());
        }
        const std::size_t before_esc = run.output().size();
        EXPECT_EQ(shown.bottom_row().find("Save (Y/N)"), std::string::npos) << "the leave question came up";

        // The Esc key alone leaves (or asks) once the rest of a key could no longer come.
        const auto pressed = std::chrono::steady_clock::now();
        run.type("\x1b");
        if (changed) {
            ASSERT_TRUE(shown.bottom_row_shows("Save (Y/N)")) << shown.bottom_row();
            EXPECT_GE(std::chrono::steady_clock::now() - pressed, 500ms);
            run.type("n");
        } else {
            ASSERT_TRUE(run.wait_for("Thank you", before_esc));
            EXPECT_GE(std::chrono::steady_clock::now() - pressed, 500ms);
        }
        const auto status = run.status();
        ASSERT_TRUE(status && ended_by_exit(*status));
        EXPECT_EQ(exit_code(*status), 0);
    }
}

}  // namespace
}  // namespace vellori
