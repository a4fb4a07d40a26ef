// The key decoder: xterm, VTE, rxvt, Linux console and tmux/screen byte sequences to PC key codes.
#include "screen/terminal/keys.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vellori {
namespace {

// Ordered by precedence: a PC keyboard reports Alt over Ctrl over Shift when several are held.
enum class Modifier : std::uint8_t { None, Shift, Ctrl, Alt };

// A key without a character: its scan code plain and with Shift, Ctrl and Alt, by Modifier.
using ScanCodes = std::array<std::uint8_t, 4>;

constexpr ScanCodes same_code(std::uint8_t code) { return {code, code, code, code}; }

// F1 to F10 have their own codes for each modifier: F1 is 59, Shift-F1 84, Ctrl-F1 94, Alt-F1 104.
constexpr ScanCodes function_key(int n) {
    return {static_cast<std::uint8_t>(58 + n), static_cast<std::uint8_t>(83 + n), static_cast<std::uint8_t>(93 + n),
            static_cast<std::uint8_t>(103 + n)};
}

constexpr ScanCodes kF11 = {133, 135, 137, 139};
constexpr ScanCodes kF12 = {134, 136, 138, 140};
constexpr ScanCodes kHome = same_code(71);
constexpr ScanCodes kUp = same_code(72);
constexpr ScanCodes kPageUp = same_code(73);
constexpr ScanCodes kLeft = same_code(75);
constexpr ScanCodes kRight = same_code(77);
constexpr ScanCodes kEnd = same_code(79);
constexpr ScanCodes kDown = same_code(80);
constexpr ScanCodes kPageDown = same_code(81);
constexpr ScanCodes kInsert = same_code(82);
constexpr ScanCodes kDelete = same_code(83);
constexpr ScanCodes kShiftTab = same_code(15);

// One escape sequence of a key: the number before '~' or the final byte names it. Some terminals
// (rxvt, the Linux console) send Shift-F3 to Shift-F10 as keys of their own.
struct SequenceKey {
    int id;
    ScanCodes codes;
    Modifier implied = Modifier::None;
};

constexpr SequenceKey kNumberedKeys[] = {
    {1, kHome},
    {2, kInsert},
    {3, kDelete},
    {4, kEnd},
    {5, kPageUp},
    {6, kPageDown},
    {7, kHome},
    {8, kEnd},
    {11, function_key(1)},
    {12, function_key(2)},
    {13, function_key(3)},
    {14, function_key(4)},
    {15, function_key(5)},
    {17, function_key(6)},
    {18, function_key(7)},
    {19, function_key(8)},
    {20, function_key(9)},
    {21, function_key(10)},
    {23, kF11},
    {24, kF12},
    {25, function_key(3), Modifier::Shift},
    {26, function_key(4), Modifier::Shift},
    {28, function_key(5), Modifier::Shift},
    {29, function_key(6), Modifier::Shift},
    {31, function_key(7), Modifier::Shift},
    {32, function_key(8), Modifier::Shift},
    {33, function_key(9), Modifier::Shift},
    {34, function_key(10), Modifier::Shift},
};

// Final bytes of CSI and SS3 sequences; rxvt sends shifted arrows as a-d, and Ctrl-arrows
// as SS3 a-d.
constexpr SequenceKey kLetterKeys[] = {
    {'A', kUp},
    {'B', kDown},
    {'C', kRight},
    {'D', kLeft},
    {'H', kHome},
    {'F', kEnd},
    {'P', function_key(1)},
    {'Q', function_key(2)},
    {'R', function_key(3)},
    {'S', function_key(4)},
    {'Z', kShiftTab},
    {'a', kUp},
    {'b', kDown},
    {'c', kRight},
    {'d', kLeft},
};

// The Linux console's F1 to F5: CSI [ A to CSI [ E.
constexpr SequenceKey kConsoleKeys[] = {
    {'A', function_key(1)}, {'B', function_key(2)}, {'C', function_key(3)},
    {'D', function_key(4)}, {'E', function_key(5)},
};

// rxvt marks modifiers on numbered keys by the final byte instead of a parameter.
struct NumberedFinal {
    std::uint8_t final;
    Modifier modifier;
};
constexpr NumberedFinal kNumberedFinals[] = {
    {'~', Modifier::None},
    {'$', Modifier::Shift},
    {'^', Modifier::Ctrl},
    {'@', Modifier::Ctrl},
};

// The keypad in application mode sends SS3 and a letter for its characters.
constexpr char kKeypadFinals[] = "jklmnopqrstuvwxyXM";
constexpr char kKeypadCharacters[] = "*+,-./0123456789=\r";

// Alt with a character key gives 0 and the key's scan code; shifted characters share their key's.
constexpr std::array<std::uint8_t, 128> alt_codes() {
    struct KeyRow {
        const char* plain;
        const char* shifted;
        std::uint8_t first;
    };
    constexpr KeyRow kRows[] = {
        {"1234567890-=", "!@#$%^&*()_+", 120},  // the digit row has Alt codes of its own
        {"qwertyuiop[]", "QWERTYUIOP{}", 16},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
        {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
    };
    std::array<std::uint8_t, 128> codes{};
    for (const KeyRow& row : kRows) {
        for (int i = 0; row.plain[i] != '\0'; ++i) {
            const auto code = static_cast<std::uint8_t>(row.first + i);
            codes[static_cast<std::uint8_t>(row.plain[i])] = code;
            codes[static_cast<std::uint8_t>(row.shifted[i])] = code;
        }
    }
    codes[0x08] = codes[0x7F] = 14;  // Alt-Backspace
    codes['\r'] = codes['\n'] = 28;  // Alt-Enter
    codes['\t'] = 165;               // Alt-Tab
    return codes;
}
constexpr std::array<std::uint8_t, 128> kAltCodes = alt_codes();

// Characters some terminals send differently from the PC: Enter as LF, Backspace as DEL.
struct ByteTranslation {
    std::uint8_t from;
    std::uint8_t to;
};
constexpr ByteTranslation kByteTranslations[] = {{'\n', '\r'}, {0x7F, 0x08}};

// The bytes that begin a UTF-8 character of two, three or four bytes.
struct Utf8Lead {
    std::uint8_t first;
    std::uint8_t last;
    std::size_t length;
};
constexpr Utf8Lead kUtf8Leads[] = {{0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}};

// Ctrl-@ (a NUL byte) is a key without a character on the PC: 0 and then 3.
constexpr std::uint8_t kCtrlAtScan = 3;

// Terminals send strings of their own (replies to colour and other queries, reports, status
// strings) as an introducer, any text, and a terminator: BEL, or ESC \ (ST); an Esc of any other
// sequence, CAN or SUB ends one too. None of it is a key, however long, and however it is split.
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kSt8bit = 0x9C;

bool begins_osc(std::uint8_t b) { return (b >= '0' && b <= '9') || b == 'l' || b == 'L'; }
bool begins_string(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

struct StringIntroducer {
    std::uint8_t after_esc;  // the 7-bit form: Esc and this byte
    std::uint8_t eight_bit;  // the 8-bit form
    // What may follow the 7-bit form, which without it is Alt with that key. Replies to OSC
    // queries begin with their number (title reports with l or L), so Alt-] stays a key.
    bool (*begins)(std::uint8_t);
};

constexpr StringIntroducer kStringIntroducers[] = {
    {']', 0x9D, begins_osc},     // OSC, operating system command
    {'P', 0x90, begins_string},  // DCS, device control string
    {'_', 0x9F, begins_string},  // APC, application program command
    {'^', 0x9E, begins_string},  // PM, privacy message
    {'X', 0x98, begins_string},  // SOS, start of string
};

const StringIntroducer* string_after_esc(std::uint8_t b) {
    const auto* it = std::find_if(std::begin(kStringIntroducers), std::end(kStringIntroducers),
                                  [b](const StringIntroducer& s) { return s.after_esc == b; });
    return it == std::end(kStringIntroducers) ? nullptr : it;
}

bool is_8bit_string(std::uint8_t b) {
    return std::any_of(std::begin(kStringIntroducers), std::end(kStringIntroducers),
                       [b](const StringIntroducer& s) { return s.eight_bit == b; });
}

// Bracketed paste marks pasted text with these; what lies between is no key.
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

bool begins_with(std::span<const std::uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() &&
           std::equal(text.begin(), text.end(), bytes.begin(),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}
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

// A sequence longer than this is cut off, so that it cannot fill the read buffer while its final
// byte is still to come; the rest of it is dropped as it arrives.
constexpr std::size_t kMaxSequence = 32;

DecodedKey character(std::size_t consumed, std::uint8_t value) { return {KeyVerdict::Key, consumed, 1, {value, 0}}; }
DecodedKey extended(std::size_t consumed, std::uint8_t scan) { return {KeyVerdict::Key, consumed, 2, {0, scan}}; }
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

// SGR mouse reports (CSI < button ; column ; row, then M for a press or a move, m for a
// release): the button number's low bits name the button, 32 marks a move with the button held,
// 64 the wheel. Modifier bits (4, 8, 16) are ignored; buttons beyond the third and the sideways
// wheel are no reports of ours.
constexpr std::uint8_t kMousePrefix = '<';
constexpr int kMouseModifierBits = 4 | 8 | 16;
constexpr int kMouseMoveBit = 32;
constexpr int kMouseWheelBit = 64;
constexpr MouseButton kMouseButtons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right, MouseButton::None};
constexpr MouseAction kWheelActions[] = {MouseAction::WheelUp, MouseAction::WheelDown};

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
    if (const char* at = std::strchr(kKeypadFinals, final); at != nullptr) {
        return character(consumed, static_cast<std::uint8_t>(kKeypadCharacters[at - kKeypadFinals]));
    }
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
    const std::uint8_t scan = kAltCodes[b];
    return scan != 0 ? extended(at + 1, scan) : not_mine(at + 1);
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
            return control_sequence_key(bytes, 2, input_paused, Modifier::Alt);
        }
        if (is_introducer(bytes[2]) && !input_paused) return need_more();
        return character(1, kEsc);  // two Esc keys in a row
    }
    return alt_key(bytes, 1, input_paused);
}

