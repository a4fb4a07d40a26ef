// Replays a long scripted editing session on the in-memory page, showing every page through the
// terminal presenter, and prints keys per second, bytes per key and heap allocations.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "screen/presenter/presenter.h"

namespace {

// Heap allocations, counted while the session runs: the editor should make none.
std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vellori {
namespace {

constexpr int KEYS = 200000;

// Every present goes through the presenter into a reused buffer; the bytes are counted. Beside
// it, a budget of what any presenter must send: each changed cell's UTF-8 bytes, a cursor
// move before each run of changed cells, a colour change where a cell's attribute differs
// from the last one sent, and the cursor's final move.
class CountingSink final : public ScreenSink {
public:
    CountingSink(ColourMode mode, bool with_budget) : presenter_(mode), with_budget_(with_budget) {
        out_.reserve(1 << 20);
    }

    void console_text(const char*, std::size_t count) override { bytes += count; }
    void take_over() override { presenter_.invalidate(); }
    void present(const TextPage& page) override {
        out_.clear();
        presenter_.render(page, out_);
        bytes += out_.size();
        ++presents;
        if (with_budget_) {
            count_budget(page);
            last_ = page;
        }
    }

    std::size_t bytes = 0;
    std::size_t budget = 0;
    std::size_t changed_cells = 0;
    std::size_t presents = 0;

private:
    static std::size_t move_bytes(int col, int row) {
        return static_cast<std::size_t>(std::snprintf(nullptr, 0, "\x1b[%d;%dH", row + 1, col + 1));
    }

    void count_budget(const TextPage& page) {
        constexpr std::size_t COLOUR_CHANGE = 8;  // one SGR with foreground and background
        int next_col = -1;
        int next_row = -1;
        int attr = -1;
        for (int row = 0; row < SCREEN_ROWS; ++row) {
            for (int col = 0; col < SCREEN_COLS; ++col) {
                const std::size_t at = TextPage::offset(col, row);
                if (page.cells[at] == last_.cells[at] && page.cells[at + 1] == last_.cells[at + 1]) {
                    continue;
                }
                ++changed_cells;
                budget += cp437_utf8(page.cells[at]).size();
                if (col != next_col || row != next_row) {
                    budget += move_bytes(col, row);
                }
                if (page.cells[at + 1] != attr) {
                    attr = page.cells[at + 1];
                    budget += COLOUR_CHANGE;
                }
                next_col = col + 1;
                next_row = row;
            }
        }
        if (page.cursor_col != next_col || page.cursor_row != next_row) {
            budget += move_bytes(page.cursor_col, page.cursor_row);
        }
    }

    Presenter presenter_;
    bool with_budget_;
    std::string out_;
    TextPage last_;
};

class ReplayKeys final : public KeySource {
public:
    explicit ReplayKeys(const std::vector<int>& keys) : keys_(keys) {}
    int next_key() override { return next_ < keys_.size() ? keys_[next_++] : KEY_END; }

private:
    const std::vector<int>& keys_;
    std::size_t next_ = 0;
};

// A session of moves that scroll, places, gets, code and mode changes and level switches,
// drawn from a fixed seed so every run replays the same keys.
std::vector<int> session_keys(int key_count, int& extended) {
    std::vector<int> keys;
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const auto scan = [&](int code) {
        keys.push_back(0);
        keys.push_back(code);
        ++extended;
    };
    const int moves[] = {72, 80, 75, 77, 73, 81, 71, 79};
    const char characters[] = {' ', ' ', ' ', 'g', ',', '.', '<', '>', '8', '2', '4', '6'};
    for (int i = 0; i < key_count; ++i) {
        const std::uint32_t pick = next(1000);
        if (pick < 5) {
            scan(59 + static_cast<int>(next(LEVELS)));  // a level switch every 200 keys or so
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

std::int16_t no_save(LevelStore&) { return 0; }

struct World {
    LevelStore store;
    CodeTables codes;
    EditorState state;
    ViewState view;
    Screen screen;
};

void fill(World& world) {
    for (int c = 0; c < CODES; ++c) {
        world.codes.map_codes[c].glyph = static_cast<std::uint8_t>(c);
        world.codes.map_codes[c].attr = static_cast<std::uint8_t>(c * 7);
        world.codes.obj_codes[c].glyph = static_cast<std::uint8_t>(255 - c);
        world.codes.obj_codes[c].attr = static_cast<std::uint8_t>(c * 13);
        std::snprintf(world.codes.map_codes[c].name.data(), NAME_CHARS + 1, "Map_code_%02x", c);
        std::snprintf(world.codes.obj_codes[c].name.data(), NAME_CHARS + 1, "Obj_%02x", c);
    }
    // Rooms: walls every 16 columns and 12 rows, a floor that differs from level to level, and
    // an object in about one cell of 16.
    std::uint32_t seed = 99;
    for (int level = 0; level < LEVELS; ++level) {
        for (int y = 0; y < LEVEL_SIDE; ++y) {
            for (int x = 0; x < LEVEL_SIDE; ++x) {
                seed = seed * 1103515245u + 12345u;
                const bool wall = x % 16 == 0 || y % 12 == 0;
                const auto cell = static_cast<std::size_t>(cell_index(level, x, y));
                world.store.map_plane[cell] = static_cast<std::uint8_t>(wall ? 0x01 : 0x60 + level);
                world.store.obj_plane[cell] = (seed >> 24) % 16 == 0 ? static_cast<std::uint8_t>((seed >> 8) % 64) : 0;
            }
        }
    }
    for (int level = 0; level < LEVELS; ++level) {
        world.store.start_x[level] = static_cast<std::uint8_t>(level * 6);
        world.store.start_y[level] = static_cast<std::uint8_t>(level * 7);
    }
}

struct Figures {
    double seconds = 0;
    std::size_t bytes = 0;
    std::size_t budget = 0;
    std::size_t changed_cells = 0;
    std::size_t presents = 0;
    std::size_t allocations = 0;
};

Figures run_session(const std::vector<int>& keys, ColourMode mode, bool with_budget) {
    auto world = std::make_unique<World>();
    fill(*world);
    CountingSink sink(mode, with_budget);
    ReplayKeys source(keys);
    world->screen.sink = &sink;
    world->screen.keys = &source;
    Editor editor{world->store, world->codes, world->screen, world->state, world->view, &no_save};

    const std::size_t allocations_before = allocations;
    const auto start = std::chrono::steady_clock::now();
    DRAW_SCREEN(world->screen);
    for (std::int16_t level = 0; level >= 0;) {
        level = EDIT_LEVEL(editor, level);
    }
    const auto stop = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(stop - start).count(), sink.bytes, sink.budget, sink.changed_cells,
            sink.presents, allocations - allocations_before};
}

void report() {
    int extended = 0;
    const std::vector<int> keys = session_keys(KEYS, extended);
    std::printf("%d keys (%d of them extended, %zu key reads), one session from DRAW_SCREEN to the end\n", KEYS,
                extended, keys.size());
    const Figures budget = run_session(keys, ColourMode::Basic16, true);
    std::printf("changed cells %.1f a key; budget (cells' UTF-8 + cursor moves + colour changes) %.1f bytes a key\n",
                static_cast<double>(budget.changed_cells) / KEYS, static_cast<double>(budget.budget) / KEYS);
    const struct {
        ColourMode mode;
        const char* name;
    } modes[] = {{ColourMode::Basic16, "basic16"}, {ColourMode::Palette256, "palette256"},
                 {ColourMode::TrueColour, "truecolour"}, {ColourMode::None, "no colour"}};
    for (const auto& m : modes) {
        const Figures f = run_session(keys, m.mode, false);
        std::printf("%-10s %9.0f keys/s  %6.1f bytes/key  %zu presents  %zu heap allocations while editing\n",
                    m.name, KEYS / f.seconds, static_cast<double>(f.bytes) / KEYS, f.presents, f.allocations);
    }
}

}  // namespace
}  // namespace vellori

int main() {
    vellori::report();
    return 0;
}
