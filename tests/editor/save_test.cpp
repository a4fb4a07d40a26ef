// Saving and leaving: the save key, the leave question and what a failed save does.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/view/message.h"
#include "tests/editor/session.h"

namespace vellori::test {
namespace {

const std::string kQuestion = "  Map altered, but not saved - Save (Y/N)                  ";
const std::string kSaveFailed = [] {
    std::string text = "Save failed - map set not saved";
    text.resize(75, ' ');
    return text;
}();

// A change to leave with: Map mode, then the current map code placed at the start cell.
const std::vector<int> kChange = script({'E', 'E', ' '});

std::vector<int> after_change(std::initializer_list<Key> keys) {
    std::vector<int> all = kChange;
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
        {"no change: leaves at once", script({kEsc}), 0, false},
        {"after a save: leaves at once", after_change({'S', kEsc}), 1, false},
        {"after a save with 's'", after_change({'s', kEsc}), 1, false},
        {"n leaves without saving", after_change({kEsc, 'n'}), 0, true},
        {"N leaves without saving", after_change({kEsc, 'N'}), 0, true},
        {"y saves", after_change({kEsc, 'y'}), 1, true},
        {"other keys and F1 are ignored, then Y", after_change({kEsc, 'x', kF1, kEsc, ' ', 'Y'}), 1, true},
        {"Shift-F6 is 0 then 89, a 'Y'", after_change({kEsc, kShiftF6}), 1, true},
        {"F-keys after a change ask nothing", after_change({fkey(2)}), 0, false},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->run(c.keys);
        EXPECT_EQ(FakeSave::calls, c.want_saves) << c.what;
        EXPECT_EQ(s->returned.back(), -1) << c.what;
        EXPECT_EQ(s->keys_read, c.keys.size()) << c.what << ": every key was read";
        EXPECT_EQ(s->text(24, 1, 59) == kQuestion, c.want_question) << c.what;
    }
}

// An Esc that would leave, or ask to, is confirmed by the key source first; when it began another
// key (its rest came late over a slow link) nothing leaves or asks, and that key does its own
// command. The Esc that closes an overlay or ends a block or drawing is taken at once.
TEST(EditorLeave, AnEscIsConfirmedBeforeItLeaves) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::deque<bool> answers;
        int want_asked;
        int want_x;        // the cursor's column at the end (it starts at 10)
        std::size_t read;  // the key values read when the editor left
        bool want_question;
    };
    const std::vector<int> change_esc = after_change({kEsc});
    const Case cases[] = {
        {"the start of a key: stays", script({kEsc, kRight}), {false}, 1, 11, 3, false},
        {"the Esc key alone: leaves", script({kEsc, kRight}), {true}, 1, 10, 1, false},
        {"with changes: asks nothing", after_change({kEsc, kRight}), {false}, 1, 11, change_esc.size() + 2, false},
        {"then an Esc alone asks", after_change({kEsc, kEsc, 'n'}), {false, true}, 2, 10, change_esc.size() + 2, true},
        {"ending a block: at once", script({'b', kEsc, kEsc}), {}, 1, 10, 3, false},
        {"ending drawing: at once", script({'E', 'E', 'd', kEsc}), {}, 0, 10, 4, false},
        {"closing the picker: at once", script({'E', 'E', kTab, kEsc}), {}, 0, 10, 4, false},
        {"closing the overview: at once", script({'v', kEsc}), {}, 0, 10, 2, false},
        {"dropping a title: at once", script({'t', 'x', kEsc}), {}, 0, 10, 3, false},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        s->esc.answers = c.answers;
        s->run(c.keys);
        EXPECT_EQ(s->esc.asked, c.want_asked) << c.what;
        EXPECT_EQ(s->view.cursor_x, c.want_x) << c.what;
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1}) << c.what;
        EXPECT_EQ(s->keys_read, c.read) << c.what;
        EXPECT_EQ(s->text(24, 1, 59) == kQuestion, c.want_question) << c.what;
        EXPECT_EQ(FakeSave::calls, 0) << c.what;
    }
}

