// The sequence parsing: byte sequences of each terminal family to KeySource values, whole and
// split, and what the decoder answers for bytes that are no key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_test_support.h"

namespace vellori::test {
namespace {

// A key with a modifier carries a second number that is one more than a sum of Shift 1, Alt 2,
// Ctrl 4 and Meta 8. So 1;7S is 6, Alt and Ctrl together, and comes out as Alt-F4, while 1;6R is
// 5, Shift and Ctrl, and comes out as Ctrl-F3. Function keys have a scan code for each modifier,
// but the arrows, Home, End, PgDn and Delete here give the same code with a modifier as without.
TEST(KeyDecoder, Xterm) {
    expect_table({
        {"F1", "\x1bOP", ext(ScanCode::F1)},
        {"F2", "\x1bOQ", ext(ScanCode::F2)},
        {"F3", "\x1bOR", ext(ScanCode::F3)},
        {"F4", "\x1bOS", ext(ScanCode::F4)},
        {"F5", "\x1b[15~", ext(ScanCode::F5)},
        {"F6", "\x1b[17~", ext(ScanCode::F6)},
        {"F7", "\x1b[18~", ext(ScanCode::F7)},
        {"F8", "\x1b[19~", ext(ScanCode::F8)},
        {"F9", "\x1b[20~", ext(ScanCode::F9)},
        {"F10", "\x1b[21~", ext(ScanCode::F10)},
        {"F11", "\x1b[23~", ext(ScanCode::F11)},
        {"F12", "\x1b[24~", ext(ScanCode::F12)},
        {"Home", "\x1b[H", ext(ScanCode::Home)},
        {"End", "\x1b[F", ext(ScanCode::End)},
        {"Home, cursor keys mode", "\x1bOH", ext(ScanCode::Home)},
        {"End, cursor keys mode", "\x1bOF", ext(ScanCode::End)},
        {"Up", "\x1b[A", ext(ScanCode::Up)},
        {"Down", "\x1b[B", ext(ScanCode::Down)},
        {"Right", "\x1b[C", ext(ScanCode::Right)},
        {"Left", "\x1b[D", ext(ScanCode::Left)},
        {"Up, cursor keys mode", "\x1bOA", ext(ScanCode::Up)},
        {"Left, cursor keys mode", "\x1bOD", ext(ScanCode::Left)},
        {"Insert", "\x1b[2~", ext(ScanCode::Insert)},
        {"Delete", "\x1b[3~", ext(ScanCode::Delete)},
        {"PgUp", "\x1b[5~", ext(ScanCode::PgUp)},
        {"PgDn", "\x1b[6~", ext(ScanCode::PgDn)},
        {"Shift-F1", "\x1b[1;2P", ext(ScanCode::ShiftF1)},
        {"Ctrl-F1", "\x1b[1;5P", ext(ScanCode::CtrlF1)},
        {"Alt-F1", "\x1b[1;3P", ext(ScanCode::AltF1)},
        {"Meta-F2 counts as Alt", "\x1b[1;9Q", ext(function_key(2, ScanCode::AltF1))},
        {"Ctrl-Alt-F4: Alt wins", "\x1b[1;7S", ext(function_key(4, ScanCode::AltF1))},
        {"Ctrl-Shift-F3: Ctrl wins", "\x1b[1;6R", ext(function_key(3, ScanCode::CtrlF1))},
        {"Shift-F5", "\x1b[15;2~", ext(function_key(5, ScanCode::ShiftF1))},
        {"Shift-F6", "\x1b[17;2~", ext(function_key(6, ScanCode::ShiftF1))},
        {"Ctrl-F10", "\x1b[21;5~", ext(function_key(10, ScanCode::CtrlF1))},
        {"Alt-F10", "\x1b[21;3~", ext(function_key(10, ScanCode::AltF1))},
        {"Shift-F12", "\x1b[24;2~", ext(ScanCode::ShiftF12)},
        {"Shift-Up", "\x1b[1;2A", ext(ScanCode::Up)},
        {"Ctrl-Right", "\x1b[1;5C", ext(ScanCode::Right)},
        {"Ctrl-Home", "\x1b[1;5H", ext(ScanCode::Home)},
        {"Alt-End", "\x1b[1;3F", ext(ScanCode::End)},
        {"Shift-PgDn", "\x1b[6;2~", ext(ScanCode::PgDn)},
        {"Alt-Delete", "\x1b[3;3~", ext(ScanCode::Delete)},
        {"Shift-Tab", "\x1b[Z", ext(ScanCode::ShiftTab)},
    });
}

// The modifier can also stand inside the SS3 form, alone or after a 1: O5Q is Ctrl-F2 and O1;5S is
// Ctrl-F4. A parser that took the byte right after the O as the final one would end the sequence
// at the digit and let the letter through as typing.
TEST(KeyDecoder, Vte) {
    expect_table({
        {"F1", "\x1bOP", ext(ScanCode::F1)},
        {"F10", "\x1b[21~", ext(ScanCode::F10)},
        {"Home", "\x1b[H", ext(ScanCode::Home)},
        {"End", "\x1bOF", ext(ScanCode::End)},
        {"Shift-F2", "\x1b[1;2Q", ext(function_key(2, ScanCode::ShiftF1))},
        {"Shift-F1, older form", "\x1bO2P", ext(ScanCode::ShiftF1)},
        {"Ctrl-F2, older form", "\x1bO5Q", ext(function_key(2, ScanCode::CtrlF1))},
        {"Ctrl-F4, SS3 with both parameters", "\x1bO1;5S", ext(function_key(4, ScanCode::CtrlF1))},
        {"Alt-F7", "\x1b[18;3~", ext(function_key(7, ScanCode::AltF1))},
        {"Ctrl-PgUp", "\x1b[5;5~", ext(ScanCode::PgUp)},
    });
}

// Here the final byte may carry the modifier: ~ for none, $ for Shift, ^ for Ctrl and @ for both.
// Shifted function keys also have numbers of their own, from 25 for Shift-F3 to 34 for Shift-F10,
// with gaps at 27 and 30, so the number cannot be turned into a key by one subtraction. 25^ has
// Shift from its number and Ctrl from its ending, and Ctrl wins. A second Esc in front means Alt,
// which changes the code of a function key but not that of Up or Home.
TEST(KeyDecoder, Rxvt) {
    expect_table({
        {"F1", "\x1b[11~", ext(ScanCode::F1)},
        {"F2", "\x1b[12~", ext(ScanCode::F2)},
        {"F4", "\x1b[14~", ext(ScanCode::F4)},
        {"F5", "\x1b[15~", ext(ScanCode::F5)},
        {"Home", "\x1b[7~", ext(ScanCode::Home)},
        {"End", "\x1b[8~", ext(ScanCode::End)},
        {"Shift-Up", "\x1b[a", ext(ScanCode::Up)},
        {"Shift-Down", "\x1b[b", ext(ScanCode::Down)},
        {"Shift-Right", "\x1b[c", ext(ScanCode::Right)},
        {"Shift-Left", "\x1b[d", ext(ScanCode::Left)},
        {"Ctrl-Up", "\x1bOa", ext(ScanCode::Up)},
        {"Ctrl-Right", "\x1bOc", ext(ScanCode::Right)},
        {"Shift-F3", "\x1b[25~", ext(function_key(3, ScanCode::ShiftF1))},
        {"Shift-F4", "\x1b[26~", ext(function_key(4, ScanCode::ShiftF1))},
        {"Shift-F5", "\x1b[28~", ext(function_key(5, ScanCode::ShiftF1))},
        {"Shift-F6", "\x1b[29~", ext(function_key(6, ScanCode::ShiftF1))},
        {"Shift-F7", "\x1b[31~", ext(function_key(7, ScanCode::ShiftF1))},
        {"Shift-F8", "\x1b[32~", ext(function_key(8, ScanCode::ShiftF1))},
        {"Shift-F9", "\x1b[33~", ext(function_key(9, ScanCode::ShiftF1))},
        {"Shift-F10", "\x1b[34~", ext(function_key(10, ScanCode::ShiftF1))},
        {"Ctrl-F1", "\x1b[11^", ext(ScanCode::CtrlF1)},
        {"Ctrl-F10", "\x1b[21^", ext(function_key(10, ScanCode::CtrlF1))},
        {"Ctrl-Shift-F3", "\x1b[25^", ext(function_key(3, ScanCode::CtrlF1))},
        {"Shift-F2 by its final byte", "\x1b[12$", ext(function_key(2, ScanCode::ShiftF1))},
        {"Shift-Insert", "\x1b[2$", ext(ScanCode::Insert)},
        {"Ctrl-Delete", "\x1b[3^", ext(ScanCode::Delete)},
        {"Ctrl-Shift-Home", "\x1b[7@", ext(ScanCode::Home)},
        {"Alt-F1", "\x1b\x1b[11~", ext(ScanCode::AltF1)},
        {"Alt-F10", "\x1b\x1b[21~", ext(function_key(10, ScanCode::AltF1))},
        {"Alt-Up", "\x1b\x1b[A", ext(ScanCode::Up)},
        {"Alt-Home", "\x1b\x1b[7~", ext(ScanCode::Home)},
        {"Alt-F1 in SS3 form", "\x1b\x1bOP", ext(ScanCode::AltF1)},
    });
}

// F1 to F5 have a second [ after the first, and the letter that follows belongs to the key. By the
// general rule that [ would be a final byte, the sequence would end there and the A of F1 would
// come out as a typed letter. Home and End are 1~ and 4~ here, where rxvt sends 7~ and 8~, so both
// pairs must be kept.
TEST(KeyDecoder, LinuxConsole) {
    expect_table({
        {"F1", "\x1b[[A", ext(ScanCode::F1)},
        {"F2", "\x1b[[B", ext(ScanCode::F2)},
        {"F3", "\x1b[[C", ext(ScanCode::F3)},
        {"F4", "\x1b[[D", ext(ScanCode::F4)},
        {"F5", "\x1b[[E", ext(ScanCode::F5)},
        {"F6", "\x1b[17~", ext(ScanCode::F6)},
        {"F10", "\x1b[21~", ext(ScanCode::F10)},
        {"Home", "\x1b[1~", ext(ScanCode::Home)},
        {"End", "\x1b[4~", ext(ScanCode::End)},
        {"Insert", "\x1b[2~", ext(ScanCode::Insert)},
        {"Delete", "\x1b[3~", ext(ScanCode::Delete)},
        {"PgUp", "\x1b[5~", ext(ScanCode::PgUp)},
        {"PgDn", "\x1b[6~", ext(ScanCode::PgDn)},
        {"Up", "\x1b[A", ext(ScanCode::Up)},
        {"Down", "\x1b[B", ext(ScanCode::Down)},
        {"Right", "\x1b[C", ext(ScanCode::Right)},
        {"Left", "\x1b[D", ext(ScanCode::Left)},
        {"Shift-F3", "\x1b[25~", ext(function_key(3, ScanCode::ShiftF1))},
        {"Shift-F8", "\x1b[32~", ext(function_key(8, ScanCode::ShiftF1))},
    });
}

// In application mode the keypad sends SS3 with a letter 0x40 above the character it stands for: p
// is 0x70 and gives 0x30, the digit 0; k is 0x6B and gives 0x2B, the plus; M is 0x4D and gives
// 0x0D, Enter. These come out as one plain value, not as a zero followed by a scan code.
TEST(KeyDecoder, TmuxAndScreen) {
    expect_table({
        {"F1", "\x1bOP", ext(ScanCode::F1)},
        {"F5", "\x1b[15~", ext(ScanCode::F5)},
        {"Home", "\x1b[1~", ext(ScanCode::Home)},
        {"End", "\x1b[4~", ext(ScanCode::End)},
        {"Up", "\x1bOA", ext(ScanCode::Up)},
        {"Down", "\x1b[B", ext(ScanCode::Down)},
        {"Shift-F1", "\x1b[1;2P", ext(ScanCode::ShiftF1)},
        {"Shift-F6", "\x1b[17;2~", ext(function_key(6, ScanCode::ShiftF1))},
        {"Ctrl-Up", "\x1b[1;5A", ext(ScanCode::Up)},
        {"keypad 0, application mode", "\x1bOp", {'0'}},
        {"keypad 9, application mode", "\x1bOy", {'9'}},
        {"keypad +, application mode", "\x1bOk", {'+'}},
        {"keypad Enter, application mode", "\x1bOM", {kEnter}},
    });
}

// CR and LF both give Enter, and DEL and BS both give Backspace, so a caller cannot tell which
// byte the terminal sent. The zero byte has to become an extended key, because a zero value
// already announces that a scan code follows. Its string is built with a count, since a literal
// read as a C string would end at that byte and be empty.
TEST(KeyDecoder, PlainBytes) {
    expect_table({
        {"letters keep their case", "aZ", {'a', 'Z'}},
        {"Space", " ", {0x20}},
        {"digit", "7", {'7'}},
        {"Enter as CR", "\r", {kEnter}},
        {"Enter as LF", "\n", {kEnter}},
        {"Backspace as DEL", "\x7f", {kBackspace}},
        {"Backspace as BS", "\x08", {kBackspace}},
        {"Tab", "\t", {kTab}},
        {"Ctrl-C is a key, nothing more", "\x03", {kCtrlC}},
        {"Ctrl-Z is a key, nothing more", "\x1a", {kCtrlZ}},
        {"Ctrl-@ has no character", std::string(1, '\0'), ext(ScanCode::CtrlAt)},
    });
}

// Esc and a character that arrive together are one Alt key, whatever the case of the letter. A
// combination without a code is swallowed along with its character, so Alt with a two-byte UTF-8
// character leaves neither an Esc nor a stray byte. Alt-] is also how an OSC string begins, so it
// is a key only when no string follows. The digits stand in a literal of their own because a hex
// escape takes in every hex digit after it: written together, \x1b and 1 would be read as the
// single number 0x1B1.
TEST(KeyDecoder, AltWithACharacter) {
    expect_table({
        {"Alt-q", "\x1bq", ext(ScanCode::AltQ)},
        {"Alt-Q", "\x1bQ", ext(ScanCode::AltQ)},
        {"Alt-p", "\x1bp", ext(ScanCode::AltP)},
        {"Alt-1",
         "\x1b"
         "1",
         ext(ScanCode::Alt1)},
        {"Alt-9",
         "\x1b"
         "9",
         ext(ScanCode::Alt9)},
        {"Alt-0",
         "\x1b"
         "0",
         ext(ScanCode::Alt0)},
        {"Alt-! shares Alt-1's code", "\x1b!", ext(ScanCode::Alt1)},
        {"Alt--", "\x1b-", ext(ScanCode::AltMinus)},
        {"Alt-=", "\x1b=", ext(ScanCode::AltEquals)},
        {"Alt-]", "\x1b]", ext(ScanCode::AltRightBracket)},
        {"Alt-;", "\x1b;", ext(ScanCode::AltSemicolon)},
        {"Alt-`", "\x1b`", ext(ScanCode::AltBackquote)},
        {"Alt-\\", "\x1b\\", ext(ScanCode::AltBackslash)},
        {"Alt-,", "\x1b,", ext(ScanCode::AltComma)},
        {"Alt-/", "\x1b/", ext(ScanCode::AltSlash)},
        {"Alt-Enter", "\x1b\r", ext(ScanCode::AltEnter)},
        {"Alt-Backspace", "\x1b\x7f", ext(ScanCode::AltBackspace)},
        {"Alt-Tab", "\x1b\t", ext(ScanCode::AltTab)},
        {"Alt-Space has no code: swallowed", "\x1b ", {}},
        {"Alt-Ctrl-A has no code: swallowed", "\x1b\x01", {}},
        {"Alt with a UTF-8 character: swallowed", "\x1b\xc3\xa9", {}},
    });
}

TEST(KeyDecoder, AltLettersFollowThePcLayout) {
    // The pairs go along the keyboard's rows, not the alphabet, and spell out each code, so that a
    // decoder that worked codes out from the letter's place in the alphabet would fail here.
    const std::pair<char, ScanCode> letters[] = {
        {'q', ScanCode::AltQ}, {'w', ScanCode::AltW}, {'e', ScanCode::AltE}, {'r', ScanCode::AltR},
        {'t', ScanCode::AltT}, {'y', ScanCode::AltY}, {'u', ScanCode::AltU}, {'i', ScanCode::AltI},
        {'o', ScanCode::AltO}, {'p', ScanCode::AltP}, {'a', ScanCode::AltA}, {'s', ScanCode::AltS},
        {'d', ScanCode::AltD}, {'f', ScanCode::AltF}, {'g', ScanCode::AltG}, {'h', ScanCode::AltH},
        {'j', ScanCode::AltJ}, {'k', ScanCode::AltK}, {'l', ScanCode::AltL}, {'z', ScanCode::AltZ},
        {'x', ScanCode::AltX}, {'c', ScanCode::AltC}, {'v', ScanCode::AltV}, {'b', ScanCode::AltB},
        {'n', ScanCode::AltN}, {'m', ScanCode::AltM},
    };
    for (const auto& [letter, scan] : letters) {
        // The braces make a string of two characters, Esc and the letter. With parentheses the
        // first argument would be taken as a count and give 27 copies of the letter.
        EXPECT_EQ(keys_from({std::string{'\x1b', letter}}), ext(scan)) << letter;
    }
}

// A sequence has to be parsed to its final byte even when it means nothing, or its tail would
// reach the editor as typing: the u of 97;5u, or the q after the space in the row with an
// intermediate byte. A known final letter is not enough either: 1;2:3A ends like Up but has a
// sub-parameter and gives no key. The mouse report is in this table because the reader has not
// been told to report the mouse.
TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    expect_table({
        {"unassigned number", "\x1b[99~", {}},
        {"number without a parameter", "\x1b[~", {}},
        {"SGR mouse report", "\x1b[<0;10;20M", {}},
        {"device attributes reply", "\x1b[?1;2c", {}},
        {"bracketed paste start", "\x1b[200~", {}},
        {"xterm's other keys form", "\x1b[27;5;9~", {}},
        {"CSI u form", "\x1b[97;5u", {}},
        {"keypad 5", "\x1b[G", {}},
        {"keypad 5, SS3 form", "\x1bOE", {}},
        {"focus in", "\x1b[I", {}},
        {"sub-parameters", "\x1b[1;2:3A", {}},
        {"intermediate byte", "\x1b[1 q", {}},
        {"unknown console key", "\x1b[[Z", {}},
        {"Alt with an unknown sequence", "\x1b\x1b[99~", {}},
    });
}

// Mouse reports, once the terminal has been asked for them: each report one kKeyMouse with its
// event, however the bytes are split, and keys around it untouched.
struct MouseCase {
    const char* name;
    std::string bytes;
    std::vector<MouseEvent> events;  // empty: the report is no event of ours and is dropped
};

// The keys read and, for every kKeyMouse among them, its event in order.
struct MouseRead {
    // Both lists are in reading order, so the nth kKeyMouse in keys belongs to the nth entry of
    // events.
    std::vector<int> keys;
    std::vector<MouseEvent> events;
};

// Feeds the chunks one at a time and takes out all that is ready after each, so a report cut
// between two chunks has to survive in the reader until its rest comes. The gaps between chunks do
// not count as pauses; only the end of the input does.
MouseRead mouse_from(const std::vector<std::string>& chunks) {
    KeyReader reader;
    // This has to come before the first feed and read, since a reader that was not asked for the
    // mouse drops reports whole.
    reader.report_mouse(true);
    MouseRead read;
    const auto take = [&](bool paused) {
        while (const auto value = reader.next(paused)) {
            read.keys.push_back(*value);
            // The event is fetched as soon as its key is read, because last_mouse holds one
            // report: after the loop, a press, a drag and a release in one chunk would all look
            // like the release.
            if (*value == kKeyMouse) read.events.push_back(reader.last_mouse());
        }
    };
    for (const std::string& chunk : chunks) {
        reader.feed(as_bytes(chunk));
        take(false);
    }
    // Settles what only a pause can decide, such as a lone Esc, so that bytes leaked from a broken
    // report would still show up in the result.
    take(true);
    return read;
}

TEST(KeyDecoder, SgrMouseReports) {
    using A = MouseAction;
    using B = MouseButton;
    // The first number holds the button in its low bits, with 4, 8 and 16 for Shift, Alt and Ctrl,
    // 32 for motion and 64 for the wheel. So 28 is all three modifiers with the left button, and
    // 81 is 64 + 16 + 1, the wheel down with Ctrl. The final M is a press and m a release.
    // Positions count from 1 and lose 1 on the way in, which is why column 0 is refused, and they
    // stop at 255: 300 and 1000 both become 255.
    const std::vector<MouseCase> table = {
        {"left press, 1-based to 0-based", "\x1b[<0;1;1M", {mouse(A::Press, B::Left, 0, 0)}},
        {"left release", "\x1b[<0;64;24m", {mouse(A::Release, B::Left, 63, 23)}},
        {"middle press", "\x1b[<1;5;6M", {mouse(A::Press, B::Middle, 4, 5)}},
        {"right press", "\x1b[<2;80;25M", {mouse(A::Press, B::Right, 79, 24)}},
        {"left drag", "\x1b[<32;10;3M", {mouse(A::Drag, B::Left, 9, 2)}},
        {"right drag", "\x1b[<34;10;3M", {mouse(A::Drag, B::Right, 9, 2)}},
        {"wheel up", "\x1b[<64;7;8M", {mouse(A::WheelUp, B::None, 6, 7)}},
        {"wheel down", "\x1b[<65;7;8M", {mouse(A::WheelDown, B::None, 6, 7)}},
        {"Shift, Alt and Ctrl ignored", "\x1b[<28;2;2M", {mouse(A::Press, B::Left, 1, 1)}},
        {"Ctrl with the wheel", "\x1b[<81;2;2M", {mouse(A::WheelDown, B::None, 1, 1)}},
        {"beyond a byte stays off the page", "\x1b[<0;300;1000M", {mouse(A::Press, B::Left, 255, 255)}},
        {"press, drag, release",
         "\x1b[<0;3;3M\x1b[<32;4;3M\x1b[<0;4;3m",
         {mouse(A::Press, B::Left, 2, 2), mouse(A::Drag, B::Left, 3, 2), mouse(A::Release, B::Left, 3, 2)}},
        {"sideways wheel", "\x1b[<66;7;8M", {}},
        {"extra buttons", "\x1b[<128;7;8M", {}},
        {"column 0", "\x1b[<0;0;8M", {}},
        {"two numbers", "\x1b[<0;8M", {}},
        {"four numbers", "\x1b[<0;8;1;1M", {}},
        {"empty number", "\x1b[<0;;1M", {}},
        {"not the SGR final byte", "\x1b[<0;1;1X", {}},
    };
    for (const MouseCase& c : table) {
        SCOPED_TRACE(c.name);
        // One kKeyMouse for each expected event, so a row without events expects no keys at all.
        // The parentheses matter: braces would make a list holding the count and the key.
        const std::vector<int> keys(c.events.size(), kKeyMouse);
        const auto expect_read = [&](const MouseRead& read) {
            EXPECT_EQ(read.keys, keys);
            EXPECT_EQ(read.events, c.events);
        };
        expect_read(mouse_from({c.bytes}));
        // Both parts are non-empty at each split, and mouse_from reads between them without a
        // pause, so the first part must wait in the reader and give nothing early.
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            SCOPED_TRACE("split at " + std::to_string(split));
            expect_read(mouse_from({c.bytes.substr(0, split), c.bytes.substr(split)}));
        }
        expect_read(mouse_from(one_byte_a_read(c.bytes)));
        // Each shorter beginning of a report must ask for more instead of giving a key or being
        // dropped. Only rows with one event are tried: a beginning of the press, drag, release row
        // may already hold a whole report, and the verdict would then rightly differ.
        for (std::size_t end = 1; end < c.bytes.size() && c.events.size() == 1; ++end) {
            EXPECT_EQ(decode_key(as_bytes(c.bytes.substr(0, end)), false).verdict, KeyVerdict::NeedMore) << end;
        }
        // A key right after the report is that key, and one before it too.
        MouseRead around = mouse_from({"a" + c.bytes + "z"});
        EXPECT_EQ(around.keys.front(), 'a');
        EXPECT_EQ(around.keys.back(), 'z');
        EXPECT_EQ(around.events, c.events);
    }
}

