// The recovery journal: what its records replay, torn and damaged tails, files that changed,
// when it reaches the disk, and the files it makes and removes.
#include "mapset/journal/journal.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mapset/store_edit.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::read_file;
using test::write_file;

const SetIdentity kLoaded = {{true, 11, 402, 1700000000, 5}, {true, 12, 9000, 1700000001, 6}};

std::unique_ptr<LevelStore> fixture_store() {
    auto store = std::make_unique<LevelStore>();
    for (std::size_t i = 0; i < store->map_plane.size(); ++i) {
        store->map_plane[i] = static_cast<std::uint8_t>(i * 7);
        store->obj_plane[i] = static_cast<std::uint8_t>(i % 5);
    }
    store->level_headers[3].title = {'O', 'l', 'd'};
    return store;
}

bool same_content(const LevelStore& a, const LevelStore& b) {
    for (int l = 0; l < kLevels; ++l) {
        if (a.level_headers[l].title != b.level_headers[l].title) return false;
    }
    return a.map_plane == b.map_plane && a.obj_plane == b.obj_plane;
}

using Edit = std::function<void(LevelStore&)>;

void place(LevelStore& s, Plane plane, int level, int x, int y, std::uint8_t code) {
    EditStep step(s, StepKind::Place, static_cast<std::int16_t>(level));
    write_cell(s, plane, static_cast<std::size_t>(cell_index(level, x, y)), code);
    step.close();
}

// Steps of every shape the editor makes.
const std::vector<Edit> kSteps = {
    [](LevelStore& s) { place(s, Plane::Map, 0, 5, 5, 0x6C); },
    [](LevelStore& s) {  // a clear: both planes of a whole level, interleaved
        EditStep step(s, StepKind::Clear, 9);
        for (int i = 0; i < kLevelCells; ++i) {
            write_cell(s, Plane::Map, static_cast<std::size_t>(9 * kLevelCells + i), 0x01);
            write_cell(s, Plane::Obj, static_cast<std::size_t>(9 * kLevelCells + i), 0x00);
        }
        step.close();
    },
    [](LevelStore& s) {
        write_title(s, 3, Title{'N', 'e', 'w', ' ', 't', 'i', 't', 'l', 'e'});
    },
    [](LevelStore& s) {  // scattered over several levels, with gaps below and above the merge
        EditStep step(s, StepKind::Replace, 2);
        for (std::size_t i : {0u, 3u, 20u, 21u, 40959u, 5000u, 4096u * 7 + 63}) write_cell(s, Plane::Obj, i, 0xEE);
        step.close();
    },
    [](LevelStore& s) { write_cell(s, Plane::Obj, 40959, 0x42); },  // outside a step
    [](LevelStore& s) {                                             // a step that changes nothing
        EditStep step(s, StepKind::Fill, 0);
        write_cell(s, Plane::Map, 1, s.map_plane[1]);
        step.close();
    },
};
constexpr std::uint32_t kRecordingSteps = 5;

class JournalTest : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        loaded = fixture_store();
        store = fixture_store();
        journal = std::make_unique<Journal>();
        journal->attach(*store, kLoaded);
        store->observers.add(journal.get());
    }
    void run(const std::vector<Edit>& steps) {
        for (const Edit& step : steps) step(*store);
    }
    JournalScan replay_onto(LevelStore& onto, const SetIdentity& expected = kLoaded) {
        return scan_journal_file(kJournalPath, expected, &onto, *buffer);
    }
    std::unique_ptr<LevelStore> loaded;
    std::unique_ptr<LevelStore> store;
    std::unique_ptr<Journal> journal;
    std::unique_ptr<JournalBuffer> buffer = std::make_unique<JournalBuffer>();
};

TEST_F(JournalTest, ReplayGivesTheEditedStore) {
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
    run(kSteps);
    const JournalScan scan = replay_onto(*loaded);
    EXPECT_EQ(scan.state, JournalState::Matches);
    EXPECT_EQ(scan.records, kRecordingSteps);
    EXPECT_FALSE(scan.torn);
    EXPECT_EQ(scan.whole_bytes, std::filesystem::file_size(kJournalPath));
    EXPECT_EQ(scan.titles, 1u);
    EXPECT_EQ(scan.levels, (1u << 0) | (1u << 1) | (1u << 3) | (1u << 7) | (1u << 9));
    EXPECT_TRUE(same_content(*loaded, *store));
}

