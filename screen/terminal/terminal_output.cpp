// The output: every byte in order through a write end that never blocks, what it has not taken
// kept until it does, and status requests whose answers say what the terminal has taken, so that
// over a slow link a frame waits for the last one rather than queueing behind it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include "screen/terminal/terminal_state.h"

namespace vellori {
namespace {

using namespace tty;

// A request goes with a frame at least once in this many bytes, to learn whether the terminal
// answers and how soon.
constexpr std::size_t kProbeBytes = 4096;
// An answer later than this says the link is slow, or far: then every frame asks, and the next
// waits for its answer. A terminal on the same machine answers within a millisecond or two.
constexpr long long kQuickAnswerMs = 30;
// An answer is given up on after this, and a millisecond more for each byte it has to follow
// (as if the link took no more than 1000 bytes a second); the frames it held then go out.
constexpr long long kAnswerPatienceMs = 2000;
// At the end of the run, how long an answer still owed is waited for, so that it is not left
// for the shell to read (and print) after the run.
constexpr long long kOwedAnswerMs = 200;
// Requests given up on, by a terminal that has never answered one, before no more are sent.
constexpr int kUnansweredBeforeSilence = 2;
// While the tty's own queue drains (a serial line), how often it is looked at again.
constexpr int kQueueLookMs = 10;

// How long the answer to the request out may take: kAnswerPatienceMs and a millisecond for each
// byte it follows that no answer has confirmed.
long long answer_patience(const Pacing& p) {
    return kAnswerPatienceMs + static_cast<long long>(p.request_after - std::min(p.confirmed, p.request_after));
}

}  // namespace

long long tty::now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The same tty again, for writes that never block; out_fd itself is shared with the shell, whose
// modes must not change. Without it, writes block as they would on out_fd.
void Terminal::State::open_write_end() {
    if (!pace || write_fd >= 0) return;
    std::array<char, 256> name{};
    if (ttyname_r(out_fd, name.data(), name.size()) != 0) return;
    const int fd = ::open(name.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat ours {};
    struct stat theirs {};
    if (fstat(fd, &ours) != 0 || fstat(out_fd, &theirs) != 0 || ours.st_rdev != theirs.st_rdev) {
        close(fd);
        return;
    }
    write_fd = fd;
}

void Terminal::State::close_write_end() {
    flush_output();
    if (write_fd >= 0) close(write_fd);
    write_fd = -1;
}

// Hands bytes to the write end, after what it has not taken yet. What does not fit beside that
// waits for it first: the queue never grows beyond a frame and the modes around it.
void Terminal::State::send(std::string_view bytes) {
    pacing.queued += bytes.size();
    if (write_fd < 0) {
        write_all(out_fd, bytes, written);
        return;
    }
    if (pending.size() + bytes.size() > pending.capacity()) flush_output();
    if (bytes.size() > pending.capacity()) {
        write_all(out_fd, bytes, written);  // line-mode text longer than any frame
        return;
    }
    pending.append(bytes);
    write_pending();
}

void Terminal::State::send_frame(std::string& bytes) {
    const long long now = now_ms();
    output_backed_up(now);  // gives up on an answer long overdue
    Pacing& p = pacing;
    const bool due = p.slow || p.requests == 0 || p.queued + bytes.size() - p.request_after >= kProbeBytes;
    if (pace && taken_over && p.asking && !p.request_out && due) {
        bytes.append(kStatusRequest);
        p.request_out = true;
        p.requested_at = now;
        p.request_after = p.queued + bytes.size();
        ++p.requests;
    }
    send(bytes);
}

// What the write end takes now; false when the terminal is gone (the key wait then sees the
// hang-up), and what it had not taken is dropped.
bool Terminal::State::write_pending() {
    while (!pending.empty()) {
        const ssize_t n = write(write_fd, pending.data(), pending.size());
        if (n > 0) {
            ++written.writes;
            written.bytes += static_cast<std::size_t>(n);
            pending.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            pending.clear();
            return false;
        }
    }
    return true;
}

// Waits until the write end has taken everything.
void Terminal::State::flush_output() {
    while (!pending.empty() && write_pending() && !pending.empty()) {
        pollfd fd = {write_fd, POLLOUT, 0};
        if (poll(&fd, 1, -1) < 0 && errno != EINTR) return;
    }
}

bool Terminal::State::output_backed_up(long long now) {
    if (!pace) return false;
    Pacing& p = pacing;
    if (p.request_out) {
        if (now - p.requested_at > answer_patience(p)) {
            p.request_out = false;
            ++p.unanswered;
            if (!p.answers && p.unanswered >= kUnansweredBeforeSilence) p.asking = false;
        }
    }
    if (!pending.empty() || (p.request_out && p.answers)) return true;
    int queued = 0;
    return ioctl(write_fd >= 0 ? write_fd : out_fd, TIOCOUTQ, &queued) == 0 && queued > 0;
}

// The write end taking more wakes the wait by itself; an answer's patience and the tty's queue
// need a time to look again.
int Terminal::State::pacing_timeout(int timeout, long long now) const {
    long long wait = -1;
    if (pending.empty()) {
        wait = pacing.request_out && pacing.answers
                   ? std::max(0LL, pacing.requested_at + answer_patience(pacing) - now) + 1
                   : kQueueLookMs;
    }
    if (wait < 0) return timeout;
    return static_cast<int>(timeout < 0 ? wait : std::min<long long>(timeout, wait));
}

// The answers the key reader has found: the terminal has taken every byte before the request.
void Terminal::State::take_answers(long long now) {
    if (keys.take_answers() == 0) return;
    Pacing& p = pacing;
    p.answers = true;
    p.asking = true;
    p.unanswered = 0;
    if (!p.request_out) return;  // a late answer to a request given up on
    p.request_out = false;
    p.slow = now - p.requested_at > kQuickAnswerMs;
    p.confirmed = p.request_after;
}

void Terminal::State::wait_for_answer() {
    flush_output();
    keys.remove_answers();
    take_answers(now_ms());
    while (pacing.request_out && pacing.answers && output_backed_up(now_ms())) {
        pollfd fd = {in_fd, POLLIN, 0};
        if (poll(&fd, 1, pacing_timeout(-1, now_ms())) <= 0) continue;
        if (keys.free_count() == 0) return;
        const ssize_t n = read(in_fd, keys.free_space(), keys.free_count());
        if (n <= 0) return;
        keys.added(static_cast<std::size_t>(n));
        keys.remove_answers();
        take_answers(now_ms());
    }
}

void Terminal::State::take_owed_answer() {
    flush_output();
    keys.remove_answers();
    take_answers(now_ms());
    const long long deadline = now_ms() + kOwedAnswerMs;
    for (long long left = deadline - now_ms(); pacing.request_out && left > 0; left = deadline - now_ms()) {
        pollfd fd = {in_fd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0 || keys.free_count() == 0) return;
        const ssize_t n = read(in_fd, keys.free_space(), keys.free_count());
        if (n <= 0) return;
        keys.added(static_cast<std::size_t>(n));
        keys.remove_answers();
        take_answers(now_ms());
    }
}

}  // namespace vellori
