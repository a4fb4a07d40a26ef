// The key decoder's tables: the scan codes of each key, the sequences terminals send for them,
// Alt's codes, and the bytes that begin and end strings, pastes and mouse reports. Internal to
// the decoder: only the sequence parsing and the reader include it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "screen/page/key.h"
#include "screen/page/text_screen.h"

namespace vellori::key_tables {

// Ordered by precedence: a PC keyboard reports Alt over Ctrl over Shift when several are held.
enum class Modifier : std::uint8_t { None, Shift, Ctrl, Alt };

// A key without a character: its scan code plain and with Shift, Ctrl and Alt, by Modifier.
using ScanCodes = std::array<ScanCode, 4>;

constexpr ScanCodes same_code(ScanCode code) { return {code, code, code, code}; }

// F1 to F10 have their own codes for each modifier.
constexpr ScanCodes function_key_codes(int n) {
    return {function_key(n), function_key(n, ScanCode::ShiftF1), function_key(n, ScanCode::CtrlF1),
            function_key(n, ScanCode::AltF1)};
}

inline constexpr ScanCodes kF11 = {ScanCode::F11, ScanCode::ShiftF11, ScanCode::CtrlF11, ScanCode::AltF11};
inline constexpr ScanCodes kF12 = {ScanCode::F12, ScanCode::ShiftF12, ScanCode::CtrlF12, ScanCode::AltF12};
inline constexpr ScanCodes kHome = same_code(ScanCode::Home);
inline constexpr ScanCodes kUp = same_code(ScanCode::Up);
inline constexpr ScanCodes kPageUp = same_code(ScanCode::PgUp);
inline constexpr ScanCodes kLeft = same_code(ScanCode::Left);
inline constexpr ScanCodes kRight = same_code(ScanCode::Right);
inline constexpr ScanCodes kEnd = same_code(ScanCode::End);
inline constexpr ScanCodes kDown = same_code(ScanCode::Down);
inline constexpr ScanCodes kPageDown = same_code(ScanCode::PgDn);
inline constexpr ScanCodes kInsert = same_code(ScanCode::Insert);
inline constexpr ScanCodes kDelete = same_code(ScanCode::Delete);
inline constexpr ScanCodes kShiftTab = same_code(ScanCode::ShiftTab);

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
    {11, function_key_codes(1)},
    {12, function_key_codes(2)},
    {13, function_key_codes(3)},
    {14, function_key_codes(4)},
    {15, function_key_codes(5)},
    {17, function_key_codes(6)},
    {18, function_key_codes(7)},
    {19, function_key_codes(8)},
    {20, function_key_codes(9)},
    {21, function_key_codes(10)},
    {23, kF11},
    {24, kF12},
    {25, function_key_codes(3), Modifier::Shift},
    {26, function_key_codes(4), Modifier::Shift},
    {28, function_key_codes(5), Modifier::Shift},
    {29, function_key_codes(6), Modifier::Shift},
    {31, function_key_codes(7), Modifier::Shift},
    {32, function_key_codes(8), Modifier::Shift},
    {33, function_key_codes(9), Modifier::Shift},
    {34, function_key_codes(10), Modifier::Shift},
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
    {'P', function_key_codes(1)},
    {'Q', function_key_codes(2)},
    {'R', function_key_codes(3)},
    {'S', function_key_codes(4)},
    {'Z', kShiftTab},
    {'a', kUp},
    {'b', kDown},
    {'c', kRight},
    {'d', kLeft},
};

