// The journal's flushes to disk on a thread of their own, so that a key's frame never waits for
// the disk: the journal writes each change before its frame and asks this thread to flush it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vellori {

// What the flushing thread does with each flush it is asked for.
class FlushTarget {
public:
    // Flushes the file fd to disk, and then the directory of the path directory_of when that is
    // not null; true when the file reached it.
    virtual bool flush(int fd, const char* directory_of) = 0;

protected:
    ~FlushTarget() = default;
};

// One thread for the run, started before the editing (its start is the one allocation) and
// ended after it. It takes no signal but the faults: every other goes to the thread that waits
// for keys, whose handlers the terminal's restore paths rely on. It holds nothing between two
// flushes, so whatever thread ends the run finds nothing held.
class JournalFlusher {
public:
    JournalFlusher() = default;
    ~JournalFlusher() { stop(); }
    JournalFlusher(const JournalFlusher&) = delete;
    JournalFlusher& operator=(const JournalFlusher&) = delete;

    // False when no thread could be started: the caller then flushes as it goes.
    bool start(FlushTarget& target);
    // What was asked is flushed, then the thread ends.
    void stop();
    bool running() const { return thread_.joinable(); }

    // A flush of fd (and of the directory of directory_of, when not null) is due: returns at
    // once. Asks for the same file before the thread came to it are one flush.
    void ask(int fd, const char* directory_of);
    // fd is about to be closed: a flush of it that runs is waited for, one asked for is dropped.
    void forget(int fd);
    // Returns once every flush asked for has been made.
    void drain();
    // True, once, when a flush failed since the last call.
    bool take_failure();

private:
    using Clock = std::chrono::steady_clock;
    // How long after it is asked a flush begins (at once when stopping), how often the thread
    // looks for one while flushes are asked, and for how long after the last.
    static constexpr std::chrono::milliseconds kSettle{10};
    static constexpr std::chrono::milliseconds kLook{10};
    static constexpr std::chrono::milliseconds kWatch{1000};

    void run(FlushTarget& target);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;  // the thread: something was asked while it slept, or it is to stop
    std::condition_variable done_;  // those who wait: a flush was made
    int asked_fd_ = -1;             // the flush asked for and not begun (-1: none)
    const char* asked_directory_ = nullptr;
    int busy_fd_ = -1;             // the flush being made
    Clock::time_point first_ask_;  // of the flush asked for
    Clock::time_point last_ask_;
    bool watching_ = false;  // the thread looks for flushes by itself: asking wakes nobody
    bool stopping_ = false;
    bool failed_ = false;
};

}  // namespace vellori
