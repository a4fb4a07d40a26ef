// Random key scripts over every command: whatever was done, undoing every step of each level
// (the levels in turn, a few times over, for the swaps of the two) gives back the loaded set and
// redoing them gives back what redo reaches from the end, and the page shows the level as it is
// with the message place as the edit mode leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

constexpr int kRounds = 400;
constexpr int kKeys = 60;
constexpr int kLevelsVisited = 2;  // F1 and F2 are the only level keys drawn
constexpr int kEnough = 200;       // more undos or redos than a script makes steps
// A swap of the two levels waits for the other level's later steps, so undoing (or redoing)
// everything takes the levels in turn more than once.
constexpr int kPasses = 3;

// A script from the commands' keys. Keys that open a prompt or an overlay are followed by the
// keys that close it, and Esc appears only there, so that no script leaves the editor.
std::vector<int> random_script(std::mt19937& rng) {
    const std::vector<Key> pool = {
        kUp,
        kDown,
        kLeft,
        kRight,
        kHome,
        kEnd,
        kPgUp,
        kPgDn,
        'E',
        ',',
        '.',
        '<',
        '>',
        'G',
        ' ',
        'S',
        'c',
        'u',
        'U',
        kCtrlZ,
        kCtrlY,
        kCtrlR,
        'd',
        'b',
        'f',
        'o',
        'y',
        'p',
        'P',
        'R',
        '/',
        '\\',
        '*',
        'x',
        ']',
        '[',
        '|',
        '-',
        'j',
        kTab,
        '?',
        't',
        'v',
        'i',
        'l',
        'h',
        'C',
        '0',
        '5',
        kF1,
        fkey(2),
        press(3, 4),
        drag(6, 7),
        drag(20, 3),
        release(20, 3),
        right_click(9, 9),
        wheel_up(),
        wheel_down(),
        press(40, 20),
        drag(41, 22),
    };
    std::vector<int> keys;
    int level = 0;  // the level the keys are on: the level overlay's keys choose the other one
    for (int i = 0; i < kKeys; ++i) {
        const Key& key = pool[rng() % pool.size()];
        if (key.first == 'c' && rng() % 8 != 0) continue;  // a clear now and then
        keys = join({keys, script({key})});
        if (key.first == 0 && (key.second == scan_value(ScanCode::F1) || key.second == scan_value(ScanCode::F2))) {
            level = key.second - scan_value(ScanCode::F1);
        }
        switch (key.first) {
        case 'l': {
            // Copy over the other level, swap with it, go to it, or look and close.
            const char other = static_cast<char>('1' + (1 - level));
            const Key closers[] = {'c', 's', kEnter};
            const std::uint32_t pick = rng() % 4;
            if (pick < 3) {
                keys = join({keys, script({other, closers[pick]})});
                level = 1 - level;
            } else {
                keys = join({keys, script({kDown, kEsc})});
            }
            break;
        }
        case 'h':  // shown again before the script ends, as the page is checked as shown
            keys = join({keys, script({kRight, 'h'})});
            break;
        case kTab:  // the picker: a move or two digits, and Enter takes the code
            keys = rng() % 3 == 0 ? join({keys, script({'7', '0', kEnter})})
                                  : join({keys, script({rng() % 2 ? kDown : kHome, kEnter})});
            break;
        case 'j': {  // a position, or a bad one dropped
            const auto digit = [&rng] { return static_cast<char>('0' + rng() % 7); };
            keys = rng() % 4 == 0 ? join({keys, script({'6', '4', ',', '1', kEnter, kEsc})})
                                  : join({keys, script({digit(), '0', ',', digit(), kEnter})});
            break;
        }
        case 't':
            keys = join({keys, script({'x', kBackspace, 'q', rng() % 2 ? kEnter : kEsc})});
            break;
        case '?':
            keys = join({keys, script({'C'})});
            break;
        case 'v':
        case 'i':
            keys = join({keys, script({kEsc})});
            break;
        default:
            break;
        }
    }
    return keys;
}

std::vector<int> on_every_level(const std::vector<int>& before, char key) {
    std::vector<int> keys = before;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int level = 0; level < kLevelsVisited; ++level)
            keys = join({keys, script({fkey(level + 1)}), times(kEnough, key)});
    }
    return keys;
}

void expect_same_set(const Session& a, const Session& b, int round) {
    EXPECT_TRUE(a.store.map_plane == b.store.map_plane) << "round " << round << ": map plane";
    EXPECT_TRUE(a.store.obj_plane == b.store.obj_plane) << "round " << round << ": object plane";
    for (int level = 0; level < kLevels; ++level) {
        EXPECT_TRUE(a.store.level_headers[level].title == b.store.level_headers[level].title)
            << "round " << round << ": title of level index " << level;
    }
}

TEST(RandomScripts, UndoAllThenRedoAll) {
    std::mt19937 rng(1);
    const auto loaded = std::make_unique<Session>();
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<int> keys = random_script(rng);
        const std::vector<int> undo_all = on_every_level(keys, 'u');
        auto undone = std::make_unique<Session>();
        undone->run(undo_all);
        ASSERT_EQ(undone->keys_read, undo_all.size()) << "round " << round << ": every key read";
        expect_same_set(*undone, *loaded, round);
        expect_view_shows(*undone, kLevelsVisited - 1, undone->view.view_top);
        // A save moves the saved state into the history: the loaded one then differs from it.
        if (std::find(keys.begin(), keys.end(), 'S') == keys.end()) {
            EXPECT_TRUE(undone->history.at_saved()) << "round " << round;
        }

        auto redone = std::make_unique<Session>();
        redone->run(on_every_level(undo_all, 'U'));
        auto ahead = std::make_unique<Session>();
        ahead->run(on_every_level(keys, 'U'));
        expect_same_set(*redone, *ahead, round);
        expect_view_shows(*redone, kLevelsVisited - 1, redone->view.view_top);
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
}

// After a copy key (which ends a block or drawing) and a key without a command (which takes the
// message away), the view shows the level and the message place is as in the plain edit mode.
TEST(RandomScripts, PageAfterwards) {
    std::mt19937 rng(7);
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<int> keys = join({random_script(rng), script({'y', 'C'})});
        auto s = std::make_unique<Session>();
        s->run(keys);
        ASSERT_EQ(s->keys_read, keys.size()) << "round " << round;
        int level = 0;
        for (const std::int16_t next : s->returned) level = next >= 0 ? next : level;
        expect_view_shows(*s, level, s->view.view_top);
        auto plain = std::make_unique<Session>();
        plain->run(std::vector<int>(static_cast<std::size_t>(s->state.edit_mode), 'E'));
        for (int col = 54; col < 80; ++col) {
            ASSERT_EQ(s->screen.page.glyph_at(col, 24), plain->screen.page.glyph_at(col, 24)) << "round " << round;
            ASSERT_EQ(s->screen.page.attr_at(col, 24), plain->screen.page.attr_at(col, 24)) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace vellori::test
