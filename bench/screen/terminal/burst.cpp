// Bursts of keys through a real pty into the editor, arrows and a mix of editing keys, each timed
// beside cat echoing the same bytes in the same run, with the writes and bytes the terminal sent;
// and arrows typed one at a time, each after the frame before it, against a frame for every key.
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/screen/terminal/pty_run.h"
#include "screen/page/key.h"
#include "screen/page/text_screen.h"
#include "screen/presenter/presenter.h"
#include "screen/terminal/terminal.h"

namespace vellori {
namespace {

constexpr int kBurstKeys = 30000;
constexpr int kTypedKeys = 1000;
constexpr int kRepetitions = 9;
// Typing one key at a time, a frame is taken as whole when nothing more came for this long.
constexpr int kFrameQuietMs = 2;

constexpr int kUp = scan_value(ScanCode::Up), kDown = scan_value(ScanCode::Down), kLeft = scan_value(ScanCode::Left),
              kRight = scan_value(ScanCode::Right);

// Arrows in runs of 40, down, right, up, left, so that the view scrolls and the cursor crosses it:
// read_key values, each arrow 0 and its scan code.
std::vector<int> arrow_values(int keys) {
    const int arrows[] = {kDown, kRight, kUp, kLeft};
    std::vector<int> values;
    for (int i = 0; i < keys; ++i) values.insert(values.end(), {0, arrows[(i / 40) % 4]});
    return values;
}

// Editing keys from a fixed seed, in Map mode: codes placed along runs of moves, level switches,
// blocks filled, and undo and redo.
std::vector<int> mixed_values(int keys) {
    std::vector<int> values = {'e', 'e'};
    std::uint32_t seed = 31;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const int arrows[] = {kDown, kRight, kUp, kLeft};
    int typed = 2;
    const auto arrow = [&] {
        values.insert(values.end(), {0, arrows[next(4)]});
        ++typed;
    };
    const auto character = [&](int c) {
        values.push_back(c);
        ++typed;
    };
    while (typed < keys) {
        const std::uint32_t pick = next(100);
        if (pick < 40) {
            arrow();
        } else if (pick < 70) {
            character(' ');
            arrow();
        } else if (pick < 73) {
            values.insert(values.end(), {0, scan_value(function_key(1 + static_cast<int>(next(10))))});
            ++typed;
        } else if (pick < 83) {
            character('b');
            for (std::uint32_t m = 1 + next(5); m > 0; --m) arrow();
            character('f');
        } else {
            character(next(3) == 0 ? 'U' : 'u');
        }
    }
    return values;
}

// The bytes xterm sends for values, key by key.
std::vector<std::string> key_bytes(const std::vector<int>& values) {
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < values.size();) keys.push_back(bench::xterm_key_bytes(values, at));
    return keys;
}

std::string joined(const std::vector<std::string>& keys) {
    std::string bytes;
    for (const std::string& key : keys) bytes += key;
    return bytes;
}

// What the editor's side reports once the keys are done.
struct EditorFigures {
    std::size_t writes = 0;
    std::size_t bytes = 0;
    std::size_t requests = 0;           // status requests among the bytes
    double processor_ms = 0;            // the editor's time on the processor, its own and the system's for it
    std::size_t frame_a_key_bytes = 0;  // a frame rendered for every key, as if none were waiting
};

// Hands the terminal's keys to the editor until the given number of KeySource values have been
// read, then ends the input. Its first call shows the first full screen and tells the far side
// that typing may start; with every_key set it renders a frame of its own for each key.
class CountedKeys final : public bench::ChildKeys {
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
            requests_before_ = terminal_.status_requests();
            getrusage(RUSAGE_SELF, &usage_before_);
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