TEST(KeyDecoder, BrokenAndOverlongSequencesLeakNothing) {
    // A control byte ends a sequence early: the sequence is dropped, the byte is a key.
    EXPECT_EQ(keys_from({"\x1b[1;\rz"}), (std::vector<int>{kEnter, 'z'}));
    // An Esc inside an unfinished sequence begins a new one: the cut part is dropped, and the Esc
    // is not lost with it, so F1 is still whole.
    EXPECT_EQ(keys_from({"\x1b[1\x1bOP"}), ext(ScanCode::F1));
    // A sequence too long to hold is cut off, and its tail is dropped as it arrives.
    const std::string overlong = "\x1b[" + std::string(40, '1') + ";" + std::string(300, '2') + "~";
    EXPECT_EQ(keys_from({overlong + "z"}), std::vector<int>{'z'});
    // Read byte by byte, the sequence outgrows the limit long before its end is seen, so the
    // reader has to remember between reads that it is still dropping, until the ~ closes it and z
    // is a key again.
    EXPECT_EQ(keys_from(one_byte_a_read(overlong + "z")), std::vector<int>{'z'});
    // The rest of a sequence that came after the Esc wait is not taken for keys either.
    KeyReader reader;
    reader.feed(as_bytes("\x1b[1;"));
    // Unlike a bare Esc [, which the pause turns into Alt-[, a sequence that already has a number
    // cannot be a key someone typed, so the pause gives nothing.
    EXPECT_EQ(reader.next(true), std::nullopt);
    reader.feed(as_bytes("2Pz"));
    // The 2 and the P end the sequence begun before the pause, which would have been Shift-F1, and
    // are dropped with it. The z is the first byte that stands for itself.
    EXPECT_EQ(reader.next(false), std::optional<std::uint8_t>('z'));
}

