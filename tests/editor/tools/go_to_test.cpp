// Go to ('j'): the prompt on the status row, what it takes, what it refuses and why, and the
// cursor and the view after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/tools/rows.h"

namespace vellori::test {
namespace {

// One key for each character, just as typed at the prompt.
std::vector<int> typed(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }

struct GoCase {
    const char* what;
    std::vector<int> keys;  // after 'j'
    // The cell the cursor ends on and the level row at the top of the view.
    int want_x, want_y, want_top;
};

TEST(EditorGoTo, MovesTheCursorAndTheViewFollows) {
    // The view moves by fives: from top 20, row 50 needs 30, as 25 would end at row 48, and row 63
    // stops at 40, the last full view. The prompt drops keys that are no part of an entry, so
    // "a5x,-5" reads as 5,5. It also drops what goes past seven characters: the 3 at the end of
    // "1,2    3" is lost, which leaves 1,2 and not three numbers. A refused entry stays in the
    // field, hence the four backspaces before "6,3".
    const GoCase cases[] = {
        {"down the level", join({typed("40,50"), {kEnter}}), 40, 50, 30},
        {"the first cell", join({typed("0,0"), {kEnter}}), 0, 0, 0},
        {"the last cell", join({typed("63,63"), {kEnter}}), 63, 63, 40},
        {"blanks around", join({typed(" 12 , 5"), {kEnter}}), 12, 5, 5},
        {"a blank for the comma", join({typed("12 5"), {kEnter}}), 12, 5, 5},
        {"a digit taken back", join({typed("45"), {kBackspace}, typed("0,5"), {kEnter}}), 40, 5, 5},
        {"other keys typed nothing", join({typed("a5x,-5"), {kEnter}}), 5, 5, 5},
        {"the field holds seven", join({typed("1,2    3"), {kEnter}}), 1, 2, 0},
        {"Esc drops it", join({typed("40,50"), {kEsc}}), 10, 30, 20},
        {"a bad one, then a good one",
         join({typed("64,3"),
               {kEnter},
               script({kBackspace, kBackspace, kBackspace, kBackspace}),
               typed("6,3"),
               {kEnter}}),
         6, 3, 0},
        {"a bad one, then Esc", join({typed("3,99"), {kEnter, kEsc}}), 10, 30, 20},
    };
    for (const GoCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<Session>();
        const std::vector<int> keys = join({{'j'}, c.keys});
        s->run(keys);
        // Every key must have been used, by the prompt or after it, with none left over.
        EXPECT_EQ(s->keys_read, keys.size());
        EXPECT_EQ(s->view.cursor_x, c.want_x);
        EXPECT_EQ(s->view.cursor_y, c.want_y);
        EXPECT_EQ(s->view.view_top, c.want_top);
        EXPECT_EQ(s->screen.page.cursor_col, c.want_x);
        // The screen's cursor is counted from the top of the view: for (40, 50) with top 30 it
        // stands on row 20.
        EXPECT_EQ(s->screen.page.cursor_row, c.want_y - c.want_top);
        expect_view_shows(*s, 0, c.want_top);
        EXPECT_EQ(s->text(24, 1, 28), "Edit mode Off    <S> to save") << "the status row came back";
        EXPECT_FALSE(s->state.map_altered);
    }
}

// The prompt as it stands on the status row, and what a bad entry says there.
TEST(EditorGoTo, ThePromptSaysWhyAnEntryIsBad) {
    struct Case {
        const char* what;
        std::string text;
        std::string hint;
    };
    // The column is judged before the row, so 100,100 names only the column. With nothing typed
    // Enter is left out and the opening hint is what is checked.
    const Case cases[] = {
        {"nothing typed", "", "Enter goes there, Esc drops it"},
        {"a column past the level", "64,3", "Column 64 is past 63"},
        {"a row past the level", "3,99", "Row 99 is past 63"},
        {"both past it", "100,100", "Column 100 is past 63"},
        {"one number", "12", "Type a column and a row, as 12,30"},
        {"three numbers", "1,2,3", "Type a column and a row, as 12,30"},
        {"two commas", "1,,2", "Type a column and a row, as 12,30"},
        {"a comma first", ",5", "Type a column and a row, as 12,30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<Session>();
        std::string row;
        const std::vector<int> keys =
            join({{'j'}, typed(c.text), c.text.empty() ? std::vector<int>{} : std::vector<int>{kEnter}, {kEsc}});
        bool field_coloured = false;
        // The hook runs at the last key, Esc, while the prompt is still up; after the run the
        // status row has been given back and the prompt can't be read any more.
        s->hooks.emplace_back(keys.size() - 1, [&] {
            row = s->text(24, 0, 79);
            field_coloured = s->attrs_are(24, 19, 25, 0x1F) && s->attrs_are(24, 1, 18, 0x0F);
        });
        s->run(keys);
        std::string field = c.text;
        // Padded to the field's seven columns, 19 to 25, which follow the 19 characters of the
        // prompt's words. Two blanks come next, so the hint starts at column 28.
        field.resize(7, ' ');
        EXPECT_EQ(row.substr(0, 28), " Go to column,row: " + field + "  ");
        EXPECT_EQ(row.substr(28, c.hint.size()), c.hint);
        // The rest of the row must be blank, so that a short message leaves no tail of the longer
        // hint before it.
        EXPECT_EQ(row.substr(28 + c.hint.size()), std::string(80 - 28 - c.hint.size(), ' '));
        EXPECT_TRUE(field_coloured) << "the field white on blue, the words as the row";
        EXPECT_EQ(s->view.cursor_x, 10);
    }
}

// The page comes back exactly: the status row, the message place and the cursor.
TEST(EditorGoTo, GivesThePageBack) {
    // Two sessions in the same mode end with the same move, but only one opens the prompt, has an
    // entry refused and drops it. Comparing all the page's cells then shows anything the prompt
    // left behind.
    for (const std::vector<int>& mode : {script({}), script({'E', 'E'})}) {
        auto plain = std::make_unique<Session>();
        plain->run(join({mode, script({kDown})}));
        auto dropped = std::make_unique<Session>();
        dropped->run(join({mode,
                           {'j'},
                           typed("5,5"),
                           {kBackspace, kBackspace, kBackspace},
                           typed("64"),
                           {kEnter, kEsc},
                           script({kDown})}));
        EXPECT_EQ(dropped->screen.page.cells, plain->screen.page.cells);
        EXPECT_EQ(dropped->screen.page.cursor_col, plain->screen.page.cursor_col);
        EXPECT_EQ(dropped->screen.page.cursor_row, plain->screen.page.cursor_row);
    }
}

TEST(EditorGoTo, EndOfInputLeavesAtOnce) {
    auto s = std::make_unique<Session>();
    s->run(join({{'j'}, typed("40,5")}));
    // The input ends inside the prompt: the editor returns once, with -1, and the entry without
    // its Enter is not carried out, so the cursor stays in column 10.
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    EXPECT_EQ(s->view.cursor_x, 10);
}

// A jump is no path: drawing ends at it; a block takes the cursor there as its corner.
TEST(EditorGoTo, WithABlockOrDrawing) {
    constexpr std::uint8_t kCur = 0x6C;
    // The marking survives the jump, and the cell jumped to is its second corner: from (10, 30) to
    // (12, 32) makes 9 cells. With drawing on, neither the cells passed over nor the target (20,
    // 30) are drawn, and the move after it draws nothing either, so (10, 30) is the only change.
    run_rows({
        {"a block to there", 10, 30, join({script({'E', 'E', 'b'}), go_to(12, 32), script({'f'})}),
         map_cells(10, 30, 12, 32, kCur), "Fill: 9 cells"},
        {"a block from the level's corner to the other", 63, 63,
         join({script({'E', 'E', 'b'}), go_to(0, 0), script({'f'})}), map_cells(0, 0, 63, 63, kCur),
         "Fill: 4096 cells"},
        {"drawing ends", 10, 30, join({script({'E', 'E', 'd'}), go_to(20, 30), script({kRight})}),
         map_cells(10, 30, 10, 30, kCur), ""},
    });
}

}  // namespace
}  // namespace vellori::test