TEST_F(JournalTest, NothingChangedMakesNoFile) {
    run({kSteps.back()});
    write_title(*store, 3, store->level_headers[3].title);
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
}

// The worst step for the record's size: every other cell of both planes and every title.
TEST_F(JournalTest, LargestStepFitsOneRecord) {
    EditStep step(*store, StepKind::Paste, 0);
    for (std::size_t i = 0; i < store->map_plane.size(); i += 2) {
        write_cell(*store, Plane::Map, i, static_cast<std::uint8_t>(~store->map_plane[i]));
        write_cell(*store, Plane::Obj, i + 1, static_cast<std::uint8_t>(~store->obj_plane[i + 1]));
    }
    for (std::int16_t l = 0; l < kLevels; ++l) write_title(*store, l, Title{'T', static_cast<std::uint8_t>('0' + l)});
    step.close();
    EXPECT_FALSE(journal->failed());
    const JournalScan scan = replay_onto(*loaded);
    EXPECT_EQ(scan.records, 1u);
    EXPECT_TRUE(same_content(*loaded, *store));
}

// The restore is one step to the store's other observers (the undo history).
TEST_F(JournalTest, ReplayIsOneRestoreStep) {
    struct Steps final : StoreObserver {
        std::vector<StepKind> begun;
        int ended = 0;
        void begin_step(StepKind kind, std::int16_t) override { begun.push_back(kind); }
        void cell_changed(Plane, std::size_t, std::uint8_t, std::uint8_t) override {}
        void title_changed(std::int16_t, const Title&, const Title&) override {}
        void end_step() override { ++ended; }
    } steps;
    run(kSteps);
    loaded->observers.add(&steps);
    replay_onto(*loaded);
    EXPECT_EQ(steps.begun, std::vector<StepKind>{StepKind::Restore});
    EXPECT_EQ(steps.ended, 1);
}

// A record cut short or damaged anywhere: every record before it replays, nothing of it.
TEST_F(JournalTest, TornOrDamagedLastRecord) {
    run({kSteps[0], kSteps[2]});
    const auto before_last = std::filesystem::file_size(kJournalPath);
    auto expected = fixture_store();
    kSteps[0](*expected);
    run({kSteps[1]});
    const test::Bytes whole = read_file(kJournalPath);
    struct Case {
        const char* what;
        std::function<void(test::Bytes&)> damage;
    };
    const Case cases[] = {
        {"one byte of its header", [&](test::Bytes& b) { b.resize(before_last + 1); }},
        {"its header only", [&](test::Bytes& b) { b.resize(before_last + kRecordHeaderBytes); }},
        {"its last byte missing", [](test::Bytes& b) { b.pop_back(); }},
        {"a payload byte changed", [](test::Bytes& b) { b[b.size() - 100] ^= 0x01; }},
        {"its sequence number changed", [&](test::Bytes& b) { b[before_last + 4] ^= 0x01; }},
        {"garbage after it",
         [](test::Bytes& b) {
             b.insert(b.end(), {1, 2, 3});
         }},
    };
    for (const Case& c : cases) {
        test::Bytes damaged = whole;
        c.damage(damaged);
        write_file(kJournalPath, damaged);
        auto onto = fixture_store();
        const JournalScan scan = replay_onto(*onto);
        EXPECT_TRUE(scan.torn) << c.what;
        const bool garbage_after = damaged.size() > whole.size();
        EXPECT_EQ(scan.records, garbage_after ? 3u : 2u) << c.what;
        if (!garbage_after) {
            auto want = fixture_store();
            kSteps[0](*want);
            kSteps[2](*want);
            EXPECT_TRUE(same_content(*onto, *want)) << c.what;
            EXPECT_EQ(scan.whole_bytes, before_last) << c.what;
        }
    }
}

// What a scan says, field by field, for comparing two readers of the same bytes.
std::string scan_text(const JournalScan& scan) {
    return std::to_string(static_cast<int>(scan.state)) + " records " + std::to_string(scan.records) + " whole " +
           std::to_string(scan.whole_bytes) + " torn " + std::to_string(scan.torn) + " incomplete " +
           std::to_string(scan.incomplete) + " cells " + std::to_string(scan.cells) + " titles " +
           std::to_string(scan.titles) + " levels " + std::to_string(scan.levels);
}

