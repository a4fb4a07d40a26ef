// The scripted run end to end: its keys typed one at a time into the editor on a real pty with
// TERM=xterm-256color, each once the frame of the key before has come whole, and the bytes that
// came out counted on the far side, by the kind of key that made each frame. Beside it the same
// run with the terminal's short forms (repeat, erase in the default background, scroll by a
// count, line feed) taken out of the profile, as a terminfo entry without them gives, and frames
// not paced (no status requests); and the screen each run ends on, played into libvterm, against
// the editor's own page. The far side answers status requests as a terminal does; their bytes
// are counted apart from the frames'.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/editor/world.h"
#include "bench/screen/terminal/pty_run.h"
#include "screen/terminal/profile.h"
#include "tests/screen/presenter/vterm_screen.h"

namespace vellori {
namespace {

constexpr int kScriptedKeys = 2497;
constexpr std::size_t kRequestBytes = 4;  // a status request, "\x1b[5n"

enum class FrameKind : std::uint8_t { Move, LevelSwitch, ModeSwitch, Place, CodeChange, Get, Count };
constexpr std::array<const char*, static_cast<std::size_t>(FrameKind::Count)> kKindNames = {
    "moves", "level switches", "mode switches", "places", "code changes", "gets"};

// The kind of frame a key makes, by its read_key value (the scan code, for an extended key).
FrameKind kind_of(int value, bool extended) {
    if (extended) return value >= 59 && value <= 68 ? FrameKind::LevelSwitch : FrameKind::Move;
    switch (value) {
    case 'e':
        return FrameKind::ModeSwitch;
    case ' ':
        return FrameKind::Place;
    case 'g':
        return FrameKind::Get;
    case ',':
    case '.':
    case '<':
    case '>':
        return FrameKind::CodeChange;
    default:
        return FrameKind::Move;  // the keypad digits
    }
}

struct KindFigures {
    std::size_t frames = 0;
    std::size_t bytes = 0;
};
using ByKind = std::array<KindFigures, static_cast<std::size_t>(FrameKind::Count)>;

// What the child reports once the keys are done: the bytes of each kind of frame as the
// terminal wrote them, the status requests after them, and the page the editor ended on.
struct ChildFigures {
    ByKind by_kind{};
    std::size_t requests = 0;
    TextPage page;
};

// Shows the frame of each key before the next is read, and tells the far side the bytes written
// so far, so that it types the next key once they have all come.
class FrameKeys final : public bench::ChildKeys {
public:
    FrameKeys(Terminal& terminal, Screen& screen, int report_fd, std::size_t values)
        : terminal_(terminal), screen_(screen), report_fd_(report_fd), values_left_(values) {}

    int next_key() override {
        if (!after_zero_) {
            flush_screen(screen_);
            const std::uint64_t total = terminal_.bytes_written();
            const std::size_t requests = terminal_.status_requests() - requests_before_;
            if (!first_) {
                KindFigures& kind = figures_.by_kind[static_cast<std::size_t>(last_kind_)];
                ++kind.frames;
                kind.bytes += total - reported_ - (requests - figures_.requests) * kRequestBytes;
                figures_.requests = requests;
            } else {
                requests_before_ = terminal_.status_requests();
            }
            first_ = false;
            reported_ = total;
            if (write(report_fd_, &total, sizeof total) != sizeof total) _exit(1);
        }
        if (values_left_ == 0) return kKeyEnd;
        --values_left_;
        const int key = terminal_.next_key();
        last_kind_ = kind_of(key, after_zero_);
        after_zero_ = key == 0 && !after_zero_;
        return key;
    }

    void finished(int report_fd) override {
        figures_.page = screen_.page;
        if (write(report_fd, &figures_, sizeof figures_) != sizeof figures_) _exit(1);
    }

private:
    Terminal& terminal_;
    Screen& screen_;
    int report_fd_;
    std::size_t values_left_;
    bool first_ = true;
    bool after_zero_ = false;
    FrameKind last_kind_ = FrameKind::Move;
    std::uint64_t reported_ = 0;
    std::size_t requests_before_ = 0;
    ChildFigures figures_;
};

struct Run {
    std::size_t bytes = 0;  // every frame after the first, as the far side read them
    ChildFigures figures;
    std::string difference;  // from libvterm's screen to the editor's page; empty when none
};

// The far side of the pty: reads what comes into libvterm and counts it, and answers status
// requests as a terminal does.
struct FarSide {
    int master;
    test::VtermScreen vt{kScreenRows, kScreenCols};
    std::size_t read = 0;
    bench::StatusAnswers answers{master};

