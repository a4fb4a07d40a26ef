// The help overlay ('?') and the hint for Ctrl-C: shown while wanted, the page given back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

// The help's text, row by row, as one string to search.
std::string view_text(const Session& s) {
    std::string text;
    for (int row = 0; row < 24; ++row) text += s.text(row, 0, 63) + "\n";
    return text;
}

TEST(Help, ListsTodaysKeysAndTheNewOnes) {
    auto s = std::make_unique<Session>();
    std::string shown;
    s->hooks.emplace_back(1, [&] { shown = view_text(*s); });
    s->run(script({'?', 'x'}));
    for (const char* words : {"F1-F10",      "arrows",
                              "PgUp PgDn",   "keypad",
                              "E ",          "< >",
                              "Space",       "S ",
                              "c ",          "Esc",
                              "u Ctrl-Z",    "U Ctrl-Y/R",
                              "d ",          "b ",
                              "f ",          "o ",
                              "y ",          "p ",
                              "P ",          "R ",
                              "/ ",          "Tab",
                              "? ",          "t ",
                              "v ",          "i ",
                              "click",       "drag",
                              "right click", "wheel",
                              "Ctrl-C",      "undo",
                              "redo",        "paste both planes",
                              "this help",   "pick the code"}) {
        EXPECT_NE(shown.find(std::string(" ") + words), std::string::npos) << words;
    }
}

// Whatever key closes the help does nothing else: not a command key, not an extended key's
// second value, not a mouse click.
TEST(Help, AnyKeyClosesItAndDoesNothingElse) {
    const std::vector<int> closers[] = {script({'E'}), script({fkey(2)}), script({kEsc}), script({'c'}),
                                        script({press(3, 3)})};
    auto reference = std::make_unique<Session>();
    reference->run(script({kDown}));
    for (const std::vector<int>& closer : closers) {
        std::vector<int> keys = script({'?'});
        keys.insert(keys.end(), closer.begin(), closer.end());
        keys.push_back(0);
        keys.push_back(80);  // Down, after the help
        auto s = std::make_unique<Session>();
        s->run(keys);
        EXPECT_EQ(s->screen.page.cells, reference->screen.page.cells) << closer[0];
        EXPECT_EQ(s->view.cursor_x, reference->view.cursor_x);
        EXPECT_EQ(s->view.cursor_y, reference->view.cursor_y);
        EXPECT_EQ(s->state.edit_mode, EditMode::Off);
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    }
}

TEST(Help, EndOfInputLeavesAtOnce) {
    auto s = std::make_unique<Session>();
    s->run(script({'E', '?'}));
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
}

// Ctrl-C leaves nothing, in any mode: it says how to leave, until the next key.
TEST(CtrlC, SaysHowToLeave) {
    for (const std::vector<int>& mode : {script({}), script({'E'}), script({'E', 'E'})}) {
        auto reference = std::make_unique<Session>();
        std::vector<int> keys = mode;
        keys.push_back('.');
        reference->run(keys);
        auto s = std::make_unique<Session>();
        keys = mode;
        keys.push_back(kCtrlC);
        keys.push_back('.');
        s->hooks.emplace_back(mode.size() + 1, [&] {
            EXPECT_EQ(s->text(24, 54, 79), "Esc leaves the editor     ");
            EXPECT_TRUE(s->attrs_are(24, 54, 79, 0x1F));
        });
        s->run(keys);
        EXPECT_EQ(s->screen.page.cells, reference->screen.page.cells);
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
        EXPECT_FALSE(s->state.map_altered);
    }
}

}  // namespace
}  // namespace vellori::test
