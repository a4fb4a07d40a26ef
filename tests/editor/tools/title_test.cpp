// Editing a level's title ('t') on the status line: the keys, the step it writes, the page.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/editor/recorder.h"
#include "tests/editor/session.h"

namespace vellori::test {
namespace {

// Plays key scripts into the title prompt opened by 't' and checks the stored title, the undo step
// it makes, the status line and the save. Each test builds a Session and hands run a whole script,
// so recorders, hooks and the save object must be attached beforehand. Hooks look at the page in
// mid-edit, once a given number of script values has been read; the other checks follow the run.
// Stored titles are read as text up to the first zero byte or, when all 16 bytes are used, to the
// end of the field.
std::string title_of(const Session& s, int level) {
    const auto& t = s.store.level_headers[static_cast<std::size_t>(level)].title;
    std::string text;
    for (std::size_t i = 0; i < t.size() && t[i] != 0; ++i) text += static_cast<char>(t[i]);
    return text;
}

// Each character becomes one key with the character's own code, which suits the plain ASCII used
// here.
std::vector<int> typed(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }

// Each inner brace group is a vector of its own, so {kEnter} is a part with one key. Keys such as
// kLeft, which take more than one script value, go through script() first.
std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// level is an index, so the cases that press F2 look at 1. changed stands for two things at once:
// the altered mark and whether a step was recorded.
struct TitleCase {
    const char* name;
    std::vector<int> keys;  // on level 1 ("First level") or, after F2, level 2 (16 letters)
    int level;
    std::string want;
    bool changed;
};

// The field takes 16 characters: "First level" has 11, so of "abcdefgh" only "abcde" goes in. A
// full title refuses a letter until one is removed. Five Lefts put the cursor at 6, before the
// 'l', which gives "First Xlevel". What counts as a change is the final text and not the keys, so
// erasing a letter and typing it back leaves no step. 'q' is plain text here.
TEST(TitleEdit, KeysAndWhatIsKept) {
    // One Backspace for each character of "First level"; the case that uses it adds a twelfth, on
    // a field already empty.
    const std::vector<int> erase_all(11, kBackspace);
    const TitleCase cases[] = {
        {"letters added", concat({{'t'}, typed(" 2"), {kEnter}}), 0, "First level 2", true},
        {"Backspace", concat({{'t'}, std::vector<int>(5, kBackspace), typed("X"), {kEnter}}), 0, "First X", true},
        {"all erased", concat({{'t'}, erase_all, {kBackspace, kEnter}}), 0, "", true},
        {"up to 16", concat({{'t'}, typed("abcdefgh"), {kEnter}}), 0, "First levelabcde", true},
        {"16 already", concat({script({fkey(2)}), {'t'}, typed("z"), {kEnter}}), 1, "Sixteen_byte_ttl", false},
        {"16 after Backspace", concat({script({fkey(2)}), {'t', kBackspace}, typed("z"), {kEnter}}), 1,
         "Sixteen_byte_ttz", true},
        {"Esc drops it", concat({{'t'}, typed("zz"), {kEsc}}), 0, "First level", false},
        {"Enter with no change", concat({{'t', kEnter}}), 0, "First level", false},
        {"typed back as it was", concat({{'t', kBackspace}, typed("l"), {kEnter}}), 0, "First level", false},
        {"keys without a character", concat({{'t'}, script({kUp, kF1}), typed("!"), {kEnter}}), 0, "First level!",
         true},
        // A line editor's keys: the cursor starts at the end of "First level" (11 characters).
        {"typed after Left", concat({{'t'}, script({kLeft, kLeft, kLeft, kLeft, kLeft}), typed("X"), {kEnter}}), 0,
         "First Xlevel", true},
        {"typed after Home", concat({{'t'}, script({kHome}), typed("A "), {kEnter}}), 0, "A First level", true},
        {"Left stops at the start", concat({{'t'}, script({kHome, kLeft}), typed("A"), {kEnter}}), 0, "AFirst level",
         true},
        {"Right stops at the end", concat({{'t'}, script({kRight}), typed("!"), {kEnter}}), 0, "First level!", true},
        {"End after Home", concat({{'t'}, script({kHome, kRight, kEnd}), typed("!"), {kEnter}}), 0, "First level!",
         true},
        {"Right after Left", concat({{'t'}, script({kLeft, kLeft, kRight}), typed("-"), {kEnter}}), 0, "First leve-l",
         true},
        {"Delete under the cursor", concat({{'t'}, script({kHome, Key::scan(ScanCode::Delete)}), {kEnter}}), 0,
         "irst level", true},
        {"Delete at the end", concat({{'t'}, script({Key::scan(ScanCode::Delete)}), {kEnter}}), 0, "First level",
         false},
        {"Backspace before the cursor",
         concat({{'t'}, script({kLeft, kLeft, kLeft, kLeft, kLeft}), {kBackspace, kEnter}}), 0, "Firstlevel", true},
        {"Backspace at the start", concat({{'t'}, script({kHome}), {kBackspace, kEnter}}), 0, "First level", false},
        {"full: nothing goes in", concat({script({fkey(2), 't', kHome}), typed("z"), {kEnter}}), 1, "Sixteen_byte_ttl",
         false},
        {"full, one deleted",
         concat({script({fkey(2), 't', kHome, Key::scan(ScanCode::Delete)}), typed("z"), {kEnter}}), 1,
         "zixteen_byte_ttl", true},
        {"in the middle of an empty title", concat({script({fkey(3), 't', kLeft, kHome, kEnd}), typed("ab"), {kEnter}}),
         2, "ab", true},
        {"control keys", concat({{'t', kTab, kCtrlC, 0x7F, 'q', kEnter}}), 0, "First levelq", true},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<Session>();
        StepRecorder recorder;
        s->store.observers.add(&recorder);
        s->run(c.keys);
        EXPECT_EQ(title_of(*s, c.level), c.want);
        EXPECT_EQ(s->state.map_altered, c.changed);
        // Fatal, so that steps[0] is read only when a step exists.
        ASSERT_EQ(recorder.steps.size(), c.changed ? 1u : 0u);
        if (c.changed) {
            const RecordedStep& step = recorder.steps[0];
            EXPECT_EQ(step.kind, StepKind::Title);
            EXPECT_EQ(step.level, c.level);
            EXPECT_EQ(step.titles, 1);
            EXPECT_EQ(step.cells, 0);
            EXPECT_TRUE(step.ended);
        }
        // The editor itself was not left: in the Esc case the key closed the prompt and nothing
        // more.
        EXPECT_EQ(s->returned.back(), -1);
    }
}

// A title shorter than the field keeps zero bytes after it, whatever the field held before.
TEST(TitleEdit, WritesZerosAfterTheTitle) {
    auto s = std::make_unique<Session>();
    auto& stored = s->store.level_headers[0].title;
    // "old" lies behind the first zero, where title_of would not see it, so the whole array is
    // compared. The wants name only the leading bytes, and the rest of a Title initialised this
    // way is zero.
    stored = {'A', 'B', 'C', 0, 'o', 'l', 'd'};
    s->run(concat({{'t', kBackspace}, typed("x"), {kEnter}}));
    const Title want = {'A', 'B', 'x'};
    EXPECT_EQ(stored, want);

    // The new Session destroys the first one and leaves the reference stored dangling, so the
    // title is reached through s again. Deleting the 'A' shifts the text left, which must not pull
    // the leftover bytes into the title.
    s = std::make_unique<Session>();
    s->store.level_headers[0].title = {'A', 'B', 'C', 0, 'o', 'l', 'd'};
    s->run(concat({script({'t', kHome, Key::scan(ScanCode::Delete)}), {kEnter}}));
    const Title shorter = {'B', 'C'};
    EXPECT_EQ(s->store.level_headers[0].title, shorter);
}

// The terminal's cursor stands where the next character goes, and the field shows the title as
// edited so far.
TEST(TitleEdit, TheCursorShowsWhereTypingGoes) {
    // after counts script values, not keys: 't' and 'X' are one value each, but kLeft, kHome,
    // kRight and kEnd are two.
    struct Seen {
        std::size_t after;  // the script's values read
        int col;
        const char* field;
    };
    const std::vector<int> keys =
        concat({script({'t', kLeft, kLeft, kHome, kRight}), typed("X"), script({kEnd, kEnter})});
    // The field starts at column 8, so the cursor's column is 8 plus its place in the text. 't'
    // puts it at the end, 8 + 11; two Lefts reach 8 + 9 after five values, Home 8 after seven and
    // Right 9 after nine. 'X' goes in behind the 'F' and moves the cursor to 10, and End lands on
    // 8 + 12, as the text is now one longer.
    const Seen seen[] = {
        {1, 8 + 11, "First level     "},  {3, 8 + 10, "First level     "}, {5, 8 + 9, "First level     "},
        {7, 8, "First level     "},       {9, 9, "First level     "},      {10, 10, "FXirst level    "},
        {12, 8 + 12, "FXirst level    "},
    };
    auto s = std::make_unique<Session>();
    for (const Seen& at : seen) {
        // The hook runs during run, after this loop has ended, so it keeps its own copy of at.
        s->hooks.emplace_back(at.after, [&s, at] {
            EXPECT_EQ(s->screen.page.cursor_col, at.col) << "after " << at.after;
            EXPECT_EQ(s->screen.page.cursor_row, 24);
            EXPECT_EQ(s->text(24, 8, 23), at.field) << "after " << at.after;
        });
    }
    s->run(keys);
    EXPECT_EQ(title_of(*s, 0), "FXirst level");
}

// While editing, the status line is the prompt; after, it is exactly as before, and the panel
// shows the new title.
TEST(TitleEdit, PromptAndPage) {
    auto reference = std::make_unique<Session>();
    reference->run(script({'E', 'E'}));
    auto s = std::make_unique<Session>();
    // Five values are E, E, t, A and B, so this looks at the prompt just before Enter.
    s->hooks.emplace_back(5, [&] {
        EXPECT_EQ(s->text(24, 1, 7), "Title: ");
        EXPECT_EQ(s->text(24, 8, 23), "First levelAB   ");
        EXPECT_TRUE(s->attrs_are(24, 8, 23, 0x1F));
        EXPECT_EQ(s->screen.page.cursor_col, 8 + 13);
        EXPECT_EQ(s->screen.page.cursor_row, 24);
    });
    s->run(concat({{'E', 'E', 't'}, typed("AB"), {kEnter}}));
    EXPECT_EQ(s->text(1, 65, 79), "First levelAB  ");
    for (int row = 0; row < 25; ++row) {
        // Row 1 holds the panel's title, the one row that must differ from the session without an
        // edit.
        if (row == 1) continue;
        EXPECT_EQ(s->text(row, 0, 79), reference->text(row, 0, 79)) << "row " << row;
        EXPECT_EQ(row_attrs(s->screen.page, row), row_attrs(reference->screen.page, row)) << "row " << row;
    }
    EXPECT_EQ(s->screen.page.cursor_col, reference->screen.page.cursor_col);
    EXPECT_EQ(s->screen.page.cursor_row, reference->screen.page.cursor_row);
}

// Saved with the level like any change: the save finds the new title in the store, and until
// then leaving asks.
Title saved_title;
// Stands in for a real save: it notes the title of level index 0 at the moment of saving and
// reports success. The title goes to a variable outside the object so that the test can read it
// after the run.
struct TitleSave final : FakeSave {
    explicit TitleSave(const LevelStore& saved) : store(saved) {}
    Saved save(bool) override {
        saved_title = store.level_headers[0].title;
        return Saved::Yes;
    }
    // A reference, because the title is edited after this object is made; the Session owning the
    // store must outlive it.
    const LevelStore& store;
};

TEST(TitleEdit, SavedLikeAnyChange) {
    auto s = std::make_unique<Session>();
    TitleSave save_title(s->store);
    s->editor.files = &save_title;
    // Four values are t, '!', Enter and Esc. The prompt is closed by then, so this Esc asks to
    // leave the editor, and 'y' answers the question with a save.
    s->hooks.emplace_back(4, [&] { EXPECT_EQ(s->text(24, 3, 14), "Map altered,"); });
    s->run(concat({{'t'}, typed("!"), {kEnter, kEsc, 'y'}}));
    const Title want = {'F', 'i', 'r', 's', 't', ' ', 'l', 'e', 'v', 'e', 'l', '!'};
    EXPECT_EQ(saved_title, want);
    EXPECT_FALSE(s->state.map_altered);
}

// A title change is one undo step: undone, the panel shows the old title and the set is as
// saved again; redone, the new one.
TEST(TitleEdit, UndoAndRedo) {
    auto s = std::make_unique<Session>();
    // After five values (t, '!', '?', Enter, u) the undo has taken effect and the redo is still
    // unread.
    s->hooks.emplace_back(5, [&] {
        EXPECT_EQ(s->text(1, 65, 79), "First level    ");
        EXPECT_FALSE(s->state.map_altered);
        EXPECT_EQ(s->text(24, 54, 64), "Undo: title");
    });
    s->run(concat({{'t'}, typed("!?"), {kEnter, 'u', 'U'}}));
    EXPECT_EQ(title_of(*s, 0), "First level!?");
    EXPECT_EQ(s->text(1, 65, 79), "First level!?  ");
    EXPECT_TRUE(s->state.map_altered);
}

// Without Enter the typed text is dropped, as with Esc. This differs from a mouse drag, whose
// cells are kept when the input ends.
TEST(TitleEdit, EndOfInputDropsTheEdit) {
    auto s = std::make_unique<Session>();
    s->run(concat({{'t'}, typed("abc")}));
    EXPECT_EQ(title_of(*s, 0), "First level");
    EXPECT_FALSE(s->state.map_altered);
    EXPECT_EQ(s->returned, std::vector<std::int16_t>{-1});
}

}  // namespace
}  // namespace vellori::test