// A source that hands its bytes over in pieces of the sizes given (over and over), with an
// interruption before each piece when asked and an error after error_at bytes.
class PiecesSource final : public BlockSource {
public:
    PiecesSource(const test::Bytes& bytes, std::vector<std::size_t> pieces, bool interrupted,
                 std::size_t error_at = SIZE_MAX)
        : bytes_(bytes), pieces_(std::move(pieces)), interrupted_(interrupted), error_at_(error_at) {}

private:
    ssize_t read_some(std::uint8_t* into, std::size_t count) override {
        if (interrupted_ && (interrupt_ = !interrupt_)) {
            errno = EINTR;
            return -1;
        }
        if (at_ >= error_at_) {
            errno = EIO;
            return -1;
        }
        const std::size_t n =
            std::min({count, pieces_[piece_++ % pieces_.size()], bytes_.size() - at_, error_at_ - at_});
        std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<ssize_t>(n);
    }

    const test::Bytes& bytes_;
    std::vector<std::size_t> pieces_;
    bool interrupted_;
    bool interrupt_ = false;
    std::size_t error_at_;
    std::size_t at_ = 0;
    std::size_t piece_ = 0;
};

// The file is read ahead in blocks, and in whatever pieces read() gives: wherever a journal is
// cut or damaged, before, across or after a block's end, it ends exactly where a reader of the
// bytes as they are ends it, with the same store.
TEST_F(JournalTest, ReadAheadEndsTheJournalWhereTheBytesDo) {
    for (int i = 0; i < 60; ++i) {  // records of every size, past the second block's end
        if (i % 3 == 0) {           // a clear of level 9, to another code each time
            EditStep step(*store, StepKind::Clear, 9);
            for (int c = 0; c < kLevelCells; ++c) {
                write_cell(*store, Plane::Map, static_cast<std::size_t>(9 * kLevelCells + c),
                           static_cast<std::uint8_t>(i));
                write_cell(*store, Plane::Obj, static_cast<std::size_t>(9 * kLevelCells + c),
                           static_cast<std::uint8_t>(i));
            }
            step.close();
        }
        place(*store, Plane::Map, 0, i % 64, 5, static_cast<std::uint8_t>(i + 1));
        write_title(*store, 3, Title{'T', static_cast<std::uint8_t>(i)});
    }
    const test::Bytes whole = read_file(kJournalPath);
    ASSERT_GT(whole.size(), 2 * BlockSource::kBlockBytes + kRecordHeaderBytes);
    std::vector<test::Bytes> files;
    for (std::size_t end : {BlockSource::kBlockBytes, 2 * BlockSource::kBlockBytes}) {
        for (std::size_t at : {end - kRecordHeaderBytes, end - 1, end, end + 1, end + kRecordHeaderBytes - 1}) {
            files.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at));  // cut there
            files.push_back(whole);
            files.back()[at] ^= 0x20;  // one byte wrong there
        }
    }
    files.push_back(whole);
    for (const test::Bytes& file : files) {
        auto by_bytes = fixture_store();
        MemorySource bytes(file.data(), file.size());
        const std::string want = scan_text(scan_journal(bytes, kLoaded, by_bytes.get(), *buffer));
        write_file(kJournalPath, file);
        auto by_file = fixture_store();
        EXPECT_EQ(scan_text(replay_onto(*by_file)), want) << file.size();
        EXPECT_TRUE(same_content(*by_file, *by_bytes)) << file.size();
        for (const auto& pieces : {std::vector<std::size_t>{1}, {5, 3000, 17}, {70000}}) {
            PiecesSource source(file, pieces, pieces.size() == 3);
            auto by_pieces = fixture_store();
            EXPECT_EQ(scan_text(scan_journal(source, kLoaded, by_pieces.get(), *buffer)), want) << file.size();
            EXPECT_TRUE(same_content(*by_pieces, *by_bytes)) << file.size();
        }
    }
}