    void finished(int report_fd) override {
        flush_screen(screen_);
        if (every_key_) {
            frame_.clear();
            shadow_.render(screen_.page, frame_);
            figures.frame_a_key_bytes += frame_.size();
        }
        figures.writes = terminal_.writes() - writes_before_;
        figures.bytes = terminal_.bytes_written() - bytes_before_;
        figures.requests = terminal_.status_requests() - requests_before_;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval& from, const timeval& to) {
            return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 +
                   static_cast<double>(to.tv_usec - from.tv_usec) / 1e3;
        };
        figures.processor_ms = ms(usage_before_.ru_utime, usage.ru_utime) + ms(usage_before_.ru_stime, usage.ru_stime);
        if (write(report_fd, &figures, sizeof figures) != sizeof figures) _exit(1);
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
    std::size_t requests_before_ = 0;
    rusage usage_before_{};
    Presenter shadow_;
    std::string frame_;
};

using Clock = std::chrono::steady_clock;

// Writes bytes to the master while reading all that comes back, until done says so; wakes too
// when watch (if not -1) has something to read. Never blocks on a full buffer either way.
template <typename Done>
void pump(int master, std::string_view bytes, int watch, Done done) {
    bench::set_nonblocking(master);
    std::array<char, 65536> buffer;
    std::size_t read_back = 0;
    bench::StatusAnswers answers(master);
    std::size_t chunk = 0;  // what is left to write of the chunk begun
    while (!done(read_back)) {
        std::array<pollfd, 2> fds = {
            {{master, static_cast<short>(POLLIN | (bytes.empty() ? 0 : POLLOUT)), 0}, {watch, POLLIN, 0}}};
        if (poll(fds.data(), watch < 0 ? 1 : 2, 10000) <= 0) std::abort();
        if ((fds[0].revents & POLLOUT) != 0) {
            // Chunks end between two keys: the editor may read all of one before the next comes,
            // and a wait longer than ESCDELAY would make the Esc of a cut sequence a key of its
            // own. The answers to status requests go between chunks, as a terminal's go between
            // keys.
            if (chunk == 0) {
                answers.give();
                chunk = std::min<std::size_t>(bytes.size(), 4096);
                const std::size_t esc = bytes.substr(0, chunk).rfind('\x1b');
                if (chunk < bytes.size() && esc != std::string_view::npos && esc > 0 && chunk - esc < 6) chunk = esc;
            }
            const ssize_t n = write(master, bytes.data(), chunk);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                chunk -= static_cast<std::size_t>(n);
            }
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = read(master, buffer.data(), buffer.size());
            if (n > 0) read_back += static_cast<std::size_t>(n);
            if (n > 0) answers.read({buffer.data(), static_cast<std::size_t>(n)});
            if (bytes.empty()) answers.give();
        }
    }
}

// Seconds for cat on a raw pty to echo bytes back whole.
double cat_seconds(const std::string& bytes) {
    bench::Pty pty;
    const pid_t child = bench::start_cat(pty);
    const auto start = Clock::now();
    pump(pty.master, bytes, -1, [&](std::size_t read_back) { return read_back >= bytes.size(); });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bench::end_cat(child);
    return seconds;
}

struct EditorRun {
    double seconds = 0;
    EditorFigures figures;
};

