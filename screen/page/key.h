// One key as read_key gives it (a character, a key without one, a mouse report, or the end of
// the keys), and the names of the key codes the program acts on.
#pragma once

#include <array>
#include <cstdint>

namespace vellori {

// Characters by their byte.
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kCtrlR = 0x12;
constexpr std::uint8_t kCtrlY = 0x19;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kEsc = 0x1B;

// The PC keyboard's scan codes of keys without a character. Any byte is a scan code; those the
// program acts on, and those the terminal's keys give, have names.
enum class ScanCode : std::uint8_t {
    CtrlAt = 3,  // Ctrl-@, the NUL byte
    AltBackspace = 14,
    ShiftTab = 15,
    AltQ = 16,  // Alt with a character key: the key's place on the keyboard, row by row
    AltW = 17,
    AltE = 18,
    AltR = 19,
    AltT = 20,
    AltY = 21,
    AltU = 22,
    AltI = 23,
    AltO = 24,
    AltP = 25,
    AltLeftBracket = 26,
    AltRightBracket = 27,
    AltEnter = 28,
    AltA = 30,
    AltS = 31,
    AltD = 32,
    AltF = 33,
    AltG = 34,
    AltH = 35,
    AltJ = 36,
    AltK = 37,
    AltL = 38,
    AltSemicolon = 39,
    AltQuote = 40,
    AltBackquote = 41,
    AltBackslash = 43,
    AltZ = 44,
    AltX = 45,
    AltC = 46,
    AltV = 47,
    AltB = 48,
    AltN = 49,
    AltM = 50,
    AltComma = 51,
    AltPeriod = 52,
    AltSlash = 53,
    F1 = 59,
    F2 = 60,
    F3 = 61,
    F4 = 62,
    F5 = 63,
    F6 = 64,
    F7 = 65,
    F8 = 66,
    F9 = 67,
    F10 = 68,
    Home = 71,
    Up = 72,
    PgUp = 73,
    Left = 75,
    Right = 77,
    End = 79,
    Down = 80,
    PgDn = 81,
    Insert = 82,
    Delete = 83,
    ShiftF1 = 84,  // to Shift-F10, 93
    CtrlF1 = 94,   // to Ctrl-F10, 103
    AltF1 = 104,   // to Alt-F10, 113
    Alt1 = 120,    // the digit row has Alt codes of its own
    Alt2 = 121,
    Alt3 = 122,
    Alt4 = 123,
    Alt5 = 124,
    Alt6 = 125,
    Alt7 = 126,
    Alt8 = 127,
    Alt9 = 128,
    Alt0 = 129,
    AltMinus = 130,
    AltEquals = 131,
    F11 = 133,
    F12 = 134,
    ShiftF11 = 135,
    ShiftF12 = 136,
    CtrlF11 = 137,
    CtrlF12 = 138,
    AltF11 = 139,
    AltF12 = 140,
    AltTab = 165,
};

// F1 to F10 by their number, 1 to 10; with Shift, Ctrl or Alt held, from the run that begins at
// ShiftF1, CtrlF1 or AltF1.
constexpr ScanCode function_key(int n, ScanCode f1 = ScanCode::F1) {
    return static_cast<ScanCode>(static_cast<int>(f1) + n - 1);
}

class Key {
public:
    enum class Kind : std::uint8_t {
        Character,  // a key with a character: code is its byte
        Special,    // a key without one (an arrow, F1, ...): code is its scan code
        Mouse,      // a report of the mouse, held in Screen::mouse
        End,        // no key will ever come: the terminal went away, or a stop signal came
    };

    static constexpr Key character(std::uint8_t byte) { return {Kind::Character, byte}; }
    static constexpr Key special(ScanCode scan) { return {Kind::Special, static_cast<std::uint8_t>(scan)}; }
    static constexpr Key mouse() { return {Kind::Mouse, 0}; }
    static constexpr Key end() { return {Kind::End, 0}; }

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_character() const { return kind_ == Kind::Character; }
    constexpr bool is_special() const { return kind_ == Kind::Special; }
    constexpr bool is_mouse() const { return kind_ == Kind::Mouse; }
    constexpr bool is_end() const { return kind_ == Kind::End; }
    constexpr bool is(std::uint8_t byte) const { return kind_ == Kind::Character && code_ == byte; }
    constexpr bool is(ScanCode scan) const {
        return kind_ == Kind::Special && code_ == static_cast<std::uint8_t>(scan);
    }
    // The character's byte or the scan code; 0 for a mouse report and for the end.
    constexpr std::uint8_t code() const { return code_; }

    constexpr bool operator==(const Key&) const = default;

private:
    constexpr Key(Kind kind, std::uint8_t code) : kind_(kind), code_(code) {}

    Kind kind_;
    std::uint8_t code_;
};

// A value for every character and every key without one, looked up by the key: the tables of
// what keys do, made at compile time. A mouse report and the end have no entry of their own;
// callers deal with them first.
template <typename T>
class KeyTable {
public:
    constexpr T& operator[](Key key) { return key.is_special() ? scans_[key.code()] : characters_[key.code()]; }
    constexpr const T& operator[](Key key) const {
        return key.is_special() ? scans_[key.code()] : characters_[key.code()];
    }

private:
    std::array<T, 256> characters_{};
    std::array<T, 256> scans_{};
};

}  // namespace vellori
