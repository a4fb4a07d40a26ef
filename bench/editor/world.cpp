// The benchmarks' level store and code tables (rooms, walls, floors and objects) and their sessions of
// keys, all from fixed seeds.
#include "bench/editor/world.h"

#include <algorithm>
#include <cstdio>

#include "screen/page/testing.h"

namespace vellori::bench {
namespace {

// The moving keys, as the scripts pick them.
constexpr ScanCode kMoves[] = {ScanCode::Up,   ScanCode::Down, ScanCode::Left, ScanCode::Right,
                               ScanCode::PgUp, ScanCode::PgDn, ScanCode::Home, ScanCode::End};

// A script being written, from a fixed seed so every run replays the same keys.
struct ScriptWriter {
    std::vector<int>& keys;
    int& extended;  // keys given as 0 and a scan code
    std::uint32_t seed;

    std::uint32_t next(std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
    void scan(ScanCode code) {
        keys.push_back(0);
        keys.push_back(scan_value(code));
        ++extended;
    }
    void level_switch() { scan(function_key(1 + static_cast<int>(next(kLevels)))); }
    // n arrow keys, each picked at random.
    void arrows(int n) {
        for (int m = 0; m < n; ++m) scan(kMoves[next(4)]);
    }
    // A mouse report counts as one key (and as extended, for its second value).
    void mouse(MouseAction action, MouseButton button, std::uint32_t col, std::uint32_t row) {
        keys.push_back(kKeyMouse);
        keys.push_back(ScriptedKeys::mouse_value(
            {action, button, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)}));
        ++extended;
    }
};

}  // namespace

void fill(World& world) {
    for (int c = 0; c < kCodes; ++c) {
        world.codes.map_codes[c].glyph = static_cast<std::uint8_t>(c);
        world.codes.map_codes[c].attr = static_cast<std::uint8_t>(c * 7);
        world.codes.obj_codes[c].glyph = static_cast<std::uint8_t>(255 - c);
        world.codes.obj_codes[c].attr = static_cast<std::uint8_t>(c * 13);
        std::snprintf(world.codes.map_codes[c].name.data(), kNameChars + 1, "Map_code_%02x", c);
        std::snprintf(world.codes.obj_codes[c].name.data(), kNameChars + 1, "Obj_%02x", c);
    }
    std::uint32_t seed = 99;
    for (int level = 0; level < kLevels; ++level) {
        for (int y = 0; y < kLevelSide; ++y) {
            for (int x = 0; x < kLevelSide; ++x) {
                seed = seed * 1103515245u + 12345u;
                const bool wall = x % 16 == 0 || y % 12 == 0;
                const auto cell = static_cast<std::size_t>(cell_index(level, x, y));
                world.store.map_plane[cell] = static_cast<std::uint8_t>(wall ? 0x01 : 0x60 + level);
                world.store.obj_plane[cell] = (seed >> 24) % 16 == 0 ? static_cast<std::uint8_t>((seed >> 8) % 64) : 0;
            }
        }
    }
    for (int level = 0; level < kLevels; ++level) {
        world.store.start_x[level] = static_cast<std::uint8_t>(level * 6);
        world.store.start_y[level] = static_cast<std::uint8_t>(level * 7);
    }
}

// A session of moves that scroll, places, gets, code and mode changes and level switches,
// drawn from a fixed seed so every run replays the same keys.
std::vector<int> session_keys(int key_count, int& extended) {
    std::vector<int> keys;
    ScriptWriter script{keys, extended, 12345u};
    const auto next = [&script](std::uint32_t n) { return script.next(n); };
    const auto scan = [&script](ScanCode code) { script.scan(code); };
    const char characters[] = {' ', ' ', ' ', 'g', ',', '.', '<', '>', '8', '2', '4', '6'};
    for (int i = 0; i < key_count; ++i) {
        const std::uint32_t pick = next(1000);
        if (pick < 5) {
            script.level_switch();  // every 200 keys or so
        } else if (pick < 15) {
            keys.push_back('e');
        } else if (pick < 600) {
            // Runs of the same move carry the cursor past the view's edges.
            scan(kMoves[(i / 16) % 8 < 2 ? (i / 16) % 2 : next(8)]);
        } else {
            keys.push_back(characters[next(sizeof characters)]);
        }
    }
    return keys;
}

// A session with the editing commands: drawing strokes, blocks filled, outlined and copied,
// pastes, flood fills, replaces, finds, and runs of undo and redo, between moves and level
// switches, in both edit modes.
std::vector<int> tool_keys(int key_count, int& extended) {
    std::vector<int> keys = {'e', 'e'};
    ScriptWriter script{keys, extended, 777u};
    const auto next = [&script](std::uint32_t n) { return script.next(n); };
    const auto some_moves = [&script](int n) { script.arrows(n); };
    const char block_ends[] = {'f', 'o', 'y', 'b'};
    const char singles[] = {'p', 'P', 'f', 'R', '/', '.', ',', '>', 'g', ' ', 'e'};
    while (static_cast<int>(keys.size()) - extended < key_count) {
        const std::uint32_t pick = next(100);
        if (pick < 2) {
            script.level_switch();
        } else if (pick < 40) {
            some_moves(1 + static_cast<int>(next(6)));
        } else if (pick < 55) {
            keys.push_back('d');
            some_moves(2 + static_cast<int>(next(10)));
            keys.push_back('d');
        } else if (pick < 70) {
            keys.push_back('b');
            some_moves(1 + static_cast<int>(next(8)));
            keys.push_back(block_ends[next(sizeof block_ends)]);
        } else if (pick < 85) {
            keys.push_back(next(3) == 0 ? 'U' : 'u');
        } else {
            keys.push_back(singles[next(sizeof singles)]);
        }
    }
    return keys;
}

// A session with the overlays and the mouse: the code picker, the help, title edits (moving in
// the title too), the level list (copies, swaps, going to a level, a look), the objects hidden and
// shown, the information, clicks, drags, right clicks and the wheel, between moves and level
// switches, in both edit modes. A mouse report counts as one key (and as
// extended, for its second value). Never in mode Off, where the picker does not open and the
// Esc that would close it leaves.
std::vector<int> ui_keys(int key_count, int& extended) {
    std::vector<int> keys = {'e', 'e'};
    bool map_mode = true;
    ScriptWriter script{keys, extended, 4242u};
    const auto next = [&script](std::uint32_t n) { return script.next(n); };
    const auto scan = [&script](ScanCode code) { script.scan(code); };
    const auto mouse = [&script](MouseAction action, MouseButton button, std::uint32_t col, std::uint32_t row) {
        script.mouse(action, button, col, row);
    };
    const std::uint8_t title_keys[] = {'a', 'Z', '0', ' ', kBackspace, kBackspace};
    const ScanCode title_moves[] = {ScanCode::Left, ScanCode::Right, ScanCode::Home, ScanCode::End, ScanCode::Delete};
    const std::uint8_t level_closers[] = {'c', 's', kEnter, kEsc, 'l'};
    while (static_cast<int>(keys.size()) - extended < key_count) {
        const std::uint32_t pick = next(100);
        if (pick < 2) {
            script.level_switch();
        } else if (pick < 30) {
            scan(kMoves[next(8)]);
        } else if (pick < 40) {
            keys.push_back(kTab);
            for (std::uint32_t m = next(4); m > 0; --m) scan(kMoves[next(8)]);
            keys.push_back(next(2) == 0 ? kEnter : kEsc);
        } else if (pick < 44) {
            keys.push_back('?');
            keys.push_back('x');
        } else if (pick < 50) {
            keys.push_back('t');
            for (std::uint32_t m = next(5); m > 0; --m) {
                if (next(3) == 0) {
                    scan(title_moves[next(std::size(title_moves))]);
                } else {
                    keys.push_back(title_keys[next(sizeof title_keys)]);
                }
            }
            keys.push_back(next(2) == 0 ? kEnter : kEsc);
        } else if (pick < 53) {
            // The level list: a level chosen by its digit or a move, then a copy, a swap, a go or
            // a close.
            keys.push_back('l');
            if (next(2) == 0) {
                keys.push_back('0' + static_cast<int>(next(10)));
            } else {
                scan(next(2) == 0 ? ScanCode::Up : ScanCode::Down);
            }
            keys.push_back(level_closers[next(sizeof level_closers)]);
            // A copy or a swap onto the level itself leaves the list open: Enter closes it then,
            // and does nothing on the level gone to otherwise.
            if (keys.back() == 'c' || keys.back() == 's') keys.push_back(kEnter);
        } else if (pick < 55) {
            keys.push_back('h');
        } else if (pick < 56) {
            keys.push_back('i');
            keys.push_back('x');
        } else if (pick < 70) {
            std::uint32_t col = next(64), row = next(24);
            mouse(MouseAction::Press, MouseButton::Left, col, row);
            for (std::uint32_t m = 2 + next(7); m > 0; --m) {
                col = std::min<std::uint32_t>(63, col + next(3));
                row = std::min<std::uint32_t>(23, row + next(2));
                mouse(MouseAction::Drag, MouseButton::Left, col, row);
            }
            mouse(MouseAction::Release, MouseButton::Left, col, row);
        } else if (pick < 80) {
            const std::uint32_t col = next(80), row = next(25);
            mouse(MouseAction::Press, MouseButton::Left, col, row);
            mouse(MouseAction::Release, MouseButton::Left, col, row);
        } else if (pick < 85) {
            mouse(MouseAction::Press, MouseButton::Right, next(64), next(24));
        } else if (pick < 95) {
            mouse(next(2) == 0 ? MouseAction::WheelUp : MouseAction::WheelDown, MouseButton::None, next(80), next(25));
        } else {
            const std::uint32_t which = next(4);
            if (which == 0) {
                keys.insert(keys.end(), map_mode ? 2 : 1, 'e');  // Map, Off, Obj; Obj, Map
                map_mode = !map_mode;
            } else {
                keys.push_back(".,u"[which - 1]);
            }
        }
    }
    return keys;
}

// A session with the brush across changes of its code, the commands inside a marked block (R,
// the finds, cut), turns and flips of the copy and pastes, finds on their own, go to, codes
// typed into the picker, and drags past the view's edges, between moves and level switches, in
// both edit modes.
std::vector<int> block_and_find_keys(int key_count, int& extended) {
    std::vector<int> keys = {'e', 'e'};
    bool map_mode = true;
    ScriptWriter script{keys, extended, 999u};
    const auto next = [&script](std::uint32_t n) { return script.next(n); };
    const auto some_moves = [&script](int n) { script.arrows(n); };
    const auto mouse = [&script](MouseAction action, std::uint32_t col, std::uint32_t row) {
        script.mouse(action, MouseButton::Left, col, row);
    };
    const auto digits = [&](const char* text) {
        for (const char* c = text; *c != '\0'; ++c) keys.push_back(*c);
    };
    const char code_keys[] = {'.', ',', '>', '<', 'g'};
    const char in_block[] = {'R', '/', '\\', '*', 'x', 'f', 'y'};
    const char transforms[] = {']', '[', '|', '-'};
    const char finds[] = {'/', '\\', '*'};
    const char* const positions[] = {"0,0", "63,63", "12,40", "40,5", "31,32", "5,60", "70,3"};
    const char* const picked[] = {"70", "01", "6e", "ff", "13", "00"};
    while (static_cast<int>(keys.size()) - extended < key_count) {
        const std::uint32_t pick = next(100);
        if (pick < 2) {
            script.level_switch();
        } else if (pick < 28) {
            some_moves(1 + static_cast<int>(next(6)));
        } else if (pick < 42) {
            keys.push_back('d');
            some_moves(1 + static_cast<int>(next(6)));
            keys.push_back(code_keys[next(sizeof code_keys)]);
            some_moves(1 + static_cast<int>(next(6)));
            keys.push_back('d');
        } else if (pick < 56) {
            keys.push_back('b');
            some_moves(1 + static_cast<int>(next(8)));
            const char command = in_block[next(sizeof in_block)];
            keys.push_back(command);
            if (command == '/' || command == '\\' || command == '*') {
                keys.push_back(command);  // again through the held block, which b then ends
                keys.push_back('b');
            }
        } else if (pick < 64) {
            for (std::uint32_t m = 1 + next(2); m > 0; --m) keys.push_back(transforms[next(sizeof transforms)]);
            keys.push_back(next(2) == 0 ? 'p' : 'P');
        } else if (pick < 72) {
            keys.push_back(finds[next(sizeof finds)]);
        } else if (pick < 80) {
            keys.push_back('j');
            const char* position = positions[next(sizeof positions / sizeof *positions)];
            digits(position);
            keys.push_back(kEnter);
            if (position[0] == '7') keys.push_back(kEsc);  // past the level: the prompt stays
        } else if (pick < 86) {
            keys.push_back(kTab);
            digits(picked[next(sizeof picked / sizeof *picked)]);
            keys.push_back(kEnter);
        } else if (pick < 93) {
            // A drag held past the bottom edge or on the top row, scrolling the view as it goes.
            const bool down = next(2) == 0;
            const std::uint32_t col = next(64);
            mouse(MouseAction::Press, col, down ? 20 + next(4) : 1 + next(3));
            for (std::uint32_t m = 2 + next(6); m > 0; --m) mouse(MouseAction::Drag, col + next(2), down ? 24 : 0);
            mouse(MouseAction::Release, col, down ? 24 : 0);
        } else if (pick < 98) {
            keys.push_back(next(3) == 0 ? 'U' : 'u');
        } else {
            keys.insert(keys.end(), map_mode ? 2 : 1, 'e');  // Map, Off, Obj; Obj, Map
            map_mode = !map_mode;
        }
    }
    return keys;
}

}  // namespace vellori::bench