// The Linux console's F1 to F5: CSI [ A to CSI [ E.
inline constexpr SequenceKey kConsoleKeys[] = {
    {'A', function_key_codes(1)}, {'B', function_key_codes(2)}, {'C', function_key_codes(3)},
    {'D', function_key_codes(4)}, {'E', function_key_codes(5)},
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

// The byte many terminals send for Backspace.
inline constexpr std::uint8_t kDel = 0x7F;

// The keypad in application mode sends SS3 and a letter for its characters.
struct KeypadKey {
    std::uint8_t final;
    std::uint8_t character;
};
inline constexpr KeypadKey kKeypadKeys[] = {
    {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'},
    {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'X', '='}, {'M', kEnter},
};

// Alt with a character key gives 0 and the key's scan code; shifted characters share their key's.
struct AltKey {
    std::uint8_t plain;
    std::uint8_t shifted;
    ScanCode code;
};
inline constexpr AltKey kAltKeys[] = {
    {'1', '!', ScanCode::Alt1},           {'2', '@', ScanCode::Alt2},
    {'3', '#', ScanCode::Alt3},           {'4', '$', ScanCode::Alt4},
    {'5', '%', ScanCode::Alt5},           {'6', '^', ScanCode::Alt6},
    {'7', '&', ScanCode::Alt7},           {'8', '*', ScanCode::Alt8},
    {'9', '(', ScanCode::Alt9},           {'0', ')', ScanCode::Alt0},
    {'-', '_', ScanCode::AltMinus},       {'=', '+', ScanCode::AltEquals},
    {'q', 'Q', ScanCode::AltQ},           {'w', 'W', ScanCode::AltW},
    {'e', 'E', ScanCode::AltE},           {'r', 'R', ScanCode::AltR},
    {'t', 'T', ScanCode::AltT},           {'y', 'Y', ScanCode::AltY},
    {'u', 'U', ScanCode::AltU},           {'i', 'I', ScanCode::AltI},
    {'o', 'O', ScanCode::AltO},           {'p', 'P', ScanCode::AltP},
    {'[', '{', ScanCode::AltLeftBracket}, {']', '}', ScanCode::AltRightBracket},
    {'a', 'A', ScanCode::AltA},           {'s', 'S', ScanCode::AltS},
    {'d', 'D', ScanCode::AltD},           {'f', 'F', ScanCode::AltF},
    {'g', 'G', ScanCode::AltG},           {'h', 'H', ScanCode::AltH},
    {'j', 'J', ScanCode::AltJ},           {'k', 'K', ScanCode::AltK},
    {'l', 'L', ScanCode::AltL},           {';', ':', ScanCode::AltSemicolon},
    {'\'', '"', ScanCode::AltQuote},      {'`', '~', ScanCode::AltBackquote},
    {'\\', '|', ScanCode::AltBackslash},  {'z', 'Z', ScanCode::AltZ},
    {'x', 'X', ScanCode::AltX},           {'c', 'C', ScanCode::AltC},
    {'v', 'V', ScanCode::AltV},           {'b', 'B', ScanCode::AltB},
    {'n', 'N', ScanCode::AltN},           {'m', 'M', ScanCode::AltM},
    {',', '<', ScanCode::AltComma},       {'.', '>', ScanCode::AltPeriod},
    {'/', '?', ScanCode::AltSlash},       {kBackspace, kDel, ScanCode::AltBackspace},
    {kEnter, '\n', ScanCode::AltEnter},   {kTab, kTab, ScanCode::AltTab},
};

// The Alt code of each ASCII byte; none for a byte of a key the PC has no Alt code for.
constexpr std::array<std::optional<ScanCode>, 128> alt_codes() {
    std::array<std::optional<ScanCode>, 128> codes{};
    for (const AltKey& key : kAltKeys) codes[key.plain] = codes[key.shifted] = key.code;
    return codes;
}
inline constexpr std::array<std::optional<ScanCode>, 128> kAltCodes = alt_codes();

// Characters some terminals send differently from the PC: Enter as LF, Backspace as DEL.
struct ByteTranslation {
    std::uint8_t from;
    std::uint8_t to;
};
inline constexpr ByteTranslation kByteTranslations[] = {{'\n', kEnter}, {kDel, kBackspace}};

// The bytes that begin a UTF-8 character of two, three or four bytes.
struct Utf8Lead {
    std::uint8_t first;
    std::uint8_t last;
    std::size_t length;
};
inline constexpr Utf8Lead kUtf8Leads[] = {{0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}};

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
