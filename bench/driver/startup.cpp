// Start-up through a real pty: the time from starting the editor on a map set to its first full
// screen, beside cat writing the same bytes to the same kind of pty, and the editor's peak memory.
// Each further set is timed in the same runs, to the first screen at which the editor waits (the
// question that a journal of unsaved changes asks, say), beside the first set.
//
//     bench_startup VELLORI DIR [OTHER_DIR...]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRepetitions = 7;
// The first screen is over when nothing more comes for this long (only while measuring it once).
constexpr int kQuietMs = 400;

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int master = -1;
};

// Runs argv on a new 80x25 pty as its controlling terminal, in the directory dir.
Child spawn(const std::vector<const char*>& argv, const char* dir) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
        close(master);
        close(slave);
        if (chdir(dir) != 0) _exit(126);
        execv(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(slave);
    return {pid, master};
}

// Reads from the child's pty until done(output) or, with quiet_ms, until nothing comes for that long.
template <typename Done>
std::string read_until(int master, Done done, int quiet_ms = -1) {
    std::string output;
    std::array<char, 65536> buffer;
    while (!done(output)) {
        pollfd fd = {master, POLLIN, 0};
        const int ready = poll(&fd, 1, quiet_ms >= 0 ? quiet_ms : 10000);
        if (ready <= 0) {
            if (quiet_ms >= 0) break;
            std::fprintf(stderr, "startup: the screen never came whole\n");
            std::exit(1);
        }
        const ssize_t n = read(master, buffer.data(), buffer.size());
        if (n <= 0) break;
        output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return output;
}

// Ends the child and returns its peak resident memory in KiB.
long finish(const Child& child) {
    kill(child.pid, SIGTERM);
    // Its last bytes are read so that it never blocks writing them.
    std::array<char, 65536> buffer;
    for (int rounds = 0; rounds < 200; ++rounds) {
        pollfd fd = {child.master, POLLIN, 0};
        if (poll(&fd, 1, 10) > 0 && read(child.master, buffer.data(), buffer.size()) <= 0) break;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            break;
    }
    rusage usage{};
    int status = 0;
    wait4(child.pid, &status, 0, &usage);
    close(child.master);
    return usage.ru_maxrss;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_startup VELLORI DIR [OTHER_DIR...]\n");
        return 2;
    }
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    unsetenv("NO_COLOR");
    // The editor starts in the set's directory, so its path must not be relative to here.
    char* program = realpath(argv[1], nullptr);
    if (program == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::vector<const char*> editor = {program, static_cast<const char*>(nullptr)};
    const std::vector<const char*> sets(argv + 2, argv + argc);

    // Once for each set, to learn the bytes of its first screen: all that comes before the editor
    // waits.
    std::vector<std::string> screens;
    long peak_kib = 0;
    for (const char* set : sets) {
        Child first = spawn(editor, set);
        screens.push_back(read_until(
            first.master, [](const std::string&) { return false; }, kQuietMs));
        const long peak = finish(first);
        if (screens.size() == 1) peak_kib = peak;
        if (screens.back().empty()) {
            std::fprintf(stderr, "startup: the editor showed nothing for %s\n", set);
            return 1;
        }
    }
    const std::string& screen = screens.front();
    char path[] = "/tmp/vellori-first-screen-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, screen.data(), screen.size()) != static_cast<ssize_t>(screen.size())) return 1;
    close(fd);
    const std::vector<const char*> cat = {"/bin/cat", path, static_cast<const char*>(nullptr)};

    const auto whole = [](const std::string& bytes) {
        return [&bytes](const std::string& output) { return output.size() >= bytes.size(); };
    };
    std::vector<std::vector<double>> editor_times(sets.size());
    std::vector<double> cat_times;
    for (int i = 0; i < kRepetitions; ++i) {
        for (std::size_t set = 0; set < sets.size(); ++set) {
            const auto start = Clock::now();
            Child run = spawn(editor, sets[set]);
            read_until(run.master, whole(screens[set]));
            editor_times[set].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            const long peak = finish(run);
            if (set == 0) peak_kib = std::max(peak_kib, peak);
            if (set > 0) continue;

            const auto cat_start = Clock::now();
            Child plain = spawn(cat, "/");
            read_until(plain.master, whole(screen));
            cat_times.push_back(std::chrono::duration<double>(Clock::now() - cat_start).count());
            finish(plain);
        }
    }
    unlink(path);
    const double ours = median(editor_times.front());
    const double plain = median(cat_times);
    std::printf("start-up to the first full screen (%zu bytes), median of %d runs each, interleaved\n", screen.size(),
                kRepetitions);
    std::printf("  cat of the same bytes %8.2f ms\n", plain * 1e3);
    std::printf("  editor                %8.2f ms  %.1fx cat\n", ours * 1e3, ours / plain);
    if (sets.size() > 1) std::printf("the editor on the other sets, to the first screen at which it waits\n");
    for (std::size_t set = 1; set < sets.size(); ++set) {
        const char* slash = std::strrchr(sets[set], '/');
        char label[64];
        std::snprintf(label, sizeof label, "%s (%zu bytes)", slash != nullptr ? slash + 1 : sets[set],
                      screens[set].size());
        const double other = median(editor_times[set]);
        std::printf("  %-36s %8.2f ms  %+.2f ms beside the first set\n", label, other * 1e3, (other - ours) * 1e3);
    }
    std::printf("peak memory of the editor: %ld KiB resident\n", peak_kib);
    std::free(program);
    return 0;
}