std::uint8_t translated(std::uint8_t b) {
    const auto* t = std::find_if(std::begin(kByteTranslations), std::end(kByteTranslations),
                                 [b](const ByteTranslation& x) { return x.from == b; });
    return t == std::end(kByteTranslations) ? b : t->to;
}

}  // namespace

DecodedKey decode_key(std::span<const std::uint8_t> bytes, bool input_paused) {
    if (bytes.empty()) return need_more();
    const std::uint8_t first = bytes[0];
    if (first == kEsc) return escape_key(bytes, input_paused);
    if (is_8bit_string(first)) return unfinished(1, Unfinished::String8Bit);
    if (first >= 0x80) return skip_utf8(bytes, 0, input_paused);
    if (first == 0) return extended(1, kCtrlAtScan);
    return character(1, translated(first));
}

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
            if (bytes_[0] == '\\') {
                drop(1);
                continue;
            }
        }
        const DecodedKey key = decode_key({bytes_.data(), size_}, input_paused);
        if (key.verdict == KeyVerdict::NeedMore) return std::nullopt;
        // What the pause decided on, made of all the bytes there were: the start of a sequence
        // whose rest may still come.
        timed_out_key_ = key.verdict == KeyVerdict::Key;
        const bool timed_out = input_paused && key.consumed == size_ && size_ <= timed_out_.size() &&
                               bytes_[0] == kEsc && (timed_out_key_ || key.rest == Unfinished::Sequence);
        timed_out_size_ = timed_out ? size_ : 0;
        std::copy_n(bytes_.begin(), timed_out_size_, timed_out_.begin());
        drop(key.consumed);
        skipping_ = key.rest == Unfinished::Paste && !pastes_on_ ? Unfinished::None : key.rest;
        paste_end_matched_ = 0;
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
        return decode_key({bytes_.data(), size_}, false).verdict == KeyVerdict::NeedMore;
    case Unfinished::String:
    case Unfinished::String8Bit:
        return bytes_[0] == kEsc;  // ST, or the start of what follows the string
    default:
        return false;
    }
}