TEST(EditorLeave, EveryReturnedLevelIsEdited) {
    auto s = std::make_unique<Session>();
    s->run(after_change({fkey(2), fkey(10), kEsc, 'n'}));
    EXPECT_EQ(s->returned, (std::vector<std::int16_t>{1, 9, -1}));
}

// The keys run out (the terminal went away): the editor leaves at once, saves nothing and
// asks nothing, wherever it was waiting.
TEST(EditorLeave, NoMoreKeysLeavesWithoutSaving) {
    for (const std::vector<int>& keys : {kChange, after_change({kEsc}), std::vector<int>{'E', 'E', ' ', 0}}) {
        auto s = std::make_unique<Session>();
        s->run(keys);
        EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
        EXPECT_EQ(FakeSave::calls, 0);
        EXPECT_TRUE(s->state.map_altered);
    }
}

// A save that fails says so on the status line and keeps the changes marked as unsaved.
TEST(EditorLeave, FailedSaveKeepsTheChangesMarked) {
    auto s = std::make_unique<Session>();
    FakeSave::results = {1};
    s->run(after_change({'S'}));
    EXPECT_EQ(FakeSave::calls, 1);
    EXPECT_TRUE(s->state.map_altered);
    EXPECT_EQ(s->text(24, 1, 75), kSaveFailed);
    EXPECT_TRUE(s->attrs_are(24, 0, 79, 0x0F)) << "no colour of the glyph that stood in column 41";
    EXPECT_EQ(s->store.map_plane[cell_index(0, 10, 30)], 0x6C);

    // Until the status line is redrawn, then the status text covers the message.
    s = std::make_unique<Session>();
    FakeSave::results = {1};
    s->run(after_change({'S', kRight, 'E'}));
    EXPECT_EQ(s->text(24, 1, 28), "Edit mode Off    <S> to save");
    EXPECT_EQ(s->text(24, 42, 75), std::string(34, ' '));

    // Esc then asks, since the changes are still unsaved; a save that works then clears it.
    s = std::make_unique<Session>();
    FakeSave::results = {1};
    s->run(after_change({'S', kEsc, 'n'}));
    EXPECT_EQ(s->text(24, 1, 59), kQuestion);
    s = std::make_unique<Session>();
    FakeSave::results = {1, 0};
    s->run(after_change({'S', 'S', kEsc}));
    EXPECT_EQ(FakeSave::calls, 2);
    EXPECT_FALSE(s->state.map_altered);
    EXPECT_NE(s->text(24, 1, 59), kQuestion);
}

// A yes whose save fails does not leave: the editor stays on the level with the message, and
// the key loop goes on.
TEST(EditorLeave, YesWithAFailedSaveStays) {
    auto s = std::make_unique<Session>();
    FakeSave::results = {1};
    s->run(after_change({kEsc, 'y', kRight}));
    EXPECT_EQ(FakeSave::calls, 1);
    EXPECT_EQ(s->view.cursor_x, 11) << "the key after the answer still moved the cursor";
    EXPECT_TRUE(s->state.map_altered);
    EXPECT_EQ(s->text(24, 1, 75), kSaveFailed);
    EXPECT_EQ(s->screen.page.cursor_col, 11);
    EXPECT_EQ(s->screen.page.cursor_row, 10);

    s = std::make_unique<Session>();
    FakeSave::results = {1, 0};
    s->run(after_change({kEsc, 'y', kEsc, 'y', 'x'}));
    EXPECT_EQ(FakeSave::calls, 2);
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
    EXPECT_EQ(s->keys_read, after_change({kEsc, 'y', kEsc, 'y'}).size()) << "left at the second yes";
}

