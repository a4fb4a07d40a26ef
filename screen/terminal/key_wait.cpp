// The key wait: input and signals polled until a whole key is there, the held page shown before
// any wait, the Esc wait for the rest of a sequence, and that rest read on the way out.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "screen/terminal/terminal_state.h"

namespace vellori {
namespace {

using namespace tty;

// The longest Esc wait ESCDELAY may ask for.
constexpr long kMaxEscDelayMs = 10000;
// How long after the Esc wait gave up on a sequence's start its rest is still taken as its rest
// (see KeyReader::after_timed_out): longer than a link that splits keys holds their rest back,
// shorter than a person takes to read the question an Esc asks and type the next key. A run that
// ends on such an Esc waits this long for the rest too, so that the shell never gets it.
constexpr long long kSequenceRestMs = 500;

}  // namespace

int tty::esc_delay_ms() {
    const char* text = std::getenv("ESCDELAY");
    if (text == nullptr || *text == '\0') return kDefaultEscDelayMs;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end != '\0' || ms < 0) return kDefaultEscDelayMs;
    return static_cast<int>(std::min(ms, kMaxEscDelayMs));
}

// Polls as the key wait asks, but shows a held page first, unless input is there already: a
// look without waiting tells, as curses looks for typeahead. So the user never waits on a key
// (nor on the rest of an Esc sequence) without seeing what the keys before it did, unless the
// terminal has not taken the frame before it: the page then waits for that too (the answer to
// a status request, the write end taking more, the tty's queue draining), and goes out as it is
// by then. A wait with nothing half read and no byte there is the editor going idle, which idle
// is told of (once a wait) before the page shows: what it keeps safe (the journal of changes) is
// safe before the user sees it. fds are the input, the wake pipe and the write end.
int Terminal::State::poll_after_frame(std::array<pollfd, 3>& fds, int timeout, IdleWatcher* idle, bool& told_idle) {
    take_answers(now_ms());
    if (!pending.empty()) write_pending();
    const bool may_go_idle = timeout < 0 && idle != nullptr && !told_idle;
    if (held != nullptr || may_go_idle) {
        const int ready = poll(fds.data(), 2, 0);
        if (ready != 0) return ready;
        if (may_go_idle) {
            idle->idle();
            told_idle = true;
        }
        if (held != nullptr && !output_backed_up(now_ms())) present(*held);
    }
    fds[2] = {pending.empty() ? -1 : write_fd, POLLOUT, 0};
    return poll(fds.data(), fds.size(), held != nullptr ? pacing_timeout(timeout, now_ms()) : timeout);
}

// Waits for input and signals until a key is there (its first value), or the input ends.
std::optional<int> Terminal::State::wait_for_key(IdleWatcher* idle) {
    std::optional<long long> esc_deadline;  // while bytes that may begin a sequence wait
    bool told_idle = false;
    while (true) {
        handle_signals();
        if (ended) return std::nullopt;
        if (const auto value = keys.next(false)) return *value;
        int timeout = -1;
        if (keys.waiting_for_more()) {
            if (!esc_deadline) esc_deadline = now_ms() + esc_delay;
            const long long left = *esc_deadline - now_ms();
            if (left <= 0) {
                esc_deadline.reset();
                const auto value = keys.next(true);
                if (keys.after_timed_out()) timed_out_at = now_ms();
                if (value) return *value;
                continue;
            }
            timeout = static_cast<int>(left);
        }
        std::array<pollfd, 3> fds = {{{in_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}, {-1, POLLOUT, 0}}};
        const int ready = poll_after_frame(fds, timeout, idle, told_idle);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
        if (fds[0].revents == 0) continue;
        if (!read_input()) return std::nullopt;
        esc_deadline.reset();  // the wait for the rest of a sequence starts at its last byte
    }
    ended = true;
    input_lost = true;
    return std::nullopt;
}

// Takes what the input holds into the key reader. False once it ended or hung up, which ends
// the run.
bool Terminal::State::read_input() {
    const ssize_t n = read(in_fd, keys.free_space(), keys.free_count());
    if (n > 0) {
        if (keys.after_timed_out() && now_ms() - timed_out_at > kSequenceRestMs) keys.forget_timed_out();
        keys.added(static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    ended = true;
    input_lost = true;
    return false;
}

// An Esc that the Esc wait gave up on may be the start of a key whose rest a slow link holds
// back: before the Esc leaves, the rest of the window in which that rest is still taken as its
// rest is waited out (signals acted on meanwhile). True when nothing came that continues it.
bool Terminal::State::escape_alone(IdleWatcher* idle) {
    bool told_idle = false;
    while (keys.after_timed_out() && !keys.holds_bytes()) {
        handle_signals();
        if (ended) return true;
        const long long left = timed_out_at + kSequenceRestMs - now_ms();
        if (left <= 0) return true;
        std::array<pollfd, 3> fds = {{{in_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}, {-1, POLLOUT, 0}}};
        const int ready = poll_after_frame(fds, static_cast<int>(left), idle, told_idle);
        if (ready < 0 && errno != EINTR) return true;
        if (ready <= 0) continue;
        if ((fds[1].revents & POLLIN) != 0) drain_wake_pipe();
        if (fds[0].revents != 0 && !read_input()) return true;
    }
    return !keys.rest_follows();
}

// When the run ends on an Esc that the Esc wait gave up on, the rest of its key may still be on
// its way over a slow link: it is read here, rather than left for the shell to type. Leaving is
// never urgent.
// The rest may come in more than one piece: it is read until the sequence is whole (its key then
// dropped), or the bytes are none of it, or the time is up.
void Terminal::State::take_sequence_rest() {
    if (ended || !keys.after_timed_out()) return;
    const long long deadline = timed_out_at + kSequenceRestMs;
    for (long long left = deadline - now_ms(); left > 0; left = deadline - now_ms()) {
        pollfd fd = {in_fd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0 || keys.free_count() == 0) return;
        const ssize_t n = read(in_fd, keys.free_space(), keys.free_count());
        if (n <= 0) return;
        keys.added(static_cast<std::size_t>(n));
        while (keys.next(false)) {}
        if (!keys.waiting_for_more()) return;
    }
}

}  // namespace vellori
