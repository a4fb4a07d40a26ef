// Keys auto-repeating into the editor over a slow link: the far side of a real pty takes the
// editor's bytes at a fixed rate (2,400 and 9,600 bytes a second), answers status requests as a
// terminal does once it has read them, and plays what it took into libvterm, while arrows are
// held at 30 keys a second for 6 s: the cursor moving across the view (right, left, right) on a
// level of varied codes, so that every move changes the panel, and the view scrolling (down, up,
// down) on the bench's level of rooms. How far behind the last key the screen is complete, the
// bytes a key, and whether the screen ends as the editor's page, cell for cell; beside the
// editor without the short forms and without pacing its frames, and beside cat echoing the same
// keys over the same link.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/editor/world.h"
#include "bench/screen/terminal/pty_run.h"
#include "screen/terminal/profile.h"
#include "tests/screen/presenter/vterm_screen.h"

namespace vellori {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kKeysASecond = 30;
constexpr int kKeys = 6 * kKeysASecond;
// The arrows held, a third of the keys each.
using Held = std::array<const char*, 3>;
constexpr Held kAcrossTheView = {"\x1b[C", "\x1b[D", "\x1b[C"};
constexpr Held kScrollingTheView = {"\x1b[B", "\x1b[A", "\x1b[B"};
// The screen is complete once nothing more came for this long.
constexpr auto kQuiet = 1000ms;
// The link never takes more than this many milliseconds' worth at once, after a pause.
constexpr double kBurstMs = 20;

std::string key_at(const Held& held, int i) { return held[static_cast<std::size_t>(i * 3 / kKeys)]; }

// The first level with a code of its own in every cell, never the one before it, so that every
// move of the cursor changes the panel's cell information.
void varied_first_level(bench::World& world) {
    std::uint32_t seed = 2024;
    for (int i = 0; i < kLevelCells; ++i) {
        for (auto* plane : {&world.store.map_plane, &world.store.obj_plane}) {
            std::uint8_t code = i > 0 ? (*plane)[i - 1] : 0;
            for (const std::uint8_t before = code; code == before;) {
                seed = seed * 1103515245u + 12345u;
                code = static_cast<std::uint8_t>(seed >> 24);
            }
            (*plane)[i] = code;
        }
    }
}

// What the child reports at the end: the page.
struct ChildReport {
    TextPage page;
};

// The keys, then one more wait for a key, so that the held frame goes out as the pacing lets it;
// the key after that ends the run.
class HeldKeys final : public bench::ChildKeys {
public:
    HeldKeys(Terminal& terminal, Screen& screen) : terminal_(terminal), screen_(screen) {}
    int next_key() override {
        if (values_ == 2 * kKeys) {
            terminal_.next_key();
            return kKeyEnd;
        }
        ++values_;
        return terminal_.next_key();
    }
    void finished(int report_fd) override {
        const ChildReport report{screen_.page};
        if (write(report_fd, &report, sizeof report) != sizeof report) _exit(1);
    }

private:
    Terminal& terminal_;
    Screen& screen_;
    int values_ = 0;
};

// The far side of the link: takes what comes at the rate, answers status requests as it reads
// them, and keeps the screen in libvterm.
class Link {
public:
    Link(int master, double rate) : master_(master), rate_(rate), answers_(master) {}

    // Takes what the link lets through now; true when anything came.
    bool take(Clock::time_point now) {
        credit_ =
            std::min(credit_ + rate_ * std::chrono::duration<double>(now - last_).count(), rate_ * kBurstMs / 1000);
        last_ = now;
        const auto allowed = static_cast<std::size_t>(credit_);
        if (allowed == 0) return false;
        std::array<char, 65536> buffer;
        const ssize_t n = read(master_, buffer.data(), std::min(allowed, buffer.size()));
        if (n <= 0) return false;
        credit_ -= static_cast<double>(n);
        const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
        vt.feed(got);
        bytes += got.size();
        answers_.read(got);
        answers_.give();
        return true;
    }
    // Takes everything there is, at once.
    void drain() {
        std::array<char, 65536> buffer;
        for (ssize_t n; (n = read(master_, buffer.data(), buffer.size())) > 0;) {
            const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
            vt.feed(got);
            answers_.read(got);
            answers_.give();
        }
    }
    void restart(Clock::time_point now) {
        last_ = now;
        credit_ = 0;
        bytes = 0;
    }