// A string opens with Esc and one of ], P, _, ^ or X, or with a single 8-bit byte, and is dropped
// up to ST, BEL or CAN. The 8-bit ST, 0x9C, does not end a string opened with Esc, because the
// same byte occurs inside UTF-8 text, as in the check mark's E2 9C 93. An Esc that does not begin
// an ST ends the string and starts a sequence of its own. The last two rows are the other side of
// the rule: the opening alone is not enough, and Alt-] followed by c stays two keys.
TEST(KeyDecoder, TerminalStringsGiveNoKeys) {
    // Several 8-bit rows are written as two literals because the text begins with a hex digit,
    // which the escape before it would otherwise take in.
    expect_no_keys_from_strings({
        {"OSC colour reply, ended by ST", kColourReply, {}},
        {"OSC, ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", {}},
        {"OSC title report", "\x1b]lsome title c\x1b\\", {}},
        {"DCS reply", "\x1bP1$r0;1m\x1b\\", {}},
        {"APC reply", "\x1b_Gi=1;OK\x1b\\", {}},
        {"PM", "\x1b^c c c\x1b\\", {}},
        {"SOS", "\x1bXc c c\x07", {}},
        {"OSC, 8-bit, ended by 8-bit ST",
         "\x9d"
         "4;1;rgb:cdcd/0000/0000\x9c",
         {}},
        {"DCS, 8-bit, ended by ST",
         "\x90"
         "1$r0m\x1b\\",
         {}},
        {"APC, 8-bit, ended by BEL",
         "\x9f"
         "c\x07",
         {}},
        {"PM, 8-bit",
         "\x9e"
         "c\x9c",
         {}},
        {"SOS, 8-bit",
         "\x98"
         "c\x9c",
         {}},
        {"a 7-bit string is not ended by a UTF-8 byte", "\x1b]2;\xe2\x9c\x93 c\x07", {}},
        {"longer than the reader", "\x1b]52;c;" + std::string(3 * KeyReader::kCapacity, 'c') + "\x07", {}},
        {"keys on both sides", "a" + kColourReply + "b", {'a', 'b'}},
        {"two replies in a row", kColourReply + kColourReply, {}},
        {"cancelled by CAN", "\x1b]2;cc\x18", {}},
        {"cut short by another sequence", "\x1b]2;cc\x1b[A", ext(ScanCode::Up)},
        {"Alt-] and a letter is no string", "\x1b]c", {0, scan_value(ScanCode::AltRightBracket), 'c'}},
        {"Alt-P and an arrow", "\x1bP\x1b[A", {0, scan_value(ScanCode::AltP), 0, scan_value(ScanCode::Up)}},
    });
}