// A read that fails ends the journal where it failed: in the header the journal cannot be
// read, later the records before it are whole.
TEST_F(JournalTest, ReadErrorEndsTheJournal) {
    run({kSteps[0], kSteps[2], kSteps[3]});
    const test::Bytes whole = read_file(kJournalPath);
    const JournalScan all = replay_onto(*fixture_store());
    ASSERT_EQ(all.records, 3u);
    PiecesSource in_header(whole, {BlockSource::kBlockBytes}, false, kJournalHeaderBytes - 1);
    EXPECT_EQ(scan_journal(in_header, kLoaded, nullptr, *buffer).state, JournalState::Unreadable);
    PiecesSource in_records(whole, {BlockSource::kBlockBytes}, false, whole.size() - 1);
    const JournalScan cut = scan_journal(in_records, kLoaded, nullptr, *buffer);
    EXPECT_EQ(cut.state, JournalState::Matches);
    EXPECT_EQ(cut.records, 2u);
    EXPECT_TRUE(cut.torn);
    PiecesSource at_end(whole, {BlockSource::kBlockBytes}, false, whole.size());
    const JournalScan after = scan_journal(at_end, kLoaded, nullptr, *buffer);
    EXPECT_EQ(after.records, 3u);
    EXPECT_TRUE(after.torn) << "an error where the end would be is no end";
}

// Going on with a torn journal cuts its tail, so the records made after it replay too.
TEST_F(JournalTest, ResumeCutsTheTornTail) {
    run({kSteps[0], kSteps[2]});
    test::Bytes bytes = read_file(kJournalPath);
    bytes.insert(bytes.end(), {0x10, 0, 0, 0, 2, 0});
    write_file(kJournalPath, bytes);

    auto reopened = fixture_store();
    const JournalScan scan = replay_onto(*reopened);
    ASSERT_TRUE(scan.torn);
    Journal next;
    next.attach(*reopened, kLoaded);
    ASSERT_TRUE(next.resume(scan));
    reopened->observers.add(&next);
    kSteps[3](*reopened);

    const JournalScan again = replay_onto(*loaded);
    EXPECT_FALSE(again.torn);
    EXPECT_EQ(again.records, 3u);
    EXPECT_TRUE(same_content(*loaded, *reopened));
}

TEST_F(JournalTest, FilesChangedSinceAreNeverReplayed) {
    run(kSteps);
    const std::vector<std::function<void(SetIdentity&)>> changes = {
        [](SetIdentity& s) { s.head.size += 1; },      [](SetIdentity& s) { s.map.mtime_sec += 1; },
        [](SetIdentity& s) { s.map.mtime_nsec += 1; }, [](SetIdentity& s) { s.head.inode += 1; },
        [](SetIdentity& s) { s.map.exists = false; },
    };
    for (const auto& change : changes) {
        SetIdentity now = kLoaded;
        change(now);
        auto onto = fixture_store();
        const JournalScan scan = replay_onto(*onto, now);
        EXPECT_EQ(scan.state, JournalState::Mismatch);
        EXPECT_EQ(scan.records, kRecordingSteps);  // still reported
        EXPECT_TRUE(same_content(*onto, *fixture_store()));
    }
}

TEST_F(JournalTest, NotAJournal) {
    auto onto = fixture_store();
    EXPECT_EQ(replay_onto(*onto).state, JournalState::Missing);
    run({kSteps[0]});
    const test::Bytes good = read_file(kJournalPath);
    const std::vector<test::Bytes> files = {
        {},
        {'V', 'L', 'J'},
        test::Bytes(good.begin(), good.begin() + kJournalHeaderBytes - 1),
        [&] {
            test::Bytes b = good;
            b[20] ^= 1;
            return b;
        }(),  // a file's name, checksum wrong
        [&] {
            test::Bytes b = good;
            b[0] = 'X';
            return b;
        }(),
    };
    for (const test::Bytes& file : files) {
        write_file(kJournalPath, file);
        EXPECT_EQ(replay_onto(*onto).state, JournalState::Foreign) << file.size();
    }
    EXPECT_TRUE(same_content(*onto, *fixture_store()));
}

// Flushed at once for the first record, then at most once a second while steps come, and
// whenever the editor waits for a key with something unflushed.
TEST_F(JournalTest, FlushesAtMostOnceASecondAndWhenIdle) {
    static long long now = 0;
    journal->clock_ms = [] { return now; };
    const auto step_at = [&](long long ms) {
        now = ms;
        kSteps[0](*store);
        store->map_plane[cell_index(0, 5, 5)] = 0;  // so that the next place changes it again
    };
    step_at(0);
    EXPECT_EQ(journal->syncs, 1u);
    step_at(300);
    step_at(900);
    EXPECT_EQ(journal->syncs, 1u);
    step_at(1000);
    EXPECT_EQ(journal->syncs, 2u);
    step_at(1200);
    journal->idle();
    EXPECT_EQ(journal->syncs, 3u);
    journal->idle();
    EXPECT_EQ(journal->syncs, 3u) << "nothing new to flush";
}

