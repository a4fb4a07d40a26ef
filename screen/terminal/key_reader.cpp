// The key reader: the bytes read from the terminal and not yet decoded, taken as keys one by
// one, with the strings, pastes and cut-off sequences among them dropped as they come.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "screen/terminal/key_tables.h"
#include "screen/terminal/keys.h"

namespace vellori {
namespace {

using namespace key_tables;

// Whether text begins with all of bytes.
bool begins_with(std::string_view text, std::span<const std::uint8_t> bytes) {
    return bytes.size() <= text.size() &&
           std::equal(bytes.begin(), bytes.end(), text.begin(),
                      [](std::uint8_t b, char c) { return static_cast<std::uint8_t>(c) == b; });
}

// Whether b, after the start of a sequence that the Esc wait gave up on, continues it.
bool continues(std::span<const std::uint8_t> start, std::uint8_t b) {
    // After Esc alone: a control sequence, or an OSC reply (a string introducer that is a letter
    // could as well be a key typed after the Esc).
    if (start.size() == 1) return b == '[' || b == 'O' || b == ']';
    if (start[1] == '[' || start[1] == 'O') return b >= 0x20 && b <= 0x7E;
    const StringIntroducer* string = string_after_esc(start[1]);
    return string != nullptr && string->begins(b);
}

}  // namespace

std::size_t KeyReader::feed(std::span<const std::uint8_t> bytes) {
    const std::size_t count = std::min(bytes.size(), free_count());
    std::copy_n(bytes.begin(), count, free_space());
    added(count);
    return count;
}

std::optional<int> KeyReader::next(bool input_paused) {
    if (queued_) {
        const std::optional<int> value = queued_;
        queued_.reset();
        return value;
    }
    while (size_ > 0) {
        join_timed_out();
        switch (skipping_) {
        case Unfinished::None:
            break;
        case Unfinished::Sequence:
            drop_rest_of_sequence();
            continue;
        case Unfinished::String:
        case Unfinished::String8Bit:
            if (!drop_rest_of_string(input_paused)) return std::nullopt;
            continue;
        case Unfinished::Paste:
            drop_rest_of_paste();
            continue;
        }
        if (backslash_may_follow_) {
            backslash_may_follow_ = false;
            if (head()[0] == '\\') {
                drop(1);
                continue;
            }
        }
        const DecodedKey key = decode_key({head(), size_}, input_paused);
        if (key.verdict == KeyVerdict::NeedMore) return std::nullopt;
        // What the pause decided on, made of all the bytes there were: the start of a sequence
        // whose rest may still come.
        timed_out_key_ = key.verdict == KeyVerdict::Key;
        const bool timed_out = input_paused && key.consumed == size_ && size_ <= timed_out_.size() &&
                               head()[0] == kEsc && (timed_out_key_ || key.rest == Unfinished::Sequence);
        timed_out_size_ = timed_out ? size_ : 0;
        std::copy_n(head(), timed_out_size_, timed_out_.begin());
        drop(key.consumed);
        skipping_ = key.rest == Unfinished::Paste && !pastes_on_ ? Unfinished::None : key.rest;
        paste_end_matched_ = 0;
        if (key.verdict == KeyVerdict::Answer) ++answers_;
        if (key.verdict == KeyVerdict::Mouse && mouse_on_) {
            last_mouse_ = key.mouse;
            return kKeyMouse;
        }
        if (key.verdict == KeyVerdict::Key) {
            if (key.count == 2) queued_ = key.values[1];
            return key.values[0];
        }
    }
    return std::nullopt;
}

bool KeyReader::waiting_for_more() const {
    if (queued_ || size_ == 0) return false;
    switch (skipping_) {
    case Unfinished::None:
        return decode_key({head(), size_}, false).verdict == KeyVerdict::NeedMore;
    case Unfinished::String:
    case Unfinished::String8Bit:
        return head()[0] == kEsc;  // ST, or the start of what follows the string
    default:
        return false;
    }
}

bool KeyReader::rest_follows() const {
    const std::size_t start = timed_out_size_;
    if (start == 0 || size_ == 0 || begin_ + size_ + start > kCapacity) return false;
    const std::span<const std::uint8_t> before{timed_out_.data(), start};
    const std::span<const std::uint8_t> after{head(), size_};
    const bool paste = pastes_on_ && begins_with(kPasteStart, before) &&
                       begins_with(kPasteStart.substr(start), after.first(std::min(size_, kPasteStart.size() - start)));
    const bool sequence = timed_out_key_ && skipping_ == Unfinished::None && continues(before, head()[0]);
    return paste || sequence;
}

// The bytes after a sequence's start that the Esc wait gave up on are, when they continue it, its
// rest: the start goes back in front of them (its key was given already; the sequence is what
// counts now).
void KeyReader::join_timed_out() {
    const std::size_t start = timed_out_size_;
    const bool joins = rest_follows();
    timed_out_size_ = 0;
    if (!joins) return;
    skipping_ = Unfinished::None;
    if (begin_ >= start) {
        begin_ -= start;
    } else {
        std::memmove(head() + start, head(), size_);
    }
    std::copy_n(timed_out_.begin(), start, head());
    size_ += start;
}

// Up to and including the terminator. An Esc as the last byte waits for the next: '\\' makes it
// ST, any other byte begins what follows the string. When the input pauses first, the Esc ends
// the string, and a '\\' that comes later is its ST still.
bool KeyReader::drop_rest_of_string(bool input_paused) {
    for (std::size_t i = 0; i < size_; ++i) {
        const std::uint8_t b = head()[i];
        if (b == kBel || b == kCan || b == kSub || (b == kSt8bit && skipping_ == Unfinished::String8Bit)) {
            drop(i + 1);
            skipping_ = Unfinished::None;
            return true;
        }
        if (b != kEsc) continue;
        if (i + 1 < size_) {
            drop(head()[i + 1] == '\\' ? i + 2 : i);
            skipping_ = Unfinished::None;
            return true;
        }
        drop(i);
        if (!input_paused) return false;
        drop(1);
        skipping_ = Unfinished::None;
        backslash_may_follow_ = true;
        return true;
    }
    drop(size_);
    return true;
}

// Everything up to and including the paste's end, which may come split over any number of reads.
void KeyReader::drop_rest_of_paste() {
    for (std::size_t i = 0; i < size_; ++i) {
        const auto b = static_cast<char>(head()[i]);
        if (b == kPasteEnd[paste_end_matched_]) {
            if (++paste_end_matched_ == kPasteEnd.size()) {
                drop(i + 1);
                skipping_ = Unfinished::None;
                paste_end_matched_ = 0;
                return;
            }
        } else {
            paste_end_matched_ = b == kPasteEnd[0] ? 1 : 0;
        }
    }
    drop(size_);
}

// Parameter and intermediate bytes up to and including a final byte; any other byte ends the
// sequence without belonging to it.
void KeyReader::drop_rest_of_sequence() {
    std::size_t i = 0;
    while (i < size_ && head()[i] >= 0x20 && head()[i] <= 0x3F) ++i;
    if (i < size_) {
        skipping_ = Unfinished::None;
        if (head()[i] >= 0x40 && head()[i] <= 0x7E) ++i;  // the final byte
    }
    drop(i);
}

void KeyReader::remove_answers() {
    if (skipping_ != Unfinished::None || queued_) return;
    for (std::size_t at = 0; at < size_;) {
        const DecodedKey key = decode_key({head() + at, size_ - at}, false);
        if (key.verdict == KeyVerdict::NeedMore || key.rest != Unfinished::None) return;
        if (key.verdict != KeyVerdict::Answer) {
            at += key.consumed;
            continue;
        }
        std::memmove(head() + at, head() + at + key.consumed, size_ - at - key.consumed);
        size_ -= key.consumed;
        ++answers_;
    }
}

void KeyReader::clear() {
    begin_ = 0;
    size_ = 0;
    queued_.reset();
    skipping_ = Unfinished::None;
    paste_end_matched_ = 0;
    backslash_may_follow_ = false;
    timed_out_size_ = 0;
}

// The bytes before the rest stay where they are until the rest is none or half the buffer lies
// before it: a key taken moves nothing.
void KeyReader::drop(std::size_t count) {
    begin_ += count;
    size_ -= count;
    if (size_ == 0) {
        begin_ = 0;
    } else if (begin_ > kCapacity / 2) {
        std::memmove(bytes_.data(), head(), size_);
        begin_ = 0;
    }
}

}  // namespace vellori
