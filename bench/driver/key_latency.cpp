// Key-to-frame latency through a real pty with the recovery journal: keys typed one at a time,
// as a person types them, each once the frame before has come and a while after the key before,
// timed from the key's bytes to the last byte of its frame. A place writes a record and makes a
// flush due before the editor next waits for a key; an arrow changes nothing. Six editors run
// side by side, their keys interleaved: one without a journal (what a place's frame costs by
// itself), one whose journal is written and never flushed (the least a place with a journal can
// cost), and the journal's flushes made before the frame (the baseline) or on the flushing
// thread, each with the disk's own flush and with a flush that takes 20 ms more, as on a slow
// disk or a network file system.
//
// The journals are written in the current directory: on a disk, not in memory, for the flush to
// cost what it costs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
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
#include "mapset/journal/journal.h"
#include "screen/terminal/terminal.h"

namespace vellori {
namespace {

// An arrow, then a place on the cell it reached: enough pairs that the p99 rests on ten keys of
// each, not on the four a few hundred give, which one busy moment of the machine can move.
constexpr int kPairs = 1000;
// Each editor's next key comes at least this long after its last, as keys typed one at a time do.
constexpr int kKeyGapMs = 20;
// A frame is taken as whole when nothing more came for this long.
constexpr int kFrameQuietMs = 2;
constexpr int kSlowFlushMs = 20;
constexpr int kFlushSamples = 50;

using Clock = std::chrono::steady_clock;

enum class Flush : std::uint8_t { Disk, Slow, Never };

struct Setting {
    const char* name;
    bool journal;
    bool flushing_thread;
    Flush flush;
};

constexpr Setting kSettings[] = {
    {"no journal", false, false, Flush::Disk},
    {"written, never flushed (the floor)", true, false, Flush::Never},
    {"flushed before the frame (baseline)", true, false, Flush::Disk},
    {"flushed on its own thread", true, true, Flush::Disk},
    {"20 ms flush, before the frame (baseline)", true, false, Flush::Slow},
    {"20 ms flush, on its own thread", true, true, Flush::Slow},
};
constexpr std::size_t kEditors = std::size(kSettings);

int slow_flush(int fd) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSlowFlushMs));
    return ::fdatasync(fd);
}

int no_flush(int) { return 0; }

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The microseconds of each write() of a record, in an editor's process.
std::vector<double> write_us;

ssize_t timed_write(int fd, const void* bytes, std::size_t count) {
    const auto start = Clock::now();
    const ssize_t written = ::write(fd, bytes, count);
    if (write_us.size() < write_us.capacity()) {
        write_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return written;
}

// The editor tells the journal when it waits for a key, as the program's level loop does.
class JournalIdle final : public IdleWatcher {
public:
    explicit JournalIdle(Journal& journal) : journal_(journal) {}
    void idle() override { journal_.idle(); }

private:
    Journal& journal_;
};

// The editor, with a journal as the setting says, on the pty's slave side in a child process,
// until the input ends; then the median time of its journal's writes goes to report_fd.
[[noreturn]] void run_editor(int slave, int report_fd, const Setting& setting, const char* journal_path) {
    auto world = std::make_unique<bench::World>();
    bench::fill(*world);
    auto journal = std::make_unique<Journal>(journal_path);
    journal->attach(world->store, SetIdentity{});
    write_us.reserve(2 * kPairs);
    journal->write_bytes = timed_write;
    if (setting.flush == Flush::Slow) journal->sync_data = slow_flush;
    if (setting.flush == Flush::Never) journal->sync_data = no_flush;
    if (setting.journal) world->store.observers.add(journal.get());
    Terminal terminal(slave, slave);
    terminal.set_mouse(false);
    std::string error;
    if (!terminal.start(error)) {
        std::fprintf(stderr, "key_latency: %s\n", error.c_str());
        _exit(1);
    }
    JournalIdle idle(*journal);
    terminal.watch_idle(&idle);
    if (setting.flushing_thread && !journal->start_flushing()) _exit(1);
    world->screen.sink = &terminal;
    world->screen.keys = &terminal;
    Editor editor{world->store, world->codes, world->screen, world->state, world->view, &bench::no_save};
    draw_screen(world->screen);
    for (std::int16_t level = 0; level >= 0;) level = edit_level(editor, level);
    journal->stop_flushing();
    journal->remove();
    terminal.finish(world->screen.page);
    const double write_median = median(write_us);
    if (write(report_fd, &write_median, sizeof write_median) != sizeof write_median) _exit(1);
    _exit(0);
}

struct Child {
    pid_t pid = -1;
    int master = -1;
    int report = -1;
};

// The parent's ends of every editor's pty and pipe, which no editor keeps open: closing a
// master then ends its editor.
std::vector<int> parent_ends;

Child spawn_editor(const Setting& setting, const char* journal_path) {
    winsize size{};
    size.ws_col = kScreenCols;
    size.ws_row = kScreenRows;
    int master = -1;
    int slave = -1;
    std::array<int, 2> report{};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0 || pipe(report.data()) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(report[0]);
        for (const int fd : parent_ends) close(fd);
        run_editor(slave, report[1], setting, journal_path);
    }
    close(slave);
    close(report[1]);
    parent_ends.push_back(master);
    parent_ends.push_back(report[0]);
    return {pid, master, report[0]};
}