    // Reads on until the child reports the bytes it has written so far, and they have all come.
    void next_frame(int report_fd) {
        std::array<char, 65536> buffer;
        bool reported = false;
        std::uint64_t total = 0;
        while (!reported || read < total) {
            std::array<pollfd, 2> fds = {{{master, POLLIN, 0}, {report_fd, POLLIN, 0}}};
            if (poll(fds.data(), reported ? 1 : 2, 10000) <= 0) std::abort();
            if ((fds[0].revents & POLLIN) != 0) {
                const ssize_t n = ::read(master, buffer.data(), buffer.size());
                if (n > 0) {
                    vt.feed({buffer.data(), static_cast<std::size_t>(n)});
                    answers.read({buffer.data(), static_cast<std::size_t>(n)});
                    answers.give();
                    read += static_cast<std::size_t>(n);
                }
            }
            if (!reported && (fds[1].revents & POLLIN) != 0) {
                bench::read_exactly(report_fd, &total, sizeof total);
                reported = true;
            }
        }
    }
};

Run scripted_run(const std::vector<int>& values, const TerminalProfile& profile) {
    bench::Pty pty;
    bench::EditorChild child = bench::start_editor(pty, &profile, [&](Terminal& terminal, Screen& screen, int fd) {
        return std::make_unique<FrameKeys>(terminal, screen, fd, values.size());
    });
    FarSide far{pty.master};
    far.next_frame(child.report);
    const std::size_t first_screen = far.read;
    for (std::size_t at = 0; at < values.size();) {
        const std::string key = bench::xterm_key_bytes(values, at);
        if (write(pty.master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) std::abort();
        far.next_frame(child.report);
    }
    Run run;
    run.bytes = far.read - first_screen;
    bench::read_exactly(child.report, &run.figures, sizeof run.figures);
    run.difference = far.vt.difference_from(run.figures.page, profile.presenter.colours);
    bench::end_editor(pty, child);
    return run;
}

double ratio(std::size_t ours, std::size_t baseline) {
    return baseline == 0 ? 1.0 : static_cast<double>(ours) / static_cast<double>(baseline);
}

// The scripted run with and without the short forms on a terminal of type term, and the figures.
bool report(const char* term, const char* colours) {
    TerminalProfile profile;
    if (!bench::terminfo_profile(term, profile)) return false;
    int extended = 0;
    const std::vector<int> values = bench::session_keys(kScriptedKeys, extended);
    TerminalProfile plain = bench::without_short_forms(profile);
    plain.pace_frames = false;
    const Run baseline = scripted_run(values, plain);
    const Run ours = scripted_run(values, profile);
    std::printf(
        "scripted run end to end, %d keys typed one at a time on a pty, TERM=%s (%s); every frame after "
        "the first\n",
        kScriptedKeys, term, colours);
    std::printf("  %-16s %6s %14s %9s %6s\n", "frame kind", "frames", "no short forms", "ours", "ratio");
    bool none_above = true;
    for (std::size_t k = 0; k < kKindNames.size(); ++k) {
        const KindFigures& b = baseline.figures.by_kind[k];
        const KindFigures& o = ours.figures.by_kind[k];
        none_above = none_above && o.bytes <= b.bytes;
        std::printf("  %-16s %6zu %14zu %9zu %6.3f\n", kKindNames[k], o.frames, b.bytes, o.bytes,
                    ratio(o.bytes, b.bytes));
    }
    std::printf("  %-16s %6zu %14zu %9zu\n", "status requests", ours.figures.requests,
                baseline.figures.requests * kRequestBytes, ours.figures.requests * kRequestBytes);
    std::printf("  %-16s %6s %14zu %9zu %6.3f (aim: at most 0.85; no kind above 1: %s)\n", "all, as read", "",
                baseline.bytes, ours.bytes, ratio(ours.bytes, baseline.bytes), none_above ? "met" : "NOT MET");
    std::printf("  the screen in libvterm at the end: %s; %s\n",
                baseline.difference.empty() ? "the page" : baseline.difference.c_str(),
                ours.difference.empty() ? "the page" : ours.difference.c_str());
    return true;
}

}  // namespace
}  // namespace vellori

int main() {
    using namespace vellori;
    if (!report("xterm-256color", "256 colours")) return 1;
    std::printf("\n");
    return report("xterm", "16 colours") ? 0 : 1;
}
