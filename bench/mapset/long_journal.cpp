// A long journal: 100,000 places written beside a map set, read by the start-up's reader beside
// a reader that makes a read() for each record's header and another for its payload (the
// baseline), and `vellori --check` of the set with it beside the set without one.
//
//     bench_long_journal VELLORI PLAIN LONG ONE
//
// LONG and ONE are copies of the set in PLAIN: a journal of 100,000 places is written into
// LONG and one of a single place into ONE, for bench_startup to time the start-up's question.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mapset/journal/journal.h"
#include "mapset/save/set_identity.h"
#include "mapset/store_edit.h"
#include "tests/wait_status.h"

extern char** environ;

namespace vellori {
namespace {

constexpr std::uint32_t kRecords = 100000;
constexpr int kRepetitions = 11;

using Clock = std::chrono::steady_clock;

// The baseline: every request of the scan a read() of its own, a record's header and then its
// payload.
class ReadEachSource final : public ByteSource {
public:
    explicit ReadEachSource(int fd) : fd_(fd) {}
    std::size_t read(std::uint8_t* into, std::size_t count) override {
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::read(fd_, into + got, count - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

private:
    int fd_;
};

// Writes a journal of places beside the set in dir, as the editor does while editing: each
// place a step of its own, every one changing its cell.
void write_journal(const char* dir, std::uint32_t places) {
    if (chdir(dir) != 0) std::abort();
    auto store = std::make_unique<LevelStore>();
    Journal journal;
    journal.attach(*store, identify_set(kSetHeadPath, kSetMapPath));
    store->observers.add(&journal);
    constexpr std::uint32_t kCells = kLevels * kLevelCells;
    for (std::uint32_t i = 0; i < places; ++i) {
        const auto level = static_cast<std::int16_t>(i % kCells / kLevelCells);
        EditStep step(*store, StepKind::Place, level);
        write_cell(*store, Plane::Map, i % kCells, static_cast<std::uint8_t>(1 + i / kCells % 2));
        step.close();
    }
    journal.keep();
    store->observers.remove(&journal);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Run>
double seconds_of(Run run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs vellori --check dir with its report thrown away.
void check(const char* vellori, const char* dir) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {vellori, "--check", dir, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, vellori, &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended_by_exit(status) || exit_code(status) != 0) std::abort();
}

// What a scan found, to compare two readers' scans of the same file.
bool same_scan(const JournalScan& a, const JournalScan& b) {
    return a.state == b.state && a.records == b.records && a.whole_bytes == b.whole_bytes && a.torn == b.torn &&
           a.cells == b.cells && a.titles == b.titles && a.levels == b.levels && a.incomplete == b.incomplete;
}

}  // namespace
}  // namespace vellori

int main(int argc, char** argv) {
    using namespace vellori;
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_long_journal VELLORI PLAIN LONG ONE\n");
        return 2;
    }
    char* vellori = realpath(argv[1], nullptr);
    char* plain = realpath(argv[2], nullptr);
    char* long_set = realpath(argv[3], nullptr);
    char* one_set = realpath(argv[4], nullptr);
    if (vellori == nullptr || plain == nullptr || long_set == nullptr || one_set == nullptr) {
        std::fprintf(stderr, "bench_long_journal: no such program or set\n");
        return 1;
    }
    write_journal(one_set, 1);
    write_journal(long_set, kRecords);  // leaves the current directory there

    const SetIdentity files = identify_set(kSetHeadPath, kSetMapPath);
    auto buffer = std::make_unique<JournalBuffer>();
    JournalScan blocks;
    JournalScan each;
    std::vector<double> block_times;
    std::vector<double> each_times;
    std::vector<double> long_checks;
    std::vector<double> plain_checks;
    for (int i = 0; i < kRepetitions; ++i) {
        block_times.push_back(seconds_of([&] { blocks = scan_journal_file(kJournalPath, files, nullptr, *buffer); }));
        each_times.push_back(seconds_of([&] {
            const int fd = open(kJournalPath, O_RDONLY | O_CLOEXEC);
            ReadEachSource source(fd);
            each = scan_journal(source, files, nullptr, *buffer);
            close(fd);
        }));
        long_checks.push_back(seconds_of([&] { check(vellori, long_set); }));
        plain_checks.push_back(seconds_of([&] { check(vellori, plain); }));
    }
    if (blocks.state != JournalState::Matches || blocks.records != kRecords) {
        std::fprintf(stderr, "bench_long_journal: the journal did not read back whole\n");
        return 1;
    }
    std::printf("a journal of %u places (%llu bytes), median of %d runs each, interleaved\n", kRecords,
                static_cast<unsigned long long>(blocks.whole_bytes), kRepetitions);
    const double each_ms = median(each_times) * 1e3;
    const double block_ms = median(block_times) * 1e3;
    std::printf("  %-52s %8.2f ms\n", "read with a read() a header and a payload (baseline)", each_ms);
    std::printf("  %-52s %8.2f ms  %.1fx faster; %s\n", "read ahead in blocks, as the start-up reads it", block_ms,
                each_ms / block_ms, same_scan(blocks, each) ? "the same scan" : "A DIFFERENT SCAN");
    const double plain_ms = median(plain_checks) * 1e3;
    const double long_ms = median(long_checks) * 1e3;
    std::printf("  %-52s %8.2f ms\n", "vellori --check of the set without a journal", plain_ms);
    std::printf("  %-52s %8.2f ms  %+.2f ms\n", "vellori --check of the set with it", long_ms, long_ms - plain_ms);
    std::free(vellori);
    std::free(plain);
    std::free(long_set);
    std::free(one_set);
    return 0;
}