// Reads what comes until nothing more does for quiet_ms after the first byte, and returns the
// time of the last byte; ends the run when nothing comes within wait_ms.
Clock::time_point read_frame(int master, int quiet_ms, int wait_ms = 5000) {
    std::array<char, 65536> buffer;
    Clock::time_point last{};
    bool any = false;
    for (;;) {
        pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, any ? quiet_ms : wait_ms) <= 0) break;
        const ssize_t n = read(master, buffer.data(), buffer.size());
        if (n <= 0) break;
        last = Clock::now();
        any = true;
    }
    if (!any) {
        std::fprintf(stderr, "key_latency: a key brought no frame\n");
        std::exit(1);
    }
    return last;
}

// Types a key and returns the milliseconds until the last byte of its frame.
double type_key(const Child& editor, std::string_view key) {
    const auto start = Clock::now();
    if (write(editor.master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) std::abort();
    return std::chrono::duration<double, std::milli>(read_frame(editor.master, kFrameQuietMs) - start).count();
}

// The arrows walk the first rows of the level in turn, right and then left, one row down at each
// end, so that each reaches a cell no place has changed yet and the view never scrolls.
std::string_view arrow(int pair) {
    constexpr int kAcross = kLevelSide - 2;
    if (pair % (kAcross + 1) == kAcross) return "\x1b[B";
    return (pair / (kAcross + 1)) % 2 == 0 ? "\x1b[C" : "\x1b[D";
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100]};
}

// The median time of the disk's own flush of a small append, here.
double flush_ms() {
    const int fd = open("flush-probe", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::vector<double> ms;
    for (int i = 0; i < kFlushSamples; ++i) {
        if (write(fd, "0123456789abcdef", 16) != 16) std::abort();
        const auto start = Clock::now();
        fdatasync(fd);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    close(fd);
    unlink("flush-probe");
    return median(ms);
}

}  // namespace
}  // namespace vellori

int main() {
    using namespace vellori;
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    unsetenv("NO_COLOR");
    const double disk_flush_ms = flush_ms();
    std::array<Child, kEditors> editors;
    for (std::size_t e = 0; e < kEditors; ++e) {
        const std::string path = ".journal-" + std::to_string(e);
        editors[e] = spawn_editor(kSettings[e], path.c_str());
        read_frame(editors[e].master, 200);  // the first screen
        type_key(editors[e], "e");           // the edit modes: objects,
        type_key(editors[e], "e");           // then the map
    }
    std::array<std::vector<double>, kEditors> arrows;
    std::array<std::vector<double>, kEditors> places;
    std::array<Clock::time_point, kEditors> last_key{};
    const auto typed = [&](std::size_t e, std::string_view key) {
        std::this_thread::sleep_until(last_key[e] + std::chrono::milliseconds(kKeyGapMs));
        last_key[e] = Clock::now();
        return type_key(editors[e], key);
    };
    for (int pair = 0; pair < kPairs; ++pair) {
        for (std::size_t e = 0; e < kEditors; ++e) arrows[e].push_back(typed(e, arrow(pair)));
        for (std::size_t e = 0; e < kEditors; ++e) places[e].push_back(typed(e, " "));
    }
    std::array<double, kEditors> write_medians{};
    for (std::size_t e = 0; e < kEditors; ++e) {
        close(editors[e].master);  // the input ends: the editor removes its journal and ends
        if (read(editors[e].report, &write_medians[e], sizeof(double)) != sizeof(double)) return 1;
        close(editors[e].report);
        waitpid(editors[e].pid, nullptr, 0);
    }

    std::printf(
        "key-to-frame latency through a pty: %d arrows and %d places typed one at a time into each\n"
        "of %zu editors, interleaved, each key %d ms or more after its editor's last\n",
        kPairs, kPairs, kEditors, kKeyGapMs);
    std::printf("  %-40s %17s %17s %15s %8s\n", "", "arrow (ms)", "place (ms)", "place/arrow", "write()");
    std::printf("  %-40s %8s %8s %8s %8s %7s %7s %8s\n", "", "median", "p99", "median", "p99", "median", "p99", "(us)");
    for (std::size_t e = 0; e < kEditors; ++e) {
        const Figures a = figures(arrows[e]);
        const Figures p = figures(places[e]);
        std::printf("  %-40s %8.3f %8.3f %8.3f %8.3f %6.2fx %6.2fx ", kSettings[e].name, a.median, a.p99, p.median,
                    p.p99, p.median / a.median, p.p99 / a.p99);
        if (kSettings[e].journal) {
            std::printf("%8.1f", write_medians[e]);
        } else {
            std::printf("%8s", "-");
        }
        std::printf("%s\n", kSettings[e].flushing_thread ? "  (aim: at most 1.2x)" : "");
    }
    std::printf("  the disk's own flush here: %.2f ms (median); write(): the median of a record's, before its frame\n",
                disk_flush_ms);
    return 0;
}
