// A burst of arrow keys through a real pty into the editor, timed beside cat echoing the same
// bytes in the same run, with the writes and bytes the terminal sent; and the same arrows typed
// one at a time, each after the frame before it, against a frame for every key.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/editor/world.h"
#include "screen/presenter/presenter.h"
#include "screen/terminal/terminal.h"

namespace vellori {
namespace {

constexpr int kBurstKeys = 30000;
constexpr int kTypedKeys = 1000;
constexpr int kRepetitions = 5;
// Typing one key at a time, a frame is taken as whole when nothing more came for this long.
constexpr int kFrameQuietMs = 2;

// Arrows in runs of 40, down, right, up, left, so that the view scrolls and the cursor crosses it.
std::string arrow_bytes(int keys) {
    const char* arrows[] = {"\x1b[B", "\x1b[C", "\x1b[A", "\x1b[D"};
    std::string bytes;
    for (int i = 0; i < keys; ++i) bytes += arrows[(i / 40) % 4];
    return bytes;
}

// What the editor's side reports once the keys are done.
struct EditorFigures {
    std::size_t writes = 0;
    std::size_t bytes = 0;
    std::size_t frame_a_key_bytes = 0;  // a frame rendered for every key, as if none were waiting
};

// Hands the terminal's keys to the editor until the given number of read_key values have been
// read, then ends the input. Its first call shows the first full screen and tells the far side
// that typing may start; with every_key set it renders a frame of its own for each key.
class CountedKeys final : public KeySource {
public:
    CountedKeys(Terminal& terminal, Screen& screen, int values, int ready_fd, bool every_key)
        : terminal_(terminal),
          screen_(screen),
          values_left_(values),
          ready_fd_(ready_fd),
          every_key_(every_key),
          shadow_(ColourMode::Palette256) {
        frame_.reserve(Presenter::kMaxFrameBytes);
    }

    int next_key() override {
        if (first_) {
            first_ = false;
            flush_screen(screen_);
            shadow_.render(screen_.page, frame_);
            writes_before_ = terminal_.writes();
            bytes_before_ = terminal_.bytes_written();
            const char ready = 'r';
            if (write(ready_fd_, &ready, 1) != 1) std::abort();
        } else if (every_key_ && !after_zero_) {
            frame_.clear();
            shadow_.render(screen_.page, frame_);
            figures.frame_a_key_bytes += frame_.size();
        }
        if (values_left_-- <= 0) return kKeyEnd;
        const int key = terminal_.next_key();
        after_zero_ = key == 0;
        return key;
    }

    void finish() {
        flush_screen(screen_);
        if (every_key_) {
            frame_.clear();
            shadow_.render(screen_.page, frame_);
            figures.frame_a_key_bytes += frame_.size();
        }
        figures.writes = terminal_.writes() - writes_before_;
        figures.bytes = terminal_.bytes_written() - bytes_before_;
    }