// What the flushes of a journal with its flushing thread saw: the flush seam records each one,
// and can be held at its start until the test lets it go.
struct Flushes {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool hold = false;  // a flush that begins waits while this is set
    static inline int begun = 0;
    static inline int result = 0;  // what each flush returns
    static inline std::vector<std::thread::id> threads;
    static inline std::vector<off_t> sizes;           // the file's size at each flush, -1 when it was closed
    static inline std::vector<bool> signals_blocked;  // INT, TERM, HUP, WINCH and TSTP blocked, SEGV not

    static void reset() {
        hold = false;
        begun = 0;
        result = 0;
        threads.clear();
        sizes.clear();
        signals_blocked.clear();
    }
    static int sync(int fd) {
        std::unique_lock lock(mutex);
        ++begun;
        changed.notify_all();
        changed.wait(lock, [] { return !hold; });
        struct stat st {};
        sizes.push_back(::fstat(fd, &st) == 0 ? st.st_size : -1);
        threads.push_back(std::this_thread::get_id());
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        signals_blocked.push_back(sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                                  sigismember(&mask, SIGHUP) == 1 && sigismember(&mask, SIGWINCH) == 1 &&
                                  sigismember(&mask, SIGTSTP) == 1 && sigismember(&mask, SIGSEGV) == 0);
        return result;
    }
    static void wait_begun(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return begun >= count; });
    }
    static void release() {
        const std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
};

class FlushingJournalTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        Flushes::reset();
        journal->sync_data = Flushes::sync;
        journal->clock_ms = [] { return now; };
        now = 0;
        ASSERT_TRUE(journal->start_flushing());
    }
    void TearDown() override {
        Flushes::release();
        journal->stop_flushing();
        JournalTest::TearDown();
    }
    void place_at(long long ms, std::uint8_t code) {
        now = ms;
        place(*store, Plane::Map, 0, 5, 5, code);
    }
    static inline long long now = 0;
};

// With the flushing thread, a step and the wait for a key come back without flushing: the
// records are in the file (a kill loses nothing shown) and the thread, which takes none of the
// signals the terminal handles, flushes them.
TEST_F(FlushingJournalTest, FlushesOnItsOwnThread) {
    Flushes::hold = true;
    place_at(0, 0x11);  // the first record: a flush is due at once
    place_at(300, 0x12);
    journal->idle();  // and due again now
    const auto written = std::filesystem::file_size(kJournalPath);
    EXPECT_EQ(replay_onto(*loaded).records, 2u) << "in the file before any flush is over";
    Flushes::release();
    journal->stop_flushing();
    ASSERT_FALSE(Flushes::threads.empty());
    for (std::size_t i = 0; i < Flushes::threads.size(); ++i) {
        EXPECT_NE(Flushes::threads[i], std::this_thread::get_id());
        EXPECT_TRUE(Flushes::signals_blocked[i]);
    }
    EXPECT_EQ(Flushes::sizes.back(), static_cast<off_t>(written)) << "the last flush is of all that was written";
    EXPECT_EQ(journal->syncs, Flushes::threads.size());
}

// A flush asked for while one runs is made after it: none is lost, asks in between are one.
TEST_F(FlushingJournalTest, AsksWhileAFlushRunsAreOneFlushAfterIt) {
    Flushes::hold = true;
    place_at(0, 0x11);
    Flushes::wait_begun(1);
    place_at(100, 0x12);
    journal->idle();
    place_at(200, 0x13);
    journal->idle();
    const auto written = std::filesystem::file_size(kJournalPath);
    Flushes::release();
    journal->stop_flushing();
    EXPECT_EQ(Flushes::sizes.size(), 2u);
    EXPECT_EQ(Flushes::sizes.back(), static_cast<off_t>(written));
}

// Whether the thread sleeps, watches for asks or is flushing when a flush is asked, it is made.
TEST_F(FlushingJournalTest, EveryAskIsFlushed) {
    for (int i = 0; i < 3; ++i) {
        place_at(i * 100, static_cast<std::uint8_t>(0x11 + i));
        journal->idle();
        Flushes::wait_begun(i + 1);
    }
    journal->stop_flushing();
    ASSERT_EQ(Flushes::sizes.size(), 3u);
    EXPECT_EQ(Flushes::sizes.back(), static_cast<off_t>(std::filesystem::file_size(kJournalPath)));
}