// The lead byte says how many bytes belong together, and the character is dropped as a unit, since
// there is no key value for it. Bytes that cannot begin a character are dropped singly, so they do
// not hold up what follows.
TEST(KeyDecoder, Utf8CharactersAreReadWholeAndGiveNothing) {
    expect_table({
        {"two bytes", "\xc3\xa9", {}},
        {"three bytes", "\xe2\x82\xac", {}},
        {"four bytes", "\xf0\x9f\x98\x80", {}},
        {"a byte that begins no character", "\xff", {}},
        {"a stray continuation byte", "\x80", {}},
    });
    // A character cut short by an ASCII byte does not take that byte with it.
    EXPECT_EQ(keys_from({"\xe2\x82z"}), std::vector<int>{'z'});
}

// Only the pause after the last byte tells these apart from the start of a longer key.
TEST(KeyDecoder, ResolvedByThePause) {
    // Several rows are the start of something longer: Esc Esc [ followed by A would be Alt-Up in
    // the rxvt form, but with nothing after it, it is an Esc and then Alt-[. Rows that cannot be
    // typed as keys, such as a sequence with a number in it, give nothing when the pause comes.
    const std::vector<KeyCase> table = {
        {"lone Esc", "\x1b", {kEsc}},
        {"two Esc presses", "\x1b\x1b", {kEsc, kEsc}},
        {"Alt-[", "\x1b[", ext(ScanCode::AltLeftBracket)},
        {"Alt-O", "\x1bO", ext(ScanCode::AltO)},
        {"unfinished sequence", "\x1b[1;", {}},
        {"unfinished console key", "\x1b[[", {}},
        {"unfinished UTF-8 character", "\xe2\x82", {}},
        {"Esc and then Alt-[", "\x1b\x1b[", {kEsc, 0, scan_value(ScanCode::AltLeftBracket)}},
    };
    for (const KeyCase& c : table) expect_keys_however_split(c);
}

