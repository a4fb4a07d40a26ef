// The key reader: mouse reports once asked for, strings and pastes dropped across pauses, the rest
// of a sequence after the Esc wait, and the wait itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "key_test_support.h"

namespace vellori::test {
namespace {

// Before the terminal is asked for the mouse, a report is dropped whole like any unknown
// sequence; and a lone Esc before a report stays Esc once the wait has passed.
TEST(KeyDecoder, MouseReportsOnlyWhenAskedFor) {
    EXPECT_EQ(keys_from({"a\x1b[<0;1;1Mz"}), (std::vector<int>{'a', 'z'}));
    KeyReader reader;
    reader.report_mouse(true);
    reader.feed(as_bytes("\x1b"));
    EXPECT_EQ(reader.next(true), std::optional<int>(kEsc));
    reader.feed(as_bytes("\x1b[<2;4;5M"));
    EXPECT_EQ(reader.next(false), std::optional<int>(kKeyMouse));
    EXPECT_EQ(reader.last_mouse(), mouse(MouseAction::Press, MouseButton::Right, 3, 4));
}

// A pause anywhere in a reply (a slow link) lets no byte of it through; only what came before the
// pause may be a key already (Esc, or Alt-]), as a person might have typed it.
TEST(KeyDecoder, TerminalStringsSplitByAPauseGiveNoKeys) {
    const std::vector<int> before_allowed[] = {{}, {kEsc}, ext(ScanCode::AltRightBracket)};
    for (std::size_t split = 1; split < kColourReply.size(); ++split) {
        SCOPED_TRACE("pause after " + std::to_string(split));
        const std::vector<int> before = keys_from({kColourReply.substr(0, split)});
        EXPECT_NE(std::find(std::begin(before_allowed), std::end(before_allowed), before), std::end(before_allowed));
        std::vector<int> expected = before;
        expected.push_back('z');
        EXPECT_EQ(keys_from({kColourReply.substr(0, split), "", kColourReply.substr(split), "z"}), expected);
    }
    // Long, a byte a read with a pause after every 50.
    std::vector<std::string> chunks;
    const std::string long_reply = "\x1b]52;c;" + std::string(600, 'c') + "\x1b\\z";
    for (std::size_t i = 0; i < long_reply.size(); ++i) {
        chunks.emplace_back(1, long_reply[i]);
        if (i % 50 == 49) chunks.emplace_back();
    }
    EXPECT_EQ(keys_from(chunks), std::vector<int>{'z'});
}

KeyReader pasting() {
    KeyReader reader;
    reader.take_pastes(true);
    return reader;
}

const std::string kPasteStart = "\x1b[200~";
const std::string kPasteEnd = "\x1b[201~";

TEST(KeyDecoder, MarkedPastesGiveNoKeys) {
    expect_no_keys_from_strings(
        {
            {"text with a c", kPasteStart + "clear c\r\n" + kPasteEnd, {}},
            {"keys on both sides", "a" + kPasteStart + "c" + kPasteEnd + "b", {'a', 'b'}},
            {"sequences inside", kPasteStart + "\x1b[A\x1b]2;\x1b[20" + kPasteEnd, {}},
            {"empty", kPasteStart + kPasteEnd, {}},
            {"longer than the reader", kPasteStart + std::string(3 * KeyReader::kCapacity, 'c') + kPasteEnd, {}},
        },
        pasting());
    // A pause anywhere, even inside the start mark, lets nothing of the paste through.
    const std::string paste = kPasteStart + "c c c" + kPasteEnd;
    for (std::size_t split = 1; split < paste.size(); ++split) {
        SCOPED_TRACE("pause after " + std::to_string(split));
        std::vector<int> expected = keys_from({paste.substr(0, split)}, pasting());
        EXPECT_TRUE(expected.empty() || expected == std::vector<int>{kEsc} ||
                    expected == ext(ScanCode::AltLeftBracket));
        expected.push_back('z');
        EXPECT_EQ(keys_from({paste.substr(0, split), "", paste.substr(split), "z"}, pasting()), expected);
    }
}

TEST(KeyDecoder, PastesAreKeysWhenNotMarked) {
    EXPECT_EQ(keys_from({"a" + kPasteStart + "c" + kPasteEnd}), (std::vector<int>{'a', 'c'}));
}

// The Esc wait gave up on an Esc (a slow link), and the rest of the key came later: the rest is
// that key, not loose characters.
TEST(KeyDecoder, TheRestOfASequenceAfterTheEscWait) {
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<int> keys;
    } cases[] = {
        {"Right after Esc", {"\x1b", "", "[C"}, {kEsc, 0, scan_value(ScanCode::Right)}},
        {"Shift-Right of rxvt, never a clear", {"\x1b", "", "[c"}, {kEsc, 0, scan_value(ScanCode::Right)}},
        {"keypad . in SS3 form, never an n", {"\x1b", "", "On"}, {kEsc, '.'}},
        {"Ctrl-Right after Alt-[",
         {"\x1b[", "", "1;5C"},
         {0, scan_value(ScanCode::AltLeftBracket), 0, scan_value(ScanCode::Right)}},
        {"F1 after Alt-O", {"\x1bO", "", "P"}, {0, scan_value(ScanCode::AltO), 0, scan_value(ScanCode::F1)}},
        {"split twice",
         {"\x1b", "", "[", "", "1;5D"},
         {kEsc, 0, scan_value(ScanCode::AltLeftBracket), 0, scan_value(ScanCode::Left)}},
        {"a letter after Esc is a letter", {"\x1b", "", "x"}, {kEsc, 'x'}},
        {"a cut sequence's rest is dropped", {"\x1b[1;", "", "5Cz"}, {'z'}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys_from(c.chunks), c.keys) << c.name;
    // Told that the rest came too late, the reader takes the bytes as keys of their own.
    KeyReader reader;
    reader.feed(as_bytes("\x1b"));
    EXPECT_EQ(reader.next(true), std::optional<int>(kEsc));
    EXPECT_TRUE(reader.after_timed_out());
    reader.forget_timed_out();
    reader.feed(as_bytes("[C"));
    EXPECT_EQ(reader.next(false), std::optional<int>('['));
}

TEST(KeyDecoder, EscWaitsForTheNextByteAndNeverLeaksTheLetter) {
    KeyReader reader;
    const std::string esc = "\x1b";
    reader.feed(as_bytes(esc));
    EXPECT_EQ(reader.next(false), std::nullopt);
    EXPECT_TRUE(reader.waiting_for_more());
    // The letter came at once: one Alt key, no Esc.
    reader.feed(as_bytes(std::string("x")));
    EXPECT_EQ(reader.next(false), std::optional<std::uint8_t>(0));
    EXPECT_EQ(reader.next(false), std::optional<int>(scan_value(ScanCode::AltX)));
    EXPECT_EQ(reader.next(false), std::nullopt);
    // The wait passed first: Esc, and the letter later is a letter.
    reader.feed(as_bytes(esc));
    EXPECT_EQ(reader.next(true), std::optional<std::uint8_t>(kEsc));
    EXPECT_FALSE(reader.waiting_for_more());
    reader.feed(as_bytes(std::string("x")));
    EXPECT_EQ(reader.next(false), std::optional<std::uint8_t>('x'));
}

// The terminal's answers to status requests give no keys and are counted, however they come
// among keys and split; the Esc key just before one stays the Esc key, and a request, or a
// status the terminal was not asked for, is no answer.
TEST(KeyDecoder, AnswersToStatusRequestsAreCountedNotKeys) {
    const struct {
        std::vector<std::string> chunks;
        std::vector<int> keys;
        int answers;
    } cases[] = {
        {{"\x1b[0n"}, {}, 1},         {{"a\x1b[0nb"}, {'a', 'b'}, 1},       {{"\x1b[3n\x1b[0n\x1b[A"}, {0, 72}, 2},
        {{"\x1b\x1b[0n"}, {0x1B}, 1}, {{"\x1b[", "0", "n", "z"}, {'z'}, 1}, {{"\x1b[5n\x1b[6nq"}, {'q'}, 0},
        {{"\x1b[1;0n"}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunks.front());
        KeyReader reader;
        std::vector<int> keys;
        int answers = 0;
        for (const std::string& chunk : c.chunks) {
            reader.feed(as_bytes(chunk));
            while (const auto key = reader.next(false)) keys.push_back(*key);
            answers += reader.take_answers();
        }
        while (const auto key = reader.next(true)) keys.push_back(*key);
        answers += reader.take_answers();
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(answers, c.answers);
    }
}

// Many times the reader's capacity of keys, in reads of every size (a sequence cut anywhere), as
// much as fits each time, and a few of the whole keys taken between (so that the bytes left move
// through the buffer): every key comes out, in order.
TEST(KeyDecoder, KeysFarBeyondTheCapacityComeOutInOrder) {
    const std::vector<std::pair<std::string, std::vector<int>>> kinds = {{"\x1b[A", ext(ScanCode::Up)},
                                                                         {"x", {'x'}},
                                                                         {"\x1b[15~", ext(ScanCode::F5)},
                                                                         {"\x1bOB", ext(ScanCode::Down)},
                                                                         {"\r", {'\r'}}};
    std::string bytes;
    std::vector<int> want;
    for (std::size_t i = 0; bytes.size() < 5 * KeyReader::kCapacity; ++i) {
        const auto& kind = kinds[(i * 7 + i / 3) % kinds.size()];
        bytes += kind.first;
        want.insert(want.end(), kind.second.begin(), kind.second.end());
    }
    KeyReader reader;
    std::vector<int> got;
    for (std::size_t at = 0, read = 1, take = 1; at < bytes.size(); read = read % 997 + 13, take = take % 41 + 3) {
        at += reader.feed(as_bytes(bytes.substr(at, read)));
        for (std::size_t n = 0; n < take; ++n) {
            const auto key = reader.next(false);
            if (!key) break;
            got.push_back(*key);
        }
    }
    while (const auto key = reader.next(false)) got.push_back(*key);
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vellori::test
