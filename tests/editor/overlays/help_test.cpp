// The help overlay ('?') and the hint for Ctrl-C: shown while wanted, the page given back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

// The help's text, row by row, as one string to search.
std::string view_text(const Session& s) {
    std::string text;
    // Takes columns 0 to 63 of rows 0 to 23. The newline after each row keeps a search from
    // matching text that runs from the end of one row into the start of the next.
    for (int row = 0; row < 24; ++row) text += s.text(row, 0, 63) + "\n";
    return text;
}

// The help's lines exactly as the keymap gives them, in its two columns: the keys in yellow on
// blue, the words in white, and a blank line (in the keys' colour too) before the mouse.
TEST(Help, DrawsTheKeymapInTwoColumns) {
    // Every row inside the frame, from the one under its top line to the one above its bottom.
    const std::vector<std::string> want = {
        " F1-F10      edit level 1-10    u Ctrl-Z    undo              ",
        " arrows      move the cursor    U Ctrl-Y/R  redo              ",
        " Home End    row start, end     d           draw on, off      ",
        " PgUp PgDn   ten rows up, down  b           mark a block      ",
        " keypad      digits move too    f           fill block/region ",
        " j           go to column,row   o           block outline     ",
        " E           mode Off/Obj/Map   y           copy the block    ",
        " , .         code -1, +1        x           cut the block     ",
        " < >         code -16, +16      ] [         turn copy cw, ccw ",
        " Tab         pick the code      | -         flip copy \x1d, \x12    ",
        " G           get cell's code    p           paste, this plane ",
        " Space       place the code     P           paste both planes ",
        " S           save all levels    R           replace all/block ",
        " c           clear the level    / \\         find next, prev   ",
        " t           edit the title     *           find cell's code  ",
        " v           level overview     l           copy/swap levels  ",
        " i           information        h           hide/show objects ",
        " ?           this help                                        ",
        " Esc         close; leave       click       move the cursor   ",
        " Ctrl-C      says Esc leaves    drag        draw the code     ",
        "                                right click get the code      ",
        "                                wheel       scroll three rows ",
    };
    constexpr int kFirst = 1;        // the first line's row
    constexpr int kLeftLines = 20;   // the left column's
    // The blank right-hand line beside '?' counts too, since it carries the keys' colour. With 22
    // lines from row 1 the right column fills rows 1 to 22, the left one rows 1 to 20.
    constexpr int kRightLines = 22;  // the right column's, its blank line included
    auto s = std::make_unique<Session>();
    std::vector<std::string> shown;
    // The 1 counts the '?' alone, so the checks see the page while the help is open, before 'x'
    // closes it.
    s->hooks.emplace_back(1, [&] {
        for (int row = kFirst; row < kFirst + static_cast<int>(want.size()); ++row) {
            shown.push_back(s->text(row, 1, 62));
            // The left keys' yellow, 0x1E, ends with the left column: rows 1 to 20 have it, while
            // rows 21 and 22, which hold only mouse lines on the right, are plain 0x1F here.
            EXPECT_TRUE(s->attrs_are(row, 2, 12, row < kFirst + kLeftLines ? 0x1E : 0x1F)) << row;
            EXPECT_TRUE(s->attrs_are(row, 14, 30, 0x1F)) << row;
            EXPECT_TRUE(s->attrs_are(row, 33, 43, row < kFirst + kRightLines ? 0x1E : 0x1F)) << row;
            EXPECT_TRUE(s->attrs_are(row, 45, 61, 0x1F)) << row;
        }
        // With 22 lines wanted this is row 23, where the frame's lower left corner must stand. A
        // line added to the help but not to the table would push the corner down and fail here.
        EXPECT_EQ(s->text(kFirst + static_cast<int>(want.size()), 0, 0), "\xc8") << "the frame's bottom line";
    });
    s->run(script({'?', 'x'}));
    // Compared after the run, not inside the hook, so a hook that never ran leaves the list empty
    // and fails the test.
    EXPECT_EQ(shown, want);
}