    test::VtermScreen vt{kScreenRows, kScreenCols};
    std::size_t bytes = 0;

private:
    int master_;
    double rate_;
    double credit_ = 0;
    Clock::time_point last_ = Clock::now();
    bench::StatusAnswers answers_;
};

struct LinkRun {
    double lag_s = 0;  // from the last key typed to the last byte of the screen taken
    std::size_t bytes = 0;
    std::string difference;
};

// Types key i at start + i / kKeysASecond while the link takes what comes, until nothing more
// came for kQuiet after the last key; last_byte is when the last byte came.
template <typename Type>
void hold_keys(const Held& held, Link& link, Type type, double& lag_s) {
    const auto start = Clock::now();
    link.restart(start);
    Clock::time_point last_key = start;
    Clock::time_point last_byte = start;
    int typed = 0;
    for (;;) {
        const auto now = Clock::now();
        if (typed < kKeys && now >= start + typed * 1000ms / kKeysASecond) {
            type(key_at(held, typed++));
            last_key = now;
        }
        while (link.take(Clock::now())) last_byte = Clock::now();
        if (typed == kKeys && now - std::max(last_key, last_byte) > kQuiet) break;
        std::this_thread::sleep_for(2ms);
    }
    lag_s = std::chrono::duration<double>(last_byte - last_key).count();
    if (last_byte < last_key) lag_s = 0;
}

LinkRun editor_over_link(const Held& held, void (*prepare)(bench::World&), double rate,
                         const TerminalProfile& profile) {
    bench::Pty pty;
    bench::EditorChild child = bench::start_editor(
        pty, &profile,
        [](Terminal& terminal, Screen& screen, int) { return std::make_unique<HeldKeys>(terminal, screen); }, prepare);
    bench::set_nonblocking(pty.master);
    Link link(pty.master, rate);
    // The first screen comes whole before the key is held, as a user waits to see it.
    for (auto quiet_since = Clock::now(); Clock::now() - quiet_since < 300ms;) {
        pollfd fd = {pty.master, POLLIN, 0};
        if (poll(&fd, 1, 50) > 0) {
            link.drain();
            quiet_since = Clock::now();
        }
    }
    LinkRun run;
    hold_keys(
        held, link,
        [&](const std::string& key) {
            if (write(pty.master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) std::abort();
        },
        run.lag_s);
    run.bytes = link.bytes;
    if (write(pty.master, "x", 1) != 1) std::abort();
    ChildReport report;
    for (pollfd fds[2] = {{pty.master, POLLIN, 0}, {child.report, POLLIN, 0}};;) {
        poll(fds, 2, 10000);
        link.drain();
        if ((fds[1].revents & POLLIN) != 0) break;
    }
    bench::read_exactly(child.report, &report, sizeof report);
    bench::end_editor(pty, child);
    link.drain();
    run.difference = link.vt.difference_from(report.page, profile.presenter.colours);
    return run;
}

// cat on a raw pty echoing the same keys over the same link.
double cat_lag(const Held& held, double rate) {
    bench::Pty pty;
    const pid_t child = bench::start_cat(pty);
    bench::set_nonblocking(pty.master);
    Link link(pty.master, rate);
    double lag = 0;
    hold_keys(
        held, link,
        [&](const std::string& key) {
            if (write(pty.master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) std::abort();
        },
        lag);
    bench::end_cat(child);
    return lag;
}

}  // namespace
}  // namespace vellori

int main() {
    using namespace vellori;
    TerminalProfile paced;
    if (!bench::terminfo_profile("xterm-256color", paced)) return 1;
    TerminalProfile plain = bench::without_short_forms(paced);
    plain.pace_frames = false;
    std::printf(
        "arrows held at %d keys a second for %d s over a slow link, TERM=xterm-256color; how far the screen "
        "is behind the last key (aim for the moving cursor at 2400 bytes a second: under 1 s)\n",
        kKeysASecond, kKeys / kKeysASecond);
    const struct {
        const Held& held;
        void (*prepare)(bench::World&);
        const char* name;
    } patterns[] = {{kAcrossTheView, &varied_first_level, "the cursor moving across the view, varied codes"},
                    {kScrollingTheView, nullptr, "the view scrolling, rooms"}};
    for (const double rate : {2400.0, 9600.0}) {
        std::printf("%.0f bytes a second (cat echoing the keys: %.0f ms behind)\n", rate,
                    cat_lag(kAcrossTheView, rate) * 1e3);
        std::printf("  %-48s %-26s %9s %9s  %s\n", "", "", "behind", "bytes/key", "the screen at the end");
        for (const auto& pattern : patterns) {
            const auto row = [&](const char* what, const LinkRun& run) {
                std::printf("  %-48s %-26s %6.0f ms %9.1f  %s\n", pattern.name, what, run.lag_s * 1e3,
                            static_cast<double>(run.bytes) / kKeys,
                            run.difference.empty() ? "the page" : run.difference.c_str());
            };
            row("no short forms, not paced", editor_over_link(pattern.held, pattern.prepare, rate, plain));
            row("paced", editor_over_link(pattern.held, pattern.prepare, rate, paced));
        }
    }
    return 0;
}