// What the tests' program does around a save: whether the files changed on disk, and what it
// was told.
struct FakeWatch final : FakeSave {
    bool changed = false;
    std::vector<bool> saves;  // whether each save that was made wrote both files, call by call
    int discarded = 0;
    const char* notice = nullptr;
    Saved save(bool overwrite) override {
        if (changed && !overwrite) return Saved::FilesChanged;
        const Saved saved = FakeSave::save(overwrite);
        saves.push_back(saved == Saved::Yes);
        return saved;
    }
    const char* take_notice() override { return std::exchange(notice, nullptr); }
    void changes_discarded() override { ++discarded; }
};

// A save that works after one that failed takes the failure's message away: the status line is
// as if no save had failed.
TEST(EditorSave, GoodSaveClearsTheFailure) {
    auto clean = std::make_unique<Session>();
    clean->run(after_change({'S'}));
    auto s = std::make_unique<Session>();
    FakeSave::results = {1, 0};
    s->run(after_change({'S', 'S'}));
    EXPECT_EQ(FakeSave::calls, 2);
    EXPECT_EQ(s->text(24, 0, 79), clean->text(24, 0, 79));
    EXPECT_TRUE(std::equal(s->screen.page.cells.begin() + TextPage::offset(0, 24), s->screen.page.cells.end(),
                           clean->screen.page.cells.begin() + TextPage::offset(0, 24)))
        << "colours too";
}

TEST(EditorSave, FilesChangedOnDiskAsk) {
    const std::string question = "  Files changed on disk since loading - overwrite (Y/N)    ";
    struct Case {
        const char* what;
        std::vector<int> answer;
        bool changed;
        int want_saves;
    };
    const Case cases[] = {
        {"unchanged: no question", {}, false, 1},
        {"y writes over", {'y'}, true, 1},
        {"Y writes over", {'Y'}, true, 1},
        {"n keeps the other's files", {'n'}, true, 0},
        {"Esc keeps them", {kEsc}, true, 0},
        {"other keys and F1 wait", {'x', 0, 59, ' ', 'Y'}, true, 1},
        {"no key comes", {}, true, 0},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        FakeWatch watch;
        watch.changed = c.changed;
        s->editor.files = &watch;
        std::string asked;
        const std::size_t question_at = kChange.size() + 1;
        s->hooks = {{question_at, [&] { asked = s->text(24, 1, 59); }}};
        std::vector<int> keys = after_change({'S'});
        keys.insert(keys.end(), c.answer.begin(), c.answer.end());
        s->run(keys);
        EXPECT_EQ(FakeSave::calls, c.want_saves) << c.what;
        EXPECT_EQ(watch.saves, std::vector<bool>(static_cast<std::size_t>(c.want_saves), true)) << c.what;
        EXPECT_EQ(s->state.map_altered, c.want_saves != 1) << c.what;
        if (c.changed && !c.answer.empty()) {
            EXPECT_EQ(asked, question) << c.what;
            EXPECT_EQ(s->text(24, 1, 16), "Edit mode - Map:") << c.what << ": the status line again";
        }
    }
}

// A save that wrote the set says "Saved" in the message place until the next key, and changes
// nothing else on the screen; one that wrote nothing says nothing there.
TEST(EditorSave, SavedShowsUntilTheNextKey) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::deque<std::int16_t> results;
        bool changed_on_disk;
        bool saved;  // "Saved" in the message place at the end
    };
    const Case cases[] = {
        {"a good save", after_change({'S'}), {}, false, true},
        {"with 's'", after_change({'s'}), {}, false, true},
        {"with nothing changed", script({'S'}), {}, false, true},
        {"gone at the next key", after_change({'S', kRight}), {}, false, false},
        {"gone at a key without a command", after_change({'S', 'x'}), {}, false, false},
        {"a failed save", after_change({'S'}), {1}, false, false},
        {"a good one after a failed one", after_change({'S', 'S'}), {1, 0}, false, true},
        {"written over the other program's files", after_change({'S', 'y'}), {}, true, true},
        {"the other program's files kept", after_change({'S', 'n'}), {}, true, false},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        FakeWatch watch;
        watch.changed = c.changed_on_disk;
        s->editor.files = &watch;
        FakeSave::results = c.results;
        s->run(c.keys);
        EXPECT_EQ(s->message() == "Saved", c.saved) << c.what << ": " << s->message();
    }

    // Beside the message place the page is the page of the same keys with no save.
    auto saved = std::make_unique<Session>();
    saved->run(after_change({'S'}));
    auto unsaved = std::make_unique<Session>();
    unsaved->run(after_change({'x'}));
    EXPECT_TRUE(std::equal(saved->screen.page.cells.begin(),
                           saved->screen.page.cells.begin() + TextPage::offset(kMessageCol, kMessageRow),
                           unsaved->screen.page.cells.begin()));
    EXPECT_TRUE(saved->attrs_are(kMessageRow, kMessageCol, 79, kMessageAttr));
    // And after the next key the whole page is.
    saved = std::make_unique<Session>();
    saved->run(after_change({'S', kRight}));
    unsaved = std::make_unique<Session>();
    unsaved->run(after_change({kRight}));
    EXPECT_EQ(saved->screen.page.cells, unsaved->screen.page.cells);
}

