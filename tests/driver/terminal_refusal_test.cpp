// The program refuses a terminal that cannot address the cursor with one line and status 1,
// before it touches the terminal or loads the map set.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace vellori {
namespace {

struct Refusal {
    int status = -1;
    std::string err;
};

// Runs the editor with the given environment settings, stderr collected and stdout dropped.
Refusal run_with(const std::string& env) {
    const std::string command = "env " + env + " '" + VELLORI_BINARY + "' / 2>&1 >/dev/null </dev/null";
    Refusal run;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 512> chunk;
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.err.append(chunk.data(), n);
    const int wait_status = ::pclose(pipe);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return run;
}

TEST(TerminalRefusal, TerminalsThatCannotMoveTheCursor) {
    const struct {
        const char* env;
        const char* message;
    } cases[] = {
        {"TERM=dumb", "vellori: TERM=dumb cannot move the cursor; set TERM to your terminal's type\n"},
        {"-u TERM", "vellori: TERM is not set"},
        {"TERM=", "vellori: TERM is not set"},
        {"TERM=no-such-terminal-type", "vellori: TERM=no-such-terminal-type is unknown to terminfo, or cannot move the cursor\n"},
    };
    for (const auto& c : cases) {
        const Refusal run = run_with(c.env);
        EXPECT_EQ(run.status, 1) << c.env;
        EXPECT_TRUE(run.err.starts_with(c.message)) << c.env << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

}  // namespace
}  // namespace vellori