// The bytes after a sequence's start that the Esc wait gave up on are, when they continue it, its
// rest: the start goes back in front of them (its key was given already; the sequence is what
// counts now).
void KeyReader::join_timed_out() {
    const std::size_t start = timed_out_size_;
    timed_out_size_ = 0;
    if (start == 0 || size_ + start > kCapacity) return;
    const std::span<const std::uint8_t> before{timed_out_.data(), start};
    const std::span<const std::uint8_t> after{bytes_.data(), size_};
    const bool paste = pastes_on_ && begins_with(kPasteStart, before) &&
                       begins_with(kPasteStart.substr(start), after.first(std::min(size_, kPasteStart.size() - start)));
    const bool sequence = timed_out_key_ && skipping_ == Unfinished::None && continues(before, bytes_[0]);
    if (!paste && !sequence) return;
    skipping_ = Unfinished::None;
    std::memmove(bytes_.data() + start, bytes_.data(), size_);
    std::copy_n(timed_out_.begin(), start, bytes_.begin());
    size_ += start;
}

// Up to and including the terminator. An Esc as the last byte waits for the next: '\\' makes it
// ST, any other byte begins what follows the string. When the input pauses first, the Esc ends
// the string, and a '\\' that comes later is its ST still.
bool KeyReader::drop_rest_of_string(bool input_paused) {
    for (std::size_t i = 0; i < size_; ++i) {
        const std::uint8_t b = bytes_[i];
        if (b == kBel || b == kCan || b == kSub || (b == kSt8bit && skipping_ == Unfinished::String8Bit)) {
            drop(i + 1);
            skipping_ = Unfinished::None;
            return true;
        }
        if (b != kEsc) continue;
        if (i + 1 < size_) {
            drop(bytes_[i + 1] == '\\' ? i + 2 : i);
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
        const auto b = static_cast<char>(bytes_[i]);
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
    while (i < size_ && bytes_[i] >= 0x20 && bytes_[i] <= 0x3F) ++i;
    if (i < size_) {
        skipping_ = Unfinished::None;
        if (bytes_[i] >= 0x40 && bytes_[i] <= 0x7E) ++i;  // the final byte
    }
    drop(i);
}

void KeyReader::clear() {
    size_ = 0;
    queued_.reset();
    skipping_ = Unfinished::None;
    paste_end_matched_ = 0;
    backslash_may_follow_ = false;
    timed_out_size_ = 0;
}

void KeyReader::drop(std::size_t count) {
    std::memmove(bytes_.data(), bytes_.data() + count, size_ - count);
    size_ -= count;
}

}  // namespace vellori