    EditorFigures figures;

private:
    Terminal& terminal_;
    Screen& screen_;
    int values_left_;
    int ready_fd_;
    bool every_key_;
    bool first_ = true;
    bool after_zero_ = false;
    std::size_t writes_before_ = 0;
    std::size_t bytes_before_ = 0;
    Presenter shadow_;
    std::string frame_;
};

// The editor on the pty's slave side, in a child process: the real terminal, the real editor.
[[noreturn]] void run_editor(int slave, int report_fd, int keys, bool every_key) {
    auto world = std::make_unique<bench::World>();
    bench::fill(*world);
    Terminal terminal(slave, slave);
    terminal.set_mouse(false);
    std::string error;
    if (!terminal.start(error)) {
        std::fprintf(stderr, "burst: %s\n", error.c_str());
        _exit(1);
    }
    CountedKeys counted(terminal, world->screen, 2 * keys, report_fd, every_key);
    world->screen.sink = &terminal;
    world->screen.keys = &counted;
    Editor editor{world->store, world->codes, world->screen, world->state, world->view, &bench::no_save};
    draw_screen(world->screen);
    for (std::int16_t level = 0; level >= 0;) level = edit_level(editor, level);
    counted.finish();
    if (write(report_fd, &counted.figures, sizeof counted.figures) != sizeof counted.figures) _exit(1);
    terminal.finish(world->screen.page);
    _exit(0);
}

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        winsize size{};
        size.ws_col = kScreenCols;
        size.ws_row = kScreenRows;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

using Clock = std::chrono::steady_clock;

// Writes bytes to the master while reading all that comes back, until done says so; wakes too
// when watch (if not -1) has something to read. Never blocks on a full buffer either way.
template <typename Done>
void pump(int master, std::string_view bytes, int watch, Done done) {
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::array<char, 65536> buffer;
    std::size_t read_back = 0;
    while (!done(read_back)) {
        std::array<pollfd, 2> fds = {
            {{master, static_cast<short>(POLLIN | (bytes.empty() ? 0 : POLLOUT)), 0}, {watch, POLLIN, 0}}};
        if (poll(fds.data(), watch < 0 ? 1 : 2, 10000) <= 0) std::abort();
        if ((fds[0].revents & POLLOUT) != 0) {
            const ssize_t n = write(master, bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
            if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = read(master, buffer.data(), buffer.size());
            if (n > 0) read_back += static_cast<std::size_t>(n);
        }
    }
}

// Seconds for cat on a raw pty to echo bytes back whole.
double cat_seconds(const std::string& bytes) {
    Pty pty;
    termios raw{};
    tcgetattr(pty.slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(pty.slave, TCSANOW, &raw);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pty.slave, 0);
        dup2(pty.slave, 1);
        close(pty.master);
        execlp("cat", "cat", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pty.slave);
    pty.slave = -1;
    const auto start = Clock::now();
    pump(pty.master, bytes, -1, [&](std::size_t read_back) { return read_back >= bytes.size(); });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return seconds;
}

struct EditorRun {
    double seconds = 0;
    EditorFigures figures;
};

// Reads exactly count bytes from fd, or aborts.
void read_exactly(int fd, void* into, std::size_t count) {
    auto* at = static_cast<char*>(into);
    while (count > 0) {
        const ssize_t n = read(fd, at, count);
        if (n <= 0) std::abort();
        at += n;
        count -= static_cast<std::size_t>(n);
    }
}

// The editor in a child on a pty: once its first screen is out, the arrows are typed all at once
// (one_at_a_time false) or each once the frame of the key before has come. Timed from the first
// byte typed until the editor has shown the last frame.
EditorRun editor_run(int keys, bool one_at_a_time) {
    Pty pty;
    std::array<int, 2> report{};
    if (pipe(report.data()) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(pty.master);
        close(report[0]);
        run_editor(pty.slave, report[1], keys, one_at_a_time);
    }
    close(report[1]);
    char ready = 0;
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    // The first screen is read as it comes, so the child never blocks on a full pty.
    for (pollfd fds[2] = {{pty.master, POLLIN, 0}, {report[0], POLLIN, 0}}; ready == 0;) {
        poll(fds, 2, 10000);
        std::array<char, 65536> buffer;
        while (read(pty.master, buffer.data(), buffer.size()) > 0) {}
        if ((fds[1].revents & POLLIN) != 0) read_exactly(report[0], &ready, 1);
    }
    const std::string bytes = arrow_bytes(keys);
    EditorRun run;
    fcntl(report[0], F_SETFL, fcntl(report[0], F_GETFL) | O_NONBLOCK);
    bool reported = false;
    const auto check_report = [&] {
        pollfd fd = {report[0], POLLIN, 0};
        if (!reported && poll(&fd, 1, 0) > 0) {
            fcntl(report[0], F_SETFL, fcntl(report[0], F_GETFL) & ~O_NONBLOCK);
            read_exactly(report[0], &run.figures, sizeof run.figures);
            reported = true;
        }
        return reported;
    };
    const auto start = Clock::now();
    if (one_at_a_time) {
        // The next key only once the frame has come whole: a pty may hand a frame over in parts.
        const auto frame_done = [&pty](std::size_t read_back) {
            pollfd fd = {pty.master, POLLIN, 0};
            return read_back > 0 && poll(&fd, 1, kFrameQuietMs) == 0;
        };
        for (std::size_t at = 0; at < bytes.size(); at += 3)
            pump(pty.master, std::string_view(bytes).substr(at, 3), -1, frame_done);
    }
    pump(pty.master, one_at_a_time ? std::string_view() : std::string_view(bytes), report[0],
         [&](std::size_t) { return check_report(); });
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The rest of the output, so the child can finish and end.
    std::array<char, 65536> buffer;
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        pollfd fd = {pty.master, POLLIN, 0};
        if (poll(&fd, 1, 10) > 0 && read(pty.master, buffer.data(), buffer.size()) <= 0) break;
    }
    waitpid(child, nullptr, 0);
    close(report[0]);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace
}  // namespace vellori

int main() {
    using namespace vellori;
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    unsetenv("NO_COLOR");
    const std::string bytes = arrow_bytes(kBurstKeys);
    std::vector<double> cat_times;
    std::vector<double> editor_times;
    EditorFigures burst;
    // Interleaved, so that both see the same machine.
    for (int i = 0; i < kRepetitions; ++i) {
        cat_times.push_back(cat_seconds(bytes));
        const EditorRun run = editor_run(kBurstKeys, false);
        editor_times.push_back(run.seconds);
        burst = run.figures;
    }
    const double cat = median(cat_times);
    const double editor = median(editor_times);
    std::printf("pty burst of %d arrow keys (%zu bytes), median of %d runs each, interleaved\n", kBurstKeys,
                bytes.size(), kRepetitions);
    std::printf("  cat echoing them      %8.2f ms\n", cat * 1e3);
    std::printf("  editor                %8.2f ms  %.1fx cat (aim: at most 15x)\n", editor * 1e3, editor / cat);
    std::printf("  editor output         %8zu writes, %zu bytes, %.3f bytes/key (aim: well under 1)\n", burst.writes,
                burst.bytes, static_cast<double>(burst.bytes) / kBurstKeys);
    const EditorRun typed = editor_run(kTypedKeys, true);
    std::printf("typed one at a time, %d arrow keys, each after the frame before\n", kTypedKeys);
    std::printf("  editor output         %8zu writes, %zu bytes, %.2f bytes/key; a frame a key: %zu bytes (%s)\n",
                typed.figures.writes, typed.figures.bytes, static_cast<double>(typed.figures.bytes) / kTypedKeys,
                typed.figures.frame_a_key_bytes,
                typed.figures.bytes == typed.figures.frame_a_key_bytes ? "the same" : "DIFFERENT");
    return 0;
}