// Searches the whole help for each entry wherever it stands, so unlike the exact table above it
// still holds when lines are reordered or moved to the other column.
TEST(Help, ListsEveryKey) {
    auto s = std::make_unique<Session>();
    std::string shown;
    s->hooks.emplace_back(1, [&] { shown = view_text(*s); });
    s->run(script({'?', 'x'}));
    for (const char* words : {"F1-F10",
                              "arrows",
                              "PgUp PgDn",
                              "keypad",
                              "E ",
                              "< >",
                              "Space",
                              "S ",
                              "c ",
                              "Esc",
                              "u Ctrl-Z",
                              "U Ctrl-Y/R",
                              "d ",
                              "b ",
                              "f ",
                              "o ",
                              "y ",
                              "p ",
                              "P ",
                              "R ",
                              "/ ",
                              "Tab",
                              "? ",
                              "t ",
                              "v ",
                              "i ",
                              "click",
                              "drag",
                              "right click",
                              "wheel",
                              "Ctrl-C",
                              "undo",
                              "redo",
                              "paste both planes",
                              "this help",
                              "pick the code",
                              "j ",
                              "x ",
                              "] [",
                              "| -",
                              "/ \\",
                              "* ",
                              "cut the block",
                              "go to column,row",
                              "h ",
                              "hide/show objects",
                              "l ",
                              "copy/swap levels"}) {
        // The space in front makes the words start after a blank, and the blank ending the
        // one-letter entries keeps them from matching a longer word. Without the first, "y " would
        // be found at the end of "copy ", and without the second, "c" would be found in "code".
        EXPECT_NE(shown.find(std::string(" ") + words), std::string::npos) << words;
    }
}

// Whatever key closes the help does nothing else: not a command key, not an extended key's
// second value, not a mouse click.
TEST(Help, AnyKeyClosesItAndDoesNothingElse) {
    // A closer that also acted would show up below: 'E' in the edit mode, F2 as a further level in
    // the returned list, Esc by leaving before the Down that follows, and the click by moving the
    // cursor.
    const std::vector<int> closers[] = {script({'E'}), script({fkey(2)}), script({kEsc}), script({'c'}),
                                        script({press(3, 3)})};
    // The reference never opens the help and only presses Down, so each run below must end on the
    // same page and cursor.
    auto reference = std::make_unique<Session>();
    reference->run(script({kDown}));
    for (const std::vector<int>& closer : closers) {
        std::vector<int> keys = script({'?'});
        keys.insert(keys.end(), closer.begin(), closer.end());
        // An extended key arrives as two values, 0 and then its scan value. If the help read one
        // value too many, this 0 would be lost and the cursor would not go down. If it read one
        // too few, the rest of F2 would be taken as a key of its own.
        keys.push_back(0);
        keys.push_back(scan_value(ScanCode::Down));  // after the help
        auto s = std::make_unique<Session>();
        s->run(keys);
        EXPECT_EQ(s->screen.page.cells, reference->screen.page.cells) << closer[0];
        EXPECT_EQ(s->view.cursor_x, reference->view.cursor_x);
        EXPECT_EQ(s->view.cursor_y, reference->view.cursor_y);
        EXPECT_EQ(s->state.edit_mode, EditMode::Off);
        // A single -1 means the editor was left once, when the keys ran out, without going to
        // another level first.
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    }
}

// The keys run out while the help is still waiting for one to close it. It must take that as the
// end and let the editor return -1, not go on waiting.
TEST(Help, EndOfInputLeavesAtOnce) {
    auto s = std::make_unique<Session>();
    s->run(script({'E', '?'}));
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
}

// Ctrl-C leaves nothing, in any mode: it says how to leave, until the next key.
TEST(CtrlC, SaysHowToLeave) {
    // No 'E', one and two start the test in mode Off, Obj and Map.
    for (const std::vector<int>& mode : {script({}), script({'E'}), script({'E', 'E'})}) {
        auto reference = std::make_unique<Session>();
        std::vector<int> keys = mode;
        // The reference gets the same keys without Ctrl-C, so the '.' must have the same effect in
        // both runs.
        keys.push_back('.');
        reference->run(keys);
        auto s = std::make_unique<Session>();
        keys = mode;
        keys.push_back(kCtrlC);
        keys.push_back('.');
        // Counts the mode's keys and the Ctrl-C, for example 3 after two 'E', so the message is
        // checked before the '.' takes it away.
        s->hooks.emplace_back(mode.size() + 1, [&] {
            // The message is 21 characters long and the field, columns 54 to 79, holds 26, so five
            // blanks must follow it. They show that nothing of an earlier message is left behind
            // it.
            EXPECT_EQ(s->text(24, 54, 79), "Esc leaves the editor     ");
            EXPECT_TRUE(s->attrs_are(24, 54, 79, 0x1F));
        });
        s->run(keys);
        // Every cell is compared, so a message still standing after the '.' would fail here, as
        // would a panel that differs from the reference.
        EXPECT_EQ(s->screen.page.cells, reference->screen.page.cells);
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
        EXPECT_FALSE(s->state.map_altered);
    }
}

}  // namespace
}  // namespace vellori::test