// A save removes the journal while its flush runs: the file stays open until the flush is over,
// and the flush asked for it after that one is dropped.
TEST_F(FlushingJournalTest, SaveWaitsForTheFlushRunning) {
    Flushes::hold = true;
    place_at(0, 0x11);
    Flushes::wait_begun(1);
    place_at(100, 0x12);
    journal->idle();  // asked, behind the one held
    SetIdentity after_save = kLoaded;
    after_save.map.inode = 99;
    std::thread save([&] { journal->saved(after_save); });
    {
        // Long enough for a save that does not wait to have closed the file.
        std::unique_lock lock(Flushes::mutex);
        Flushes::changed.wait_for(lock, std::chrono::milliseconds(100), [] { return false; });
        Flushes::hold = false;
        Flushes::changed.notify_all();
    }
    save.join();
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
    journal->stop_flushing();
    ASSERT_EQ(Flushes::sizes.size(), 1u) << "the flush asked of the removed file is dropped";
    EXPECT_GT(Flushes::sizes[0], 0) << "flushed while still open";
}

// The end of the run: keep flushes what the thread was asked and what was not yet due.
TEST_F(FlushingJournalTest, KeepFlushesEverything) {
    Flushes::hold = true;
    place_at(0, 0x11);
    place_at(300, 0x12);  // not due for another 700 ms
    const auto written = std::filesystem::file_size(kJournalPath);
    std::thread release([] {
        Flushes::wait_begun(1);
        Flushes::release();
    });
    journal->keep();
    release.join();
    ASSERT_EQ(Flushes::sizes.size(), 2u);
    EXPECT_EQ(Flushes::sizes.back(), static_cast<off_t>(written));
    EXPECT_EQ(replay_onto(*loaded).records, 2u);
}

// A flush that fails fails the journal, as a write does: the user is told, once, on the thread
// and off it.
TEST_F(FlushingJournalTest, FailedFlushFailsTheJournal) {
    Flushes::result = -1;
    place_at(0, 0x11);
    Flushes::wait_begun(1);
    journal->stop_flushing();  // the thread's flush is over
    EXPECT_FALSE(journal->failed()) << "told at the next step";
    place_at(100, 0x12);
    EXPECT_TRUE(journal->failed());
    EXPECT_EQ(journal->failures(), 1u);
    EXPECT_TRUE(replay_onto(*loaded).incomplete);

    auto other = fixture_store();
    Journal inline_journal("inline.journal");
    inline_journal.sync_data = Flushes::sync;
    inline_journal.attach(*other, kLoaded);
    other->observers.add(&inline_journal);
    place(*other, Plane::Map, 0, 5, 5, 0x11);
    EXPECT_TRUE(inline_journal.failed());
    EXPECT_EQ(inline_journal.failures(), 1u);
    other->observers.remove(&inline_journal);
}

// A step open while the editor waits (a mouse stroke) is recorded as far as it has come, since
// the screen shows it; the rest follows when the step ends.
TEST_F(JournalTest, OpenStepIsRecordedWhenIdle) {
    EditStep step(*store, StepKind::Draw, 4);
    write_cell(*store, Plane::Map, cell_index(4, 1, 1), 0x90);
    journal->idle();
    const test::Bytes first_part = read_file(kJournalPath);
    write_cell(*store, Plane::Map, cell_index(4, 2, 1), 0x91);
    step.close();

    auto partial = fixture_store();
    write_file("partial", first_part);
    EXPECT_EQ(scan_journal_file("partial", kLoaded, partial.get(), *buffer).records, 1u);
    EXPECT_EQ(partial->map_plane[cell_index(4, 1, 1)], 0x90);
    EXPECT_NE(partial->map_plane[cell_index(4, 2, 1)], 0x91);
    EXPECT_EQ(replay_onto(*loaded).records, 2u);
    EXPECT_TRUE(same_content(*loaded, *store));
}

TEST_F(JournalTest, SavedRemovesAndTheNextChangeStartsAfresh) {
    run({kSteps[0]});
    SetIdentity after_save = kLoaded;
    after_save.map.inode = 99;
    journal->saved(after_save);
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
    auto saved_store = std::make_unique<LevelStore>(*store);
    saved_store->observers = {};
    run({kSteps[2]});
    EXPECT_EQ(replay_onto(*loaded).state, JournalState::Mismatch);
    const JournalScan scan = replay_onto(*saved_store, after_save);
    EXPECT_EQ(scan.state, JournalState::Matches);
    EXPECT_FALSE(scan.torn);
    EXPECT_FALSE(journal->failed());
    EXPECT_EQ(scan.records, 1u);
    EXPECT_TRUE(same_content(*saved_store, *store));
}

