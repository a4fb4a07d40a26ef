// What the sink and the key source see: console text until the first full-screen operation, one
// take over before that operation changes the page, and the page presented when keys are read.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "page_fixture.h"
#include "screen/page/testing.h"
#include "screen/page/text_screen.h"

namespace vellori::test {
namespace {

// Keeps the page as it was when take_over was called, to show it came before any change.
class WatchingSink : public RecordingSink {
public:
    explicit WatchingSink(const Screen& screen) : screen_(screen) {}
    TextPage page_at_take_over;

    void take_over() override {
        RecordingSink::take_over();
        page_at_take_over = screen_.page;
    }

private:
    const Screen& screen_;
};

const std::array<std::uint8_t, 4> kSomeCells = {'E', 0x1E, 'X', 0x1E};

struct FullScreenOp {
    const char* name;
    std::function<void(Screen&)> run;
};

const FullScreenOp kFullScreenOps[] = {
    {"gotoxy", [](Screen& s) { set_cursor(s, 5, 6); }},
    {"putch", [](Screen& s) { put_glyph(s, '#', 0x1F); }},
    {"scroll_up", [](Screen& s) { scroll_up(s, 0, 0, 79, 24, 0, 0x07); }},
    {"scroll_down", [](Screen& s) { scroll_down(s, 0, 0, 64, 23, 1, 0x0F); }},
    {"set_blink", [](Screen& s) { set_blink(s, false); }},
    {"block_write", [](Screen& s) { write_page_cells(s, kSomeCells.data(), static_cast<int>(kSomeCells.size())); }},
};

// Cases print as their names, not as raw bytes.
void PrintTo(const FullScreenOp& c, std::ostream* os) { *os << c.name; }

class TakeOver : public testing::TestWithParam<FullScreenOp> {};

TEST_P(TakeOver, ComesOnceAndBeforeThePageChanges) {
    Screen screen;
    WatchingSink sink(screen);
    screen.sink = &sink;
    screen.page = lettered_page();
    const TextPage before = screen.page;

    GetParam().run(screen);
    EXPECT_TRUE(screen.taken_over);
    EXPECT_EQ(sink.events, "t");
    expect_same_page(sink.page_at_take_over, before);

    GetParam().run(screen);
    put_glyph(screen, 'z', 0x0F);
    EXPECT_EQ(sink.take_overs, 1);
}

TEST_P(TakeOver, HappensWithoutASinkToo) {
    Screen screen;
    GetParam().run(screen);
    EXPECT_TRUE(screen.taken_over);
    EXPECT_EQ(read_key(screen), Key::end());
    flush_screen(screen);
}

INSTANTIATE_TEST_SUITE_P(Page, TakeOver, testing::ValuesIn(kFullScreenOps), CaseName());

TEST(Sink, ConsoleTextIsPassedOnAtOnceUntilTakeOver) {
    Screen screen;
    RecordingSink sink;
    ScriptedKeys keys{'y'};
    screen.sink = &sink;
    screen.keys = &keys;

    print(screen, "Vellori V2.0\n");
    print(screen, "Loading \xb1\xb1\r");
    EXPECT_EQ(sink.console, "Vellori V2.0\nLoading \xb1\xb1\r");
    EXPECT_EQ(row_text(screen.page, 0, 0, 11), "Vellori V2.0");
    EXPECT_EQ(row_text(screen.page, 1, 0, 9), "Loading \xb1\xb1");

    // Nothing but plain text is shown before the take over: reading a key presents nothing.
    EXPECT_EQ(read_key(screen), Key::character('y'));
    flush_screen(screen);
    EXPECT_EQ(sink.events, "cc");

    set_blink(screen, false);
    print(screen, "on the page only");
    EXPECT_EQ(sink.console, "Vellori V2.0\nLoading \xb1\xb1\r");
    EXPECT_EQ(sink.events, "cct");
}

TEST(Sink, KeyReadAndFlushPresentThePageAsItIs) {
    Screen screen;
    RecordingSink sink;
    ScriptedKeys keys{0, 0x3B, 0x1B};
    screen.sink = &sink;
    screen.keys = &keys;

    set_cursor(screen, 20, 12);
    print(screen, "Save? ");
    EXPECT_EQ(sink.presents, 0);  // output is gathered until a key is read

    // F1 is one key, made of the source's two values.
    EXPECT_EQ(read_key(screen), Key::special(ScanCode::F1));
    expect_same_page(sink.last_page, screen.page);
    EXPECT_EQ(read_key(screen), Key::character(kEsc));
    EXPECT_EQ(read_key(screen), Key::end());
    put_glyph(screen, 'n', 0x0F);
    flush_screen(screen);
    expect_same_page(sink.last_page, screen.page);
    EXPECT_EQ(sink.events, "tpppp");
}

TEST(ScriptedKeys, TextGivesEachByteAsAKeyThenKeyEnd) {
    ScriptedKeys keys(std::string_view("a\x1b\xe9\r"));
    const int expected[] = {'a', 0x1B, 0xE9, 0x0D, kKeyEnd, kKeyEnd};
    for (int key : expected) EXPECT_EQ(keys.next_key(), key);
    EXPECT_TRUE(keys.finished());
    EXPECT_EQ(keys.consumed(), 4U);
}

}  // namespace
}  // namespace vellori::test