TEST(KeyDecoder, AnswersOneOfThreeWays) {
    const DecodedKey f6 = decode_key(as_bytes("\x1b[17~rest"), false);
    EXPECT_EQ(f6.verdict, KeyVerdict::Key);
    // Esc, [, 1, 7 and ~ make five bytes. The text after them is not counted, so a caller that
    // skips this many stands exactly at the next key.
    EXPECT_EQ(f6.consumed, 5u);
    // An extended key is two values, a zero and then the scan code, which is why the code is at
    // index 1.
    EXPECT_EQ(f6.count, 2);
    EXPECT_EQ(f6.values[1], scan_value(ScanCode::F6));
    const DecodedKey unknown = decode_key(as_bytes("\x1b[99~rest"), false);
    EXPECT_EQ(unknown.verdict, KeyVerdict::NotMine);
    // An unknown sequence also reports its full length, so the caller can step over it without
    // knowing where it ends.
    EXPECT_EQ(unknown.consumed, 5u);
    EXPECT_EQ(decode_key(as_bytes("\x1b[17"), false).verdict, KeyVerdict::NeedMore);
    // The same bytes as in the check before, but with the pause passed: no more is expected, so
    // the unfinished sequence is given up instead of waited for.
    EXPECT_EQ(decode_key(as_bytes("\x1b[17"), true).verdict, KeyVerdict::NotMine);
    // With no bytes there is nothing to give up, so even after a pause the answer is to wait for
    // more.
    EXPECT_EQ(decode_key({}, true).verdict, KeyVerdict::NeedMore);
}

}  // namespace
}  // namespace vellori::test