// After a save that failed half way, the journal no longer depends on the old files.
TEST_F(JournalTest, RebaseHoldsTheWholeStore) {
    run({kSteps[0], kSteps[1]});
    SetIdentity now = kLoaded;
    now.head.size = 1;
    journal->rebase(now);
    run({kSteps[2]});
    auto blank = std::make_unique<LevelStore>();
    const JournalScan scan = replay_onto(*blank, now);
    EXPECT_EQ(scan.records, 2u);
    EXPECT_TRUE(same_content(*blank, *store));
}

TEST_F(JournalTest, RemoveAndKeep) {
    run({kSteps[0]});
    journal->keep();
    EXPECT_TRUE(std::filesystem::exists(kJournalPath));
    journal->remove();  // not held any more: left alone
    EXPECT_TRUE(std::filesystem::exists(kJournalPath));

    Journal other;
    other.attach(*store, kLoaded);
    ASSERT_TRUE(other.resume(replay_onto(*loaded)));
    other.remove();
    EXPECT_FALSE(std::filesystem::exists(kJournalPath));
}

// Where no journal can be made the editing goes on; the failure is counted once for each time
// it came to it, so that the user is told once.
TEST_F(JournalTest, FailureIsCountedOnce) {
    Journal nowhere("no-such-dir/.vellori.journal");
    nowhere.attach(*store, kLoaded);
    store->observers.remove(journal.get());
    store->observers.add(&nowhere);
    run({kSteps[0], kSteps[2]});
    EXPECT_TRUE(nowhere.failed());
    EXPECT_EQ(nowhere.failures(), 1u);
    nowhere.saved(kLoaded);
    EXPECT_FALSE(nowhere.failed());
    run({kSteps[3]});
    EXPECT_EQ(nowhere.failures(), 2u);
}

