// Turns the bytes terminals send for keys into the values a KeySource gives for the PC's keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "screen/page/text_screen.h"

namespace vellori {

enum class KeyVerdict {
    Key,       // the first `consumed` bytes are one key; `values` hold its KeySource values
    NotMine,   // the first `consumed` bytes are no key of ours (an unknown sequence, a UTF-8
               // character, Alt with a key the PC has no code for): they are dropped whole
    NeedMore,  // the bytes begin a sequence that is not finished yet
    Mouse,     // the first `consumed` bytes are a mouse report (SGR form), given in `mouse`
    Answer,    // the first `consumed` bytes are the terminal's answer to a status request (DSR 5)
};

// NotMine only: what the dropped bytes stop inside of, whose rest is to be dropped too as it comes.
enum class Unfinished : std::uint8_t {
    None,
    Sequence,    // an escape sequence cut off for its length, or unfinished when input paused:
                 // its remaining parameter bytes and final byte
    String,      // a terminal string (OSC, DCS, APC, PM, SOS): everything up to its terminator
    String8Bit,  // the same, begun by an 8-bit introducer, which the 8-bit terminator also ends
    Paste,       // the start of a paste: everything up to the paste's end, once pastes are marked
};

struct DecodedKey {
    KeyVerdict verdict = KeyVerdict::NeedMore;
    std::size_t consumed = 0;
    std::uint8_t count = 0;  // 1: a character's byte; 2: 0 and then a scan code
    std::array<std::uint8_t, 2> values{};
    Unfinished rest = Unfinished::None;
    MouseEvent mouse{};
};

// Decodes the key at the start of bytes. input_paused says that no byte followed the last one
// within the Esc wait, so nothing still to come belongs to them: a lone Esc is then the Esc key
// and an unfinished sequence is dropped; the answer is never NeedMore. Empty bytes need more.
DecodedKey decode_key(std::span<const std::uint8_t> bytes, bool input_paused);

// The bytes read from the terminal and not yet decoded, and the scan code still owed after a 0.
// It never allocates: reads go straight into its buffer.
class KeyReader {
public:
    // Large enough that a burst of keys takes few reads.
    static constexpr std::size_t kCapacity = 4096;

    // Where the next read should put its bytes, and how many fit; added() counts them in.
    std::uint8_t* free_space() { return bytes_.data() + begin_ + size_; }
    std::size_t free_count() const { return kCapacity - begin_ - size_; }
    void added(std::size_t count) { size_ += count; }
    // Copies bytes in (as much as fits); returns how many were taken.
    std::size_t feed(std::span<const std::uint8_t> bytes);

    // The next KeySource value, or nothing when no whole key is there yet. input_paused is
    // decode_key's: pass true once the Esc wait has passed without a further byte. A mouse
    // report gives kKeyMouse (its report then in last_mouse) once reporting is on; before, it
    // is dropped like any sequence that is no key, as the terminal was not asked for it.
    std::optional<int> next(bool input_paused);

    void report_mouse(bool on) { mouse_on_ = on; }
    // Once pastes are marked (bracketed paste on), a paste is taken as no keys at all.
    void take_pastes(bool on) { pastes_on_ = on; }
    // Drops every byte not decoded yet, and any sequence half dropped.
    void clear();
    const MouseEvent& last_mouse() const { return last_mouse_; }
    // Takes the answers to status requests out of the bytes not decoded yet, keys and all else
    // left as they are, to be counted by take_answers.
    void remove_answers();
    // The answers to status requests decoded since the last call; they give no keys.
    int take_answers() {
        const int answers = answers_;
        answers_ = 0;
        return answers;
    }

    // True when bytes that begin a sequence are waiting for the rest of it (or for the Esc wait
    // to pass); false when there is nothing, or a whole key, to take.
    bool waiting_for_more() const;

    // After the Esc wait gave up on a sequence's start and took it as a key (Esc, or Alt with
    // '[', 'O' or a string's introducer), the bytes that come next are taken as the rest of that
    // sequence when they continue it: over a slow link ESC and then "[C" is the Right key, not
    // '[' and 'C', and a colour reply split after its ESC ] is still no keys. The key already
    // given stays given. So is a paste whose start was cut by the wait. Once the reader is told
    // the wait for the rest is over, what comes is keys of its own again.
    bool after_timed_out() const { return timed_out_size_ != 0; }
    void forget_timed_out() { timed_out_size_ = 0; }
    // Whether bytes are waiting and the next of them would be taken as that rest.
    bool rest_follows() const;
    // Whether bytes read are waiting to be taken as keys.
    bool holds_bytes() const { return size_ != 0; }
    bool has_queued_value() const { return queued_.has_value(); }

private:
    void drop(std::size_t count);
    void drop_rest_of_sequence();
    bool drop_rest_of_string(bool input_paused);
    void drop_rest_of_paste();
    void join_timed_out();

    std::uint8_t* head() { return bytes_.data() + begin_; }
    const std::uint8_t* head() const { return bytes_.data() + begin_; }

    std::array<std::uint8_t, kCapacity> bytes_{};
    std::size_t begin_ = 0;  // where the bytes not decoded yet begin
    std::size_t size_ = 0;
    std::optional<std::uint8_t> queued_;
    Unfinished skipping_ = Unfinished::None;
    std::size_t paste_end_matched_ = 0;        // how much of the paste's end the last bytes dropped hold
    bool backslash_may_follow_ = false;        // a string ended at an Esc whose '\' had not come yet
    std::array<std::uint8_t, 5> timed_out_{};  // the bytes the Esc wait gave up on, while it matters
    std::size_t timed_out_size_ = 0;
    bool timed_out_key_ = false;  // they were given as a key, rather than dropped
    bool mouse_on_ = false;
    bool pastes_on_ = false;
    MouseEvent last_mouse_;
    int answers_ = 0;
};

}  // namespace vellori
