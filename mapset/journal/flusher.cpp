// The journal's flushing thread: flushes asked for, made one at a time off the caller's path.
#include "mapset/journal/flusher.h"

#include <pthread.h>
#include <sched.h>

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
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        // A thread that watches, or has a flush before it or in hand, looks again by itself.
        wake = !watching_ && asked_fd_ < 0 && busy_fd_ < 0;
        last_ask_ = Clock::now();
        if (asked_fd_ < 0) first_ask_ = last_ask_;
        asked_fd_ = fd;
        if (directory_of != nullptr) asked_directory_ = directory_of;
    }
    if (wake) wake_.notify_one();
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
    // Its wake-ups never take the processor from the thread that shows the frames.
    const sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (asked_fd_ >= 0) {
            // The key that made the flush due has its frame to show, and the terminal its bytes
            // to read: the flush begins once they are done, so that it never competes with them.
            const Clock::time_point due = first_ask_ + kSettle;
            if (!stopping_ && Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            const int fd = std::exchange(asked_fd_, -1);
            const char* directory_of = std::exchange(asked_directory_, nullptr);
            busy_fd_ = fd;
            lock.unlock();
            const bool flushed = target.flush(fd, directory_of);
            lock.lock();
            busy_fd_ = -1;
            if (!flushed) failed_ = true;
            done_.notify_all();
            continue;
        }
        if (stopping_) return;  // all that was asked is flushed
        // While keys come it looks for flushes every so often, so that asking one need not wake
        // it; after a quiet while it sleeps until it is woken.
        watching_ = Clock::now() - last_ask_ < kWatch;
        if (watching_) {
            wake_.wait_for(lock, kLook);
        } else {
            wake_.wait(lock);
        }
    }
}

}  // namespace vellori