// A journal left from before that this run did not take on is set aside, never overwritten.
TEST_F(JournalTest, StrayJournalIsSetAside) {
    write_file(kJournalPath, {'o', 'l', 'd'});
    run({kSteps[0]});
    EXPECT_EQ(read_file(kJournalOldPath), (test::Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(replay_onto(*loaded).records, 1u);
}

// Journals set aside before keep their names: the next one takes the first number free.
TEST_F(JournalTest, SetAsideNeverReplacesAnOlderOne) {
    write_file(kJournalOldPath, {'1'});
    write_file(".vellori.journal.old.1", {'2'});
    write_file(".vellori.journal.old.3", {'4'});
    write_file(kJournalPath, {'3'});
    run({kSteps[0]});
    EXPECT_EQ(read_file(kJournalOldPath), (test::Bytes{'1'}));
    EXPECT_EQ(read_file(".vellori.journal.old.1"), (test::Bytes{'2'}));
    EXPECT_EQ(read_file(".vellori.journal.old.2"), (test::Bytes{'3'}));
    EXPECT_EQ(read_file(".vellori.journal.old.3"), (test::Bytes{'4'}));

    char name[PATH_MAX];
    EXPECT_FALSE(set_journal_aside("no-such-journal", name));
    EXPECT_STREQ(name, "");
}

// A failed write leaves the records before it whole, and the header says changes are missing.
TEST_F(JournalTest, FailedWriteMarksTheJournalIncomplete) {
    run({kSteps[0]});
    EXPECT_FALSE(replay_onto(*fixture_store()).incomplete);
    journal->write_bytes = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    run({kSteps[2], kSteps[3]});
    EXPECT_TRUE(journal->failed());
    journal->keep();
    auto onto = fixture_store();
    const JournalScan scan = replay_onto(*onto);
    EXPECT_EQ(scan.state, JournalState::Matches);
    EXPECT_TRUE(scan.incomplete);
    EXPECT_FALSE(scan.torn);
    EXPECT_EQ(scan.records, 1u);
    auto want = fixture_store();
    kSteps[0](*want);
    EXPECT_TRUE(same_content(*onto, *want));
}

// When the restored journal cannot be reopened, a new one holds the whole restored store: the
// next change does not start a journal without the restored changes.
TEST_F(JournalTest, ResumeThatCannotReopenKeepsTheRestoredChanges) {
    struct Case {
        const char* what;
        std::function<void()> block;
        bool as_root;  // root opens a read-only file all the same
    };
    const Case cases[] = {
        {"gone", [] { std::filesystem::remove(kJournalPath); }, true},
        {"read-only", [] { ::chmod(kJournalPath, 0444); }, false},
    };
    for (const Case& c : cases) {
        if (!c.as_root && ::geteuid() == 0) continue;
        store = fixture_store();
        journal = std::make_unique<Journal>();
        journal->attach(*store, kLoaded);
        store->observers.add(journal.get());
        run({kSteps[0], kSteps[2]});
        journal->keep();
        auto restored = fixture_store();
        const JournalScan scan = replay_onto(*restored);
        ASSERT_EQ(scan.records, 2u) << c.what;
        c.block();
        Journal next;
        next.attach(*restored, kLoaded);
        EXPECT_TRUE(next.resume(scan)) << c.what;
        restored->observers.add(&next);
        kSteps[3](*restored);
        next.keep();

        auto replayed = fixture_store();
        EXPECT_EQ(replay_onto(*replayed).state, JournalState::Matches) << c.what;
        EXPECT_TRUE(same_content(*replayed, *restored)) << c.what;
        for (const char* name : {kJournalPath, kJournalOldPath}) std::filesystem::remove(name);
    }
}

// A journal that is a link (its other name, or where the link leads, any file at all) is never
// written through: not when the first change makes the journal, nor when a restored one goes on.
TEST_F(JournalTest, NeverWritesThroughALink) {
    const test::Bytes precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
    const std::vector<std::pair<const char*, std::function<void()>>> links = {
        {"hard link", [] { std::filesystem::create_hard_link("precious", kJournalPath); }},
        {"symbolic link", [] { std::filesystem::create_symlink("precious", kJournalPath); }},
    };
    for (const auto& [what, plant] : links) {
        write_file("precious", precious);
        plant();
        run({kSteps[0]});
        EXPECT_EQ(read_file("precious"), precious) << what << " written through as the journal was made";
        EXPECT_EQ(replay_onto(*fixture_store()).records, 1u) << what;
        for (const char* name : {kJournalPath, kJournalOldPath, "precious"}) std::filesystem::remove(name);
        journal->remove();

        // A restored journal with a torn tail whose file has another name: going on cuts no tail.
        // (One read through a symbolic link is never restored: it cannot be read.)
        run({kSteps[0], kSteps[2]});
        journal->keep();
        test::Bytes torn = read_file(kJournalPath);
        torn.insert(torn.end(), {0x10, 0, 0, 0, 2, 0});
        std::filesystem::remove(kJournalPath);
        write_file("precious", torn);
        plant();
        auto restored = fixture_store();
        const JournalScan scan = replay_onto(*restored);
        if (std::filesystem::is_symlink(kJournalPath)) {
            EXPECT_EQ(scan.state, JournalState::Unreadable);
            EXPECT_EQ(scan.records, 0u);
            continue;
        }
        ASSERT_TRUE(scan.torn) << what;
        Journal next;
        next.attach(*restored, kLoaded);
        EXPECT_TRUE(next.resume(scan)) << what;
        restored->observers.add(&next);
        kSteps[3](*restored);
        next.keep();
        EXPECT_EQ(read_file("precious"), torn) << what << " written through as the journal went on";
        auto replayed = fixture_store();
        EXPECT_EQ(replay_onto(*replayed).state, JournalState::Matches) << what;
        EXPECT_TRUE(same_content(*replayed, *restored)) << what;
        for (const char* name : {kJournalPath, kJournalOldPath, "precious"}) std::filesystem::remove(name);
        store = fixture_store();
        journal = std::make_unique<Journal>();
        journal->attach(*store, kLoaded);
        store->observers.add(journal.get());
    }
}

// The journal holds what the map files will: it gives no one more than they do.
TEST_F(JournalTest, GivesNoMoreThanTheMapFiles) {
    for (const char* name : {kSetMapPath, kSetHeadPath}) {
        write_file(name, {'x'});
        ::chmod(name, 0600);
    }
    run({kSteps[0]});
    struct stat info {};
    ASSERT_EQ(::stat(kJournalPath, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace vellori
