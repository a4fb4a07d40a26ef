// The journal's flushing thread: flushes asked for, made one at a time off the caller's path.
#include "mapset/journal/flusher.h"

#include <pthread.h>

#include <csignal>
#include <system_error>
#include <utility>

namespace vellori {

bool JournalFlusher::start(FlushTarget& target) {
    if (running()) return true;
    // The thread is born with every signal blocked but those its own fault raises, so that the
    // handlers run where the terminal expects them; its creator's mask is put back after.
    sigset_t blocked;
    sigset_t before;
    sigfillset(&blocked);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_SETMASK, &blocked, &before);
    try {
        stopping_ = false;
        thread_ = std::thread([this, &target] { run(target); });
    } catch (const std::system_error&) {
        // No thread: the journal flushes in its own thread, as it goes.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return running();
}

void JournalFlusher::stop() {
    if (!running()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void JournalFlusher::ask(int fd, const char* directory_of) {
    {
        const std::lock_guard lock(mutex_);
        asked_fd_ = fd;
        if (directory_of != nullptr) asked_directory_ = directory_of;
    }
    wake_.notify_one();
}

void JournalFlusher::forget(int fd) {
    std::unique_lock lock(mutex_);
    if (asked_fd_ == fd) {
        asked_fd_ = -1;
        asked_directory_ = nullptr;
    }
    done_.wait(lock, [&] { return busy_fd_ != fd; });
}

void JournalFlusher::drain() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return !running() || (asked_fd_ < 0 && busy_fd_ < 0); });
}

bool JournalFlusher::take_failure() {
    const std::lock_guard lock(mutex_);
    return std::exchange(failed_, false);
}

void JournalFlusher::run(FlushTarget& target) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || asked_fd_ >= 0; });
        if (asked_fd_ < 0) return;  // stopping, and all that was asked is flushed
        const int fd = std::exchange(asked_fd_, -1);
        const char* directory_of = std::exchange(asked_directory_, nullptr);
        busy_fd_ = fd;
        lock.unlock();
        const bool flushed = target.flush(fd, directory_of);
        lock.lock();
        busy_fd_ = -1;
        if (!flushed) failed_ = true;
        done_.notify_all();
    }
}

}  // namespace vellori
