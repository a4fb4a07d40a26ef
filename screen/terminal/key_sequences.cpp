// The sequence parsing: xterm, VTE, rxvt, Linux console and tmux/screen byte sequences (and SGR
// mouse reports) to KeySource values, by the key tables.
#include <algorithm>
#include <string_view>

#include "screen/terminal/key_tables.h"
#include "screen/terminal/keys.h"

namespace vellori {
namespace {

using namespace key_tables;

// Whether bytes begin with all of text.
bool begins_with(std::span<const std::uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// A sequence longer than this is cut off, so that it cannot fill the read buffer while its final
// byte is still to come; the rest of it is dropped as it arrives.
constexpr std::size_t kMaxSequence = 32;

DecodedKey character(std::size_t consumed, std::uint8_t value) { return {KeyVerdict::Key, consumed, 1, {value, 0}}; }
DecodedKey extended(std::size_t consumed, ScanCode scan) {
    return {KeyVerdict::Key, consumed, 2, {0, static_cast<std::uint8_t>(scan)}};
}
DecodedKey not_mine(std::size_t consumed) { return {KeyVerdict::NotMine, consumed, 0, {}}; }
DecodedKey unfinished(std::size_t consumed, Unfinished rest) { return {KeyVerdict::NotMine, consumed, 0, {}, rest}; }
DecodedKey cut_short(std::size_t consumed) { return unfinished(consumed, Unfinished::Sequence); }
DecodedKey need_more() { return {}; }

// What follows CSI or SS3: parameter bytes, intermediate bytes and one final byte.
struct ControlSequence {
    enum class Shape { Complete, Broken, TooLong, Unfinished } shape;
    std::size_t end;  // Complete: just past the final byte; Broken, TooLong: where it was cut off
};

bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_numeric_parameter_byte(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ';'; }

// rxvt ends Shift with a numbered key by '$', which is otherwise an intermediate byte; it counts as
// the final byte when only numeric parameters come before it.
ControlSequence scan_control_sequence(std::span<const std::uint8_t> bytes, std::size_t start) {
    bool numeric = true;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (i - start >= kMaxSequence) return {ControlSequence::Shape::TooLong, i};
        if (is_final_byte(b) || (b == '$' && numeric)) return {ControlSequence::Shape::Complete, i + 1};
        if (b < 0x20 || b > 0x3F) return {ControlSequence::Shape::Broken, i};
        numeric = numeric && is_numeric_parameter_byte(b);
    }
    return {ControlSequence::Shape::Unfinished, bytes.size()};
}

// Up to two numeric parameters separated by ';'; anything else (private markers, sub-parameters,
// a third parameter) belongs to no key of ours. A missing parameter is 0.
struct Parameters {
    bool valid = true;
    int count = 0;
    std::array<int, 2> value{};
};

Parameters parse_parameters(std::span<const std::uint8_t> text) {
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    for (std::uint8_t b : text) {
        if (b == ';') {
            if (p.count == 2) return {false};
            ++p.count;
        } else if (b >= '0' && b <= '9' && p.value[p.count - 1] < 1000) {
            p.value[p.count - 1] = p.value[p.count - 1] * 10 + (b - '0');
        } else {
            return {false};
        }
    }
    return p;
}

// xterm's modifier parameter is 1 plus a bit mask: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (taken as Alt).
Modifier modifier_from_parameter(int parameter) {
    const int mask = parameter > 1 ? parameter - 1 : 0;
    if ((mask & (2 | 8)) != 0) return Modifier::Alt;
    if ((mask & 4) != 0) return Modifier::Ctrl;
    if ((mask & 1) != 0) return Modifier::Shift;
    return Modifier::None;
}

// The modifier parameter of a lettered key (CSI 1;2A); a lone parameter is taken as the modifier,
// as older xterms and VTE sent it (SS3 2P).
Modifier lettered_modifier(const Parameters& p) { return modifier_from_parameter(p.value[p.count == 2 ? 1 : 0]); }

template <std::size_t N>
const SequenceKey* find_key(const SequenceKey (&table)[N], int id) {
    const auto* it =
        std::find_if(std::begin(table), std::end(table), [id](const SequenceKey& k) { return k.id == id; });
    return it == std::end(table) ? nullptr : it;
}

DecodedKey sequence_key(std::size_t consumed, const SequenceKey* key, Modifier modifier) {
    if (key == nullptr) return not_mine(consumed);
    const Modifier held = std::max(key->implied, modifier);
    return extended(consumed, key->codes[static_cast<std::size_t>(held)]);
}

// The three numbers of a mouse report; false for anything else (a missing or fourth number).
bool mouse_numbers(std::span<const std::uint8_t> text, std::array<int, 3>& numbers) {
    numbers = {};
    std::size_t n = 0;
    bool digits = false;
    for (std::uint8_t b : text) {
        if (b == ';') {
            if (!digits || ++n == numbers.size()) return false;
            digits = false;
        } else if (b >= '0' && b <= '9') {
            numbers[n] = std::min(numbers[n] * 10 + (b - '0'), 100000);
            digits = true;
        } else {
            return false;
        }
    }
    return digits && n == numbers.size() - 1;
}

// `body` follows the '<'. Columns and rows count from 1 in the report and from 0 in the event;
// those beyond what a byte holds stay at 255, off the page either way.
DecodedKey mouse_report(std::span<const std::uint8_t> body, std::uint8_t final, std::size_t consumed) {
    std::array<int, 3> n{};
    if (!mouse_numbers(body, n) || n[1] < 1 || n[2] < 1) return not_mine(consumed);
    const int code = n[0] & ~kMouseModifierBits;
    const int low = code & 3;
    MouseEvent event;
    if (code == kMouseWheelBit + low) {
        if (low >= 2 || final != 'M') return not_mine(consumed);
        event.action = kWheelActions[low];
    } else if (code == kMouseMoveBit + low) {
        event.action = MouseAction::Drag;
        event.button = kMouseButtons[low];
    } else if (code == low) {
        event.action = final == 'M' ? MouseAction::Press : MouseAction::Release;
        event.button = kMouseButtons[low];
    } else {
        return not_mine(consumed);
    }
    event.col = static_cast<std::uint8_t>(std::min(n[1] - 1, 255));
    event.row = static_cast<std::uint8_t>(std::min(n[2] - 1, 255));
    DecodedKey key{KeyVerdict::Mouse, consumed, 0, {}};
    key.mouse = event;
    return key;
}

// A complete CSI sequence: `body` is what lies between CSI and the final byte.
DecodedKey csi_key(std::span<const std::uint8_t> body, std::uint8_t final, std::size_t consumed, Modifier prefix) {
    if (!body.empty() && body[0] == kMousePrefix && (final == 'M' || final == 'm') && prefix == Modifier::None) {
        return mouse_report(body.subspan(1), final, consumed);
    }
    const Parameters p = parse_parameters(body);
    if (!p.valid) return not_mine(consumed);
    // The answer to a status request: in order (0), or not (3); either way it has all before it.
    if (final == 'n' && p.count == 1 && (p.value[0] == 0 || p.value[0] == 3)) {
        return {prefix == Modifier::None ? KeyVerdict::Answer : KeyVerdict::NotMine, consumed, 0, {}};
    }
    const auto* numbered = std::find_if(std::begin(kNumberedFinals), std::end(kNumberedFinals),
                                        [final](const NumberedFinal& f) { return f.final == final; });
    if (numbered != std::end(kNumberedFinals)) {
        const Modifier held =
            std::max({prefix, numbered->modifier, modifier_from_parameter(p.count == 2 ? p.value[1] : 1)});
        return sequence_key(consumed, p.count == 0 ? nullptr : find_key(kNumberedKeys, p.value[0]), held);
    }
    return sequence_key(consumed, find_key(kLetterKeys, final), std::max(prefix, lettered_modifier(p)));
}

// A complete SS3 sequence: a letter, with an optional modifier parameter before it.
DecodedKey ss3_key(std::span<const std::uint8_t> body, std::uint8_t final, std::size_t consumed, Modifier prefix) {
    const Parameters p = parse_parameters(body);
    if (!p.valid) return not_mine(consumed);
    const auto* keypad = std::find_if(std::begin(kKeypadKeys), std::end(kKeypadKeys),
                                      [final](const KeypadKey& k) { return k.final == final; });
    if (keypad != std::end(kKeypadKeys)) return character(consumed, keypad->character);
    return sequence_key(consumed, find_key(kLetterKeys, final), std::max(prefix, lettered_modifier(p)));
}

// Bytes of one UTF-8 character above ASCII, or of a byte that begins none: read whole, no key.
DecodedKey skip_utf8(std::span<const std::uint8_t> bytes, std::size_t start, bool input_paused) {
    const std::uint8_t lead = bytes[start];
    const auto* kind = std::find_if(std::begin(kUtf8Leads), std::end(kUtf8Leads),
                                    [lead](const Utf8Lead& k) { return lead >= k.first && lead <= k.last; });
    const std::size_t length = kind == std::end(kUtf8Leads) ? 1 : kind->length;
    std::size_t i = start + 1;
    while (i < start + length && i < bytes.size() && (bytes[i] & 0xC0) == 0x80) ++i;
    if (i < start + length && i == bytes.size() && !input_paused) return need_more();
    return not_mine(i);
}

// Esc and then a key of its own: Alt with that key.
DecodedKey alt_key(std::span<const std::uint8_t> bytes, std::size_t at, bool input_paused) {
    const std::uint8_t b = bytes[at];
    if (b >= 0x80) return skip_utf8(bytes, at, input_paused);
    const std::optional<ScanCode> scan = kAltCodes[b];
    return scan ? extended(at + 1, *scan) : not_mine(at + 1);
}

// A CSI (introducer '[') or SS3 ('O') sequence whose introducer is at bytes[at].
DecodedKey control_sequence_key(std::span<const std::uint8_t> bytes, std::size_t at, bool input_paused,
                                Modifier prefix) {
    const bool csi = bytes[at] == '[';
    const std::size_t start = at + 1;
    if (csi && start < bytes.size() && bytes[start] == '[') {
        if (start + 1 == bytes.size()) return input_paused ? cut_short(bytes.size()) : need_more();
        const std::uint8_t final = bytes[start + 1];
        if (!is_final_byte(final)) return not_mine(start + 1);
        return sequence_key(start + 2, find_key(kConsoleKeys, final), prefix);
    }
    const ControlSequence seq = scan_control_sequence(bytes, start);
    switch (seq.shape) {
    case ControlSequence::Shape::Unfinished:
        return input_paused ? cut_short(bytes.size()) : need_more();
    case ControlSequence::Shape::TooLong:
        return cut_short(seq.end);
    case ControlSequence::Shape::Broken:
        return not_mine(seq.end);
    case ControlSequence::Shape::Complete:
        break;
    }
    const auto body = bytes.subspan(start, seq.end - 1 - start);
    const std::uint8_t final = bytes[seq.end - 1];
    return csi ? csi_key(body, final, seq.end, prefix) : ss3_key(body, final, seq.end, prefix);
}

bool is_introducer(std::uint8_t b) { return b == '[' || b == 'O'; }

// Everything that begins with Esc: the Esc key itself, escape sequences, Alt with a key, and
// rxvt's Alt with a sequence (Esc and then the sequence).
DecodedKey escape_key(std::span<const std::uint8_t> bytes, bool input_paused) {
    if (bytes.size() == 1) return input_paused ? character(1, kEsc) : need_more();
    const std::uint8_t second = bytes[1];
    if (const StringIntroducer* string = string_after_esc(second)) {
        if (bytes.size() == 2) return input_paused ? alt_key(bytes, 1, input_paused) : need_more();
        if (string->begins(bytes[2])) return unfinished(2, Unfinished::String);
        return alt_key(bytes, 1, input_paused);
    }
    if (begins_with(bytes, kPasteStart)) return unfinished(kPasteStart.size(), Unfinished::Paste);
    if (is_introducer(second)) {
        // Esc [ or Esc O with nothing after it is Alt with that key.
        if (bytes.size() == 2 && input_paused) return alt_key(bytes, 1, input_paused);
        return control_sequence_key(bytes, 1, input_paused, Modifier::None);
    }
    if (second == kEsc) {
        if (bytes.size() == 2) return input_paused ? character(1, kEsc) : need_more();
        if (is_introducer(bytes[2]) && bytes.size() > 3) {
            const DecodedKey key = control_sequence_key(bytes, 2, input_paused, Modifier::Alt);
            // An answer is never Alt with a key: the Esc before it is a key of its own.
            if (key.verdict == KeyVerdict::NotMine && bytes[2] == '[' &&
                control_sequence_key(bytes, 2, input_paused, Modifier::None).verdict == KeyVerdict::Answer) {
                return character(1, kEsc);
            }
            return key;
        }
        if (is_introducer(bytes[2]) && !input_paused) return need_more();
        return character(1, kEsc);  // two Esc keys in a row
    }
    return alt_key(bytes, 1, input_paused);
}

// The scan code of CSI or SS3 and one letter of kLetterKeys without a modifier (the arrows, and
// the like), by the letter, or none: what the full parse gives them, looked up at once, as they
// are the keys a burst is mostly made of. No letter here is a keypad final of SS3.
constexpr std::array<std::optional<ScanCode>, 128> plain_letter_scans() {
    std::array<std::optional<ScanCode>, 128> scans{};
    for (const SequenceKey& key : kLetterKeys) {
        if (key.implied == Modifier::None) scans[static_cast<std::size_t>(key.id)] = key.codes[0];
    }
    for (const KeypadKey& k : kKeypadKeys) scans[static_cast<std::size_t>(k.final)] = std::nullopt;
    return scans;
}
constexpr std::array<std::optional<ScanCode>, 128> kPlainLetterScans = plain_letter_scans();

std::uint8_t translated(std::uint8_t b) {
    const auto* t = std::find_if(std::begin(kByteTranslations), std::end(kByteTranslations),
                                 [b](const ByteTranslation& x) { return x.from == b; });
    return t == std::end(kByteTranslations) ? b : t->to;
}

}  // namespace

DecodedKey decode_key(std::span<const std::uint8_t> bytes, bool input_paused) {
    if (bytes.empty()) return need_more();
    const std::uint8_t first = bytes[0];
    if (first == kEsc && bytes.size() >= 3 && is_introducer(bytes[1]) && bytes[2] < kPlainLetterScans.size() &&
        kPlainLetterScans[bytes[2]].has_value()) {
        return extended(3, *kPlainLetterScans[bytes[2]]);
    }
    if (first == kEsc) return escape_key(bytes, input_paused);
    if (is_8bit_string(first)) return unfinished(1, Unfinished::String8Bit);
    if (first >= 0x80) return skip_utf8(bytes, 0, input_paused);
    if (first == 0) return extended(1, ScanCode::CtrlAt);
    return character(1, translated(first));
}

}  // namespace vellori