// The window's title names the set, and says "(modified)" while there are unsaved changes: given
// once at the start and again each time that changes, never for a key that changes nothing of it.
TEST(EditorTitle, SaysWhetherThereAreUnsavedChanges) {
    const std::string plain = "Vellori - ~/levels";
    const std::string modified = "Vellori - ~/levels (modified)";
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::deque<std::int16_t> results;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"no change", script({kRight, 'E'}), {}, {plain}},
        {"a change", after_change({kRight, ' '}), {}, {plain, modified}},
        {"saved", after_change({'S'}), {}, {plain, modified, plain}},
        {"a save that failed", after_change({'S'}), {1}, {plain, modified}},
        {"undone to the saved state", after_change({'u'}), {}, {plain, modified, plain}},
        {"on another level", after_change({fkey(2), kDown}), {}, {plain, modified}},
        {"changed again after a save", after_change({'S', ' '}), {}, {plain, modified, plain, modified}},
        {"and undone", after_change({'S', kRight, ' ', 'u'}), {}, {plain, modified, plain, modified, plain}},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        RecordingSink sink;
        s->screen.sink = &sink;
        s->editor.set_name = "~/levels";
        FakeSave::results = c.results;
        s->run(c.keys);
        EXPECT_EQ(sink.titles, c.titles) << c.what;
    }
    // Without a name the title is left alone.
    auto s = std::make_unique<Session>();
    RecordingSink sink;
    s->screen.sink = &sink;
    s->run(after_change({'S'}));
    EXPECT_TRUE(sink.titles.empty());
}

// The program's notice (the journal could not be written) shows once, in the message place.
TEST(EditorSave, WatchNoticeShowsOnce) {
    auto s = std::make_unique<Session>();
    FakeWatch watch;
    watch.notice = "Journal failed - save soon";
    s->editor.files = &watch;
    std::string first, second;
    s->hooks = {{1, [&] { first = s->text(24, 54, 79); }}, {2, [&] { second = s->text(24, 54, 79); }}};
    s->run(script({'E', 'E', 'E'}));
    EXPECT_EQ(first, "Journal failed - save soon");
    EXPECT_NE(second, first) << "gone at the next key";
}

// Leaving without saving is told, so the journal of the changes goes; the input ending is not.
TEST(EditorLeave, NoAtTheQuestionDiscards) {
    struct Case {
        std::vector<int> keys;
        int discarded;
        std::vector<bool> saves;
    };
    const Case cases[] = {
        {after_change({kEsc, 'n'}), 1, {}},
        {after_change({kEsc}), 0, {}},
        {after_change({kEsc, 'y'}), 0, {true}},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Session>();
        FakeWatch watch;
        s->editor.files = &watch;
        s->run(c.keys);
        EXPECT_EQ(watch.discarded, c.discarded);
        EXPECT_EQ(watch.saves, c.saves);
    }
}

}  // namespace
}  // namespace vellori::test
