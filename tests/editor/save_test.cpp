// Saving and leaving: the save key, the leave question and what a failed save does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

const std::string QUESTION = "  Map altered, but not saved - Save (Y/N)                  ";
const std::string SAVE_FAILED = [] {
    std::string text = "Save failed - map set not saved";
    text.resize(75, ' ');
    return text;
}();

// A change to leave with: Map mode, then the current map code placed at the start cell.
const std::vector<int> CHANGE = script({'E', 'E', ' '});

std::vector<int> after_change(std::initializer_list<Key> keys) {
    std::vector<int> all = CHANGE;
    const std::vector<int> more = script(keys);
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

TEST(EditorLeave, LeaveQuestionAndItsAnswers) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        int want_saves;
        bool want_question;  // the question is still on the status line at the end
    };
    const Case cases[] = {
        {"no change: leaves at once", script({ESC}), 0, false},
        {"after a save: leaves at once", after_change({'S', ESC}), 1, false},
        {"after a save with 's'", after_change({'s', ESC}), 1, false},
        {"n leaves without saving", after_change({ESC, 'n'}), 0, true},
        {"N leaves without saving", after_change({ESC, 'N'}), 0, true},
        {"y saves", after_change({ESC, 'y'}), 1, true},
        {"other keys and F1 are ignored, then Y", after_change({ESC, 'x', F1, ESC, ' ', 'Y'}), 1, true},
        {"Shift-F6 is 0 then 89, a 'Y'", after_change({ESC, SHIFT_F6}), 1, true},
        {"F-keys after a change ask nothing", after_change({F(2)}), 0, false},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->run(c.keys);
        EXPECT_EQ(FakeSave::calls, c.want_saves) << c.what;
        EXPECT_EQ(s->returned.back(), -1) << c.what;
        EXPECT_EQ(s->keys.next, s->keys.keys.size()) << c.what << ": every key was read";
        EXPECT_EQ(s->text(24, 1, 59) == QUESTION, c.want_question) << c.what;
    }
}

TEST(EditorLeave, EveryReturnedLevelIsEdited) {
    auto s = std::make_unique<Session>();
    s->run(after_change({F(2), F(10), ESC, 'n'}));
    EXPECT_EQ(s->returned, (std::vector<std::int16_t>{1, 9, -1}));
}

// The keys run out (the terminal went away): the editor leaves at once, saves nothing and
// asks nothing, wherever it was waiting.
TEST(EditorLeave, NoMoreKeysLeavesWithoutSaving) {
    for (const std::vector<int>& keys : {CHANGE, after_change({ESC}), std::vector<int>{'E', 'E', ' ', 0}}) {
        auto s = std::make_unique<Session>();
        s->run(keys);
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
        EXPECT_EQ(FakeSave::calls, 0);
        EXPECT_EQ(s->state.map_altered, 1);
    }
}

// A save that fails says so on the status line and keeps the changes marked as unsaved.
TEST(EditorLeave, FailedSaveKeepsTheChangesMarked) {
    auto s = std::make_unique<Session>();
    FakeSave::results = {1};
    s->run(after_change({'S'}));
    EXPECT_EQ(FakeSave::calls, 1);
    EXPECT_EQ(s->state.map_altered, 1);
    EXPECT_EQ(s->text(24, 1, 75), SAVE_FAILED);
    EXPECT_EQ(s->store.map_plane[cell_index(0, 10, 30)], 0x6C);

    // Until the status line is redrawn, then the status text covers the message.
    s = std::make_unique<Session>();
    FakeSave::results = {1};
    s->run(after_change({'S', RIGHT, 'E'}));
    EXPECT_EQ(s->text(24, 1, 28), "Edit mode Off    <S> to save");
    EXPECT_EQ(s->text(24, 42, 75), std::string(34, ' '));

    // Esc then asks, since the changes are still unsaved; a save that works then clears it.
    s = std::make_unique<Session>();
    FakeSave::results = {1};
    s->run(after_change({'S', ESC, 'n'}));
    EXPECT_EQ(s->text(24, 1, 59), QUESTION);
    s = std::make_unique<Session>();
    FakeSave::results = {1, 0};
    s->run(after_change({'S', 'S', ESC}));
    EXPECT_EQ(FakeSave::calls, 2);
    EXPECT_EQ(s->state.map_altered, 0);
    EXPECT_NE(s->text(24, 1, 59), QUESTION);
}

// A yes whose save fails does not leave: the editor stays on the level with the message, and
// the key loop goes on.
TEST(EditorLeave, YesWithAFailedSaveStays) {
    auto s = std::make_unique<Session>();
    FakeSave::results = {1};
    s->run(after_change({ESC, 'y', RIGHT}));
    EXPECT_EQ(FakeSave::calls, 1);
    EXPECT_EQ(s->store.cursor_x, 11) << "the key after the answer still moved the cursor";
    EXPECT_EQ(s->state.map_altered, 1);
    EXPECT_EQ(s->text(24, 1, 75), SAVE_FAILED);
    EXPECT_EQ(s->screen.page.cursor_col, 11);
    EXPECT_EQ(s->screen.page.cursor_row, 10);

    s = std::make_unique<Session>();
    FakeSave::results = {1, 0};
    s->run(after_change({ESC, 'y', ESC, 'y', 'x'}));
    EXPECT_EQ(FakeSave::calls, 2);
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    EXPECT_EQ(s->keys.next, s->keys.keys.size() - 1) << "left at the second yes";
}

}  // namespace
}  // namespace vellori::test