// The editor in a child on a pty: once its first screen is out, the keys are typed all at once
// (one_at_a_time false) or each once the frame of the key before has come. Timed from the first
// byte typed until the editor has shown the last frame.
EditorRun editor_run(const std::vector<int>& values, bool one_at_a_time) {
    bench::Pty pty;
    bench::EditorChild child =
        bench::start_editor(pty, nullptr, [&](Terminal& terminal, Screen& screen, int report_fd) {
            return std::make_unique<CountedKeys>(terminal, screen, static_cast<int>(values.size()), report_fd,
                                                 one_at_a_time);
        });
    char ready = 0;
    bench::set_nonblocking(pty.master);
    // The first screen is read as it comes, so the child never blocks on a full pty.
    for (pollfd fds[2] = {{pty.master, POLLIN, 0}, {child.report, POLLIN, 0}}; ready == 0;) {
        poll(fds, 2, 10000);
        std::array<char, 65536> buffer;
        while (read(pty.master, buffer.data(), buffer.size()) > 0) {}
        if ((fds[1].revents & POLLIN) != 0) bench::read_exactly(child.report, &ready, 1);
    }
    const std::vector<std::string> keys = key_bytes(values);
    EditorRun run;
    bench::set_nonblocking(child.report);
    bool reported = false;
    const auto check_report = [&] {
        pollfd fd = {child.report, POLLIN, 0};
        if (!reported && poll(&fd, 1, 0) > 0) {
            bench::set_nonblocking(child.report, false);
            bench::read_exactly(child.report, &run.figures, sizeof run.figures);
            reported = true;
        }
        return reported;
    };
    const auto start = Clock::now();
    const std::string all = one_at_a_time ? std::string() : joined(keys);
    if (one_at_a_time) {
        // The next key only once the frame has come whole: a pty may hand a frame over in parts.
        const auto frame_done = [&pty](std::size_t read_back) {
            pollfd fd = {pty.master, POLLIN, 0};
            return read_back > 0 && poll(&fd, 1, kFrameQuietMs) == 0;
        };
        for (const std::string& key : keys) pump(pty.master, key, -1, frame_done);
    }
    pump(pty.master, all, child.report, [&](std::size_t) { return check_report(); });
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bench::end_editor(pty, child);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A burst of keys, repeated and interleaved with cat echoing the same bytes, so that both see the
// same machine; its figures printed under what.
void burst(const char* what, const std::vector<int>& values, const char* aim) {
    const std::string bytes = joined(key_bytes(values));
    std::vector<double> cat_times;
    std::vector<double> editor_times;
    std::vector<double> processor_times;
    EditorFigures figures;
    for (int i = 0; i < kRepetitions; ++i) {
        cat_times.push_back(cat_seconds(bytes));
        const EditorRun run = editor_run(values, false);
        editor_times.push_back(run.seconds);
        processor_times.push_back(run.figures.processor_ms);
        figures = run.figures;
    }
    const double cat = median(cat_times);
    const double editor = median(editor_times);
    std::printf("pty burst of %d %s (%zu bytes), median of %d runs each, interleaved\n", kBurstKeys, what, bytes.size(),
                kRepetitions);
    std::printf("  cat echoing them      %8.2f ms\n", cat * 1e3);
    std::printf("  editor                %8.2f ms  %.1fx cat (aim: at most %s); %.1f ms on the processor\n",
                editor * 1e3, editor / cat, aim, median(processor_times));
    std::printf("  editor output         %8zu writes, %zu bytes, %.3f bytes/key (aim: well under 1)\n", figures.writes,
                figures.bytes, static_cast<double>(figures.bytes) / kBurstKeys);
}

}  // namespace
}  // namespace vellori

// With --once arrows or --once mixed, one run of that burst alone, for a profiler.
int main(int argc, char** argv) {
    using namespace vellori;
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    unsetenv("NO_COLOR");
    if (argc == 3 && std::string_view(argv[1]) == "--once") {
        const bool mixed = std::string_view(argv[2]) == "mixed";
        editor_run(mixed ? mixed_values(kBurstKeys) : arrow_values(kBurstKeys), false);
        return 0;
    }
    burst("arrow keys", arrow_values(kBurstKeys), "4x");
    burst("mixed keys: places, level switches, fills, undo and redo", mixed_values(kBurstKeys), "6x");
    const EditorRun typed = editor_run(arrow_values(kTypedKeys), true);
    std::printf("typed one at a time, %d arrow keys, each after the frame before\n", kTypedKeys);
    const std::size_t frames = typed.figures.bytes - typed.figures.requests * 4;  // "\x1b[5n"
    std::printf(
        "  editor output         %8zu writes, %zu bytes (%zu of them status requests), %.2f bytes/key; a frame a "
        "key: %zu bytes (%s)\n",
        typed.figures.writes, typed.figures.bytes, typed.figures.requests * 4,
        static_cast<double>(typed.figures.bytes) / kTypedKeys, typed.figures.frame_a_key_bytes,
        frames == typed.figures.frame_a_key_bytes ? "the same" : "DIFFERENT");
    return 0;
}
