// The benchmarks' level store and code tables (rooms, walls, floors and objects) and their sessions of
// keys, all from fixed seeds.
#include "bench/editor/world.h"

#include <algorithm>
#include <cstdio>

#include "screen/page/testing.h"

namespace vellori::bench {
namespace {

// A script being written, from a fixed seed so every run replays the same keys.
struct ScriptWriter {
    std::vector<int>& keys;
    int& extended;  // keys given as 0 and a scan code
    std::uint32_t seed;

    std::uint32_t next(std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
    void scan(int code) {
        keys.push_back(0);
        keys.push_back(code);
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
    const auto scan = [&script](int code) { script.scan(code); };
    const int moves[] = {72, 80, 75, 77, 73, 81, 71, 79};
    const char characters[] = {' ', ' ', ' ', 'g', ',', '.', '<', '>', '8', '2', '4', '6'};
    for (int i = 0; i < key_count; ++i) {
        const std::uint32_t pick = next(1000);
        if (pick < 5) {
            scan(59 + static_cast<int>(next(kLevels)));  // a level switch every 200 keys or so
        } else if (pick < 15) {
            keys.push_back('e');
        } else if (pick < 600) {
            // Runs of the same move carry the cursor past the view's edges.
            scan(moves[(i / 16) % 8 < 2 ? (i / 16) % 2 : next(8)]);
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
    const auto scan = [&script](int code) { script.scan(code); };
    const int moves[] = {72, 80, 75, 77, 73, 81, 71, 79};
    const auto some_moves = [&](int n) {
        for (int m = 0; m < n; ++m) scan(moves[next(4)]);
    };
    const char block_ends[] = {'f', 'o', 'y', 'b'};
    const char singles[] = {'p', 'P', 'f', 'R', '/', '.', ',', '>', 'g', ' ', 'e'};
    while (static_cast<int>(keys.size()) - extended < key_count) {
        const std::uint32_t pick = next(100);
        if (pick < 2) {
            scan(59 + static_cast<int>(next(kLevels)));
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

// A session with the overlays and the mouse: the code picker, the help, title edits, clicks,
// drags, right clicks and the wheel, between moves and level switches, in both edit modes. A
// mouse report counts as one key (and as extended, for its second value). Never in mode Off,
// where the picker does not open and the Esc that would close it leaves.
std::vector<int> ui_keys(int key_count, int& extended) {
    std::vector<int> keys = {'e', 'e'};
    bool map_mode = true;
    ScriptWriter script{keys, extended, 4242u};
    const auto next = [&script](std::uint32_t n) { return script.next(n); };
    const auto scan = [&script](int code) { script.scan(code); };
    const auto mouse = [&](MouseAction action, MouseButton button, std::uint32_t col, std::uint32_t row) {
        keys.push_back(kKeyMouse);
        keys.push_back(ScriptedKeys::mouse_value(
            {action, button, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)}));
        ++extended;
    };
    const int moves[] = {72, 80, 75, 77, 73, 81, 71, 79};
    const char title_keys[] = {'a', 'Z', '0', ' ', 0x08, 0x08};
    while (static_cast<int>(keys.size()) - extended < key_count) {
        const std::uint32_t pick = next(100);
        if (pick < 2) {
            scan(59 + static_cast<int>(next(kLevels)));
        } else if (pick < 30) {
            scan(moves[next(8)]);
        } else if (pick < 40) {
            keys.push_back('\t');
            for (std::uint32_t m = next(4); m > 0; --m) scan(moves[next(8)]);
            keys.push_back(next(2) == 0 ? '\r' : 0x1B);
        } else if (pick < 44) {
            keys.push_back('?');
            keys.push_back('x');
        } else if (pick < 50) {
            keys.push_back('t');
            for (std::uint32_t m = next(4); m > 0; --m) keys.push_back(title_keys[next(sizeof title_keys)]);
            keys.push_back(next(2) == 0 ? '\r' : 0x1B);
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

}  // namespace vellori::bench
