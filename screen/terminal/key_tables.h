// The key decoder's tables: the scan codes of each key, the sequences terminals send for them,
// Alt's codes, and the bytes that begin and end strings, pastes and mouse reports. Internal to
// the decoder: only the sequence parsing and the reader include it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "screen/page/text_screen.h"

namespace vellori::key_tables {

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

inline constexpr ScanCodes kF11 = {133, 135, 137, 139};
inline constexpr ScanCodes kF12 = {134, 136, 138, 140};
inline constexpr ScanCodes kHome = same_code(71);
inline constexpr ScanCodes kUp = same_code(72);
inline constexpr ScanCodes kPageUp = same_code(73);
inline constexpr ScanCodes kLeft = same_code(75);
inline constexpr ScanCodes kRight = same_code(77);
inline constexpr ScanCodes kEnd = same_code(79);
inline constexpr ScanCodes kDown = same_code(80);
inline constexpr ScanCodes kPageDown = same_code(81);
inline constexpr ScanCodes kInsert = same_code(82);
inline constexpr ScanCodes kDelete = same_code(83);
inline constexpr ScanCodes kShiftTab = same_code(15);

// One escape sequence of a key: the number before '~' or the final byte names it. Some terminals
// (rxvt, the Linux console) send Shift-F3 to Shift-F10 as keys of their own.
struct SequenceKey {
    int id;
    ScanCodes codes;
    Modifier implied = Modifier::None;
};

inline constexpr SequenceKey kNumberedKeys[] = {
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
inline constexpr SequenceKey kLetterKeys[] = {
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
inline constexpr SequenceKey kConsoleKeys[] = {
    {'A', function_key(1)}, {'B', function_key(2)}, {'C', function_key(3)},
    {'D', function_key(4)}, {'E', function_key(5)},
};

// rxvt marks modifiers on numbered keys by the final byte instead of a parameter.
struct NumberedFinal {
    std::uint8_t final;
    Modifier modifier;
};
inline constexpr NumberedFinal kNumberedFinals[] = {
    {'~', Modifier::None},
    {'$', Modifier::Shift},
    {'^', Modifier::Ctrl},
    {'@', Modifier::Ctrl},
};

// The keypad in application mode sends SS3 and a letter for its characters.
inline constexpr char kKeypadFinals[] = "jklmnopqrstuvwxyXM";
inline constexpr char kKeypadCharacters[] = "*+,-./0123456789=\r";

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
inline constexpr std::array<std::uint8_t, 128> kAltCodes = alt_codes();

// Characters some terminals send differently from the PC: Enter as LF, Backspace as DEL.
struct ByteTranslation {
    std::uint8_t from;
    std::uint8_t to;
};
inline constexpr ByteTranslation kByteTranslations[] = {{'\n', '\r'}, {0x7F, 0x08}};

// The bytes that begin a UTF-8 character of two, three or four bytes.
struct Utf8Lead {
    std::uint8_t first;
    std::uint8_t last;
    std::size_t length;
};
inline constexpr Utf8Lead kUtf8Leads[] = {{0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}};

// Ctrl-@ (a NUL byte) is a key without a character on the PC: 0 and then 3.
inline constexpr std::uint8_t kCtrlAtScan = 3;

// Terminals send strings of their own (replies to colour and other queries, reports, status
// strings) as an introducer, any text, and a terminator: BEL, or ESC \ (ST); an Esc of any other
// sequence, CAN or SUB ends one too. None of it is a key, however long, and however it is split.
inline constexpr std::uint8_t kBel = 0x07;
inline constexpr std::uint8_t kCan = 0x18;
inline constexpr std::uint8_t kSub = 0x1A;
inline constexpr std::uint8_t kSt8bit = 0x9C;

inline bool begins_osc(std::uint8_t b) { return (b >= '0' && b <= '9') || b == 'l' || b == 'L'; }
inline bool begins_string(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

struct StringIntroducer {
    std::uint8_t after_esc;  // the 7-bit form: Esc and this byte
    std::uint8_t eight_bit;  // the 8-bit form
    // What may follow the 7-bit form, which without it is Alt with that key. Replies to OSC
    // queries begin with their number (title reports with l or L), so Alt-] stays a key.
    bool (*begins)(std::uint8_t);
};

inline constexpr StringIntroducer kStringIntroducers[] = {
    {']', 0x9D, begins_osc},     // OSC, operating system command
    {'P', 0x90, begins_string},  // DCS, device control string
    {'_', 0x9F, begins_string},  // APC, application program command
    {'^', 0x9E, begins_string},  // PM, privacy message
    {'X', 0x98, begins_string},  // SOS, start of string
};

inline const StringIntroducer* string_after_esc(std::uint8_t b) {
    const auto* it = std::find_if(std::begin(kStringIntroducers), std::end(kStringIntroducers),
                                  [b](const StringIntroducer& s) { return s.after_esc == b; });
    return it == std::end(kStringIntroducers) ? nullptr : it;
}

inline bool is_8bit_string(std::uint8_t b) {
    return std::any_of(std::begin(kStringIntroducers), std::end(kStringIntroducers),
                       [b](const StringIntroducer& s) { return s.eight_bit == b; });
}

// Bracketed paste marks pasted text with these; what lies between is no key.
inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// SGR mouse reports (CSI < button ; column ; row, then M for a press or a move, m for a
// release): the button number's low bits name the button, 32 marks a move with the button held,
// 64 the wheel. Modifier bits (4, 8, 16) are ignored; buttons beyond the third and the sideways
// wheel are no reports of ours.
inline constexpr std::uint8_t kMousePrefix = '<';
inline constexpr int kMouseModifierBits = 4 | 8 | 16;
inline constexpr int kMouseMoveBit = 32;
inline constexpr int kMouseWheelBit = 64;
inline constexpr MouseButton kMouseButtons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                                MouseButton::None};
inline constexpr MouseAction kWheelActions[] = {MouseAction::WheelUp, MouseAction::WheelDown};

}  // namespace vellori::key_tables
