// Replays a long scripted editing session on the in-memory page, showing every page through the
// terminal presenter, and prints keys per second, bytes per key and heap allocations.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bench/editor/world.h"
#include "bench/screen/presenter/minimum.h"
#include "editor/editor.h"
#include "screen/page/testing.h"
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

constexpr int kKeys = 200000;

// The CGA palette, for the length of a true-colour SGR.
constexpr std::uint32_t kCgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The bytes of one SGR that sets an attribute's foreground and background (bright backgrounds,
// as on the editor's screen): exact for 16 colours and true colour; for 256 colours the longest
// form (three-digit indices); for no colour a reverse-video switch.
std::size_t colour_change_bytes(ColourMode mode, std::uint8_t attr) {
    const int fg = attr & 0x0F;
    const int bg = attr >> 4;
    const auto rgb = [](int colour) {
        const std::uint32_t v = kCgaRgb[colour];
        return std::snprintf(nullptr, 0, "%u;%u;%u", v >> 16, (v >> 8) & 0xFF, v & 0xFF);
    };
    switch (mode) {
    case ColourMode::Basic16:
        return static_cast<std::size_t>(
            std::snprintf(nullptr, 0, "\x1b[%d;%dm", fg < 8 ? 30 + fg : 82 + fg, bg < 8 ? 40 + bg : 92 + bg));
    case ColourMode::Palette256:
        return sizeof "\x1b[38;5;nnn;48;5;nnnm" - 1;
    case ColourMode::TrueColour:
        return static_cast<std::size_t>(sizeof "\x1b[38;2;;48;2;m" - 1 + rgb(fg) + rgb(bg));
    case ColourMode::None:
        break;
    }
    return sizeof "\x1b[7m" - 1;
}

// Every present goes through the presenter into a reused buffer; the bytes are counted. Beside
// it, a budget of what any presenter must send: each changed cell's UTF-8 bytes, a cursor
// move before each run of changed cells, a colour change where a cell's attribute differs
// from the last one sent, and the cursor's final move.
class CountingSink final : public ScreenSink {
public:
    CountingSink(ColourMode mode, bool with_budget) : presenter_(mode), mode_(mode), with_budget_(with_budget) {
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
        int next_col = -1;
        int next_row = -1;
        for (int row = 0; row < kScreenRows; ++row) {
            for (int col = 0; col < kScreenCols; ++col) {
                const std::size_t at = TextPage::offset(col, row);
                if (page.cells[at] == last_.cells[at] && page.cells[at + 1] == last_.cells[at + 1]) {
                    continue;
                }
                ++changed_cells;
                budget += cp437_utf8(page.cells[at]).size();
                if (col != next_col || row != next_row) {
                    budget += move_bytes(col, row);
                }
                if (page.cells[at + 1] != sgr_attr_) {
                    sgr_attr_ = page.cells[at + 1];
                    budget += colour_change_bytes(mode_, page.cells[at + 1]);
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
    ColourMode mode_;
    bool with_budget_;
    std::string out_;
    TextPage last_;
    int sgr_attr_ = -1;  // the attribute of the last cell the budget sent
};

class ReplayKeys final : public KeySource {
public:
    explicit ReplayKeys(const std::vector<int>& keys) : keys_(keys) {}
    // A mouse report is kKeyMouse and then its event packed as the test scripts pack it.
    int next_key() override {
        if (next_ >= keys_.size()) return kKeyEnd;
        const int key = keys_[next_++];
        if (key == kKeyMouse && next_ < keys_.size()) mouse_ = ScriptedKeys::mouse_event(keys_[next_++]);
        return key;
    }
    MouseEvent last_mouse() const override { return mouse_; }

private:
    const std::vector<int>& keys_;
    std::size_t next_ = 0;
    MouseEvent mouse_;
};

using bench::block_and_find_keys;
using bench::session_keys;
using bench::tool_keys;
using bench::ui_keys;

using bench::fill;
using bench::no_save;
using bench::World;

struct Figures {
    double seconds = 0;
    std::size_t bytes = 0;
    std::size_t budget = 0;
    std::size_t changed_cells = 0;
    std::size_t presents = 0;
    std::size_t allocations = 0;
};

// with_sink false: the page is shown to no one, which times the editor and the page alone.
Figures run_session(const std::vector<int>& keys, ColourMode mode, bool with_budget, bool with_sink = true) {
    auto world = std::make_unique<World>();
    fill(*world);
    CountingSink sink(mode, with_budget);
    ReplayKeys source(keys);
    world->screen.sink = with_sink ? &sink : nullptr;
    world->screen.keys = &source;
    world->history.attach(world->store);
    Editor editor{world->store, world->codes,    world->screen,     world->state,      world->view,
                  &no_save,     &world->history, &world->clipboard, &world->fill_stack};

    const std::size_t allocations_before = allocations;
    const auto start = std::chrono::steady_clock::now();
    draw_screen(world->screen);
    for (std::int16_t level = 0; level >= 0;) {
        level = edit_level(editor, level);
    }
    const auto stop = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(stop - start).count(),
            sink.bytes,
            sink.budget,
            sink.changed_cells,
            sink.presents,
            allocations - allocations_before};
}

// Shared machines are noisy: each figure of speed is the median of several runs.
constexpr int kRepetitions = 5;

Figures median_run(const std::vector<int>& keys, ColourMode mode, bool with_sink) {
    std::array<Figures, kRepetitions> runs;
    for (Figures& run : runs) run = run_session(keys, mode, false, with_sink);
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
    return runs[kRepetitions / 2];
}

void report_session(const char* what, std::vector<int> (*make_keys)(int, int&)) {
    int extended = 0;
    const std::vector<int> keys = make_keys(kKeys, extended);
    std::printf("\n%s: %d keys (%d of them extended, %zu key reads), one session from DRAW_SCREEN to the end\n", what,
                kKeys, extended, keys.size());
    const struct {
        ColourMode mode;
        const char* name;
    } modes[] = {{ColourMode::Palette256, "palette256"},
                 {ColourMode::Basic16, "basic16"},
                 {ColourMode::TrueColour, "truecolour"},
                 {ColourMode::None, "no colour"}};
    const Figures alone = median_run(keys, ColourMode::None, false);
    std::printf("%-10s %7.0f keys/s  (the editor and the page, nothing presented)\n", "no sink", kKeys / alone.seconds);
    for (const auto& m : modes) {
        const Figures f = median_run(keys, m.mode, true);
        const Figures b = run_session(keys, m.mode, true);
        std::printf(
            "%-10s %7.0f keys/s  %6.1f bytes/key (budget %6.1f, %4.1f changed cells/key)  %zu presents,"
            " %zu heap allocations while editing\n",
            m.name, kKeys / f.seconds, static_cast<double>(f.bytes) / kKeys, static_cast<double>(b.budget) / kKeys,
            static_cast<double>(b.changed_cells) / kKeys, f.presents, f.allocations);
    }
}

void report() {
    std::printf("keys/s: the median of %d runs\n", kRepetitions);
    std::printf(
        "budget: the changed cells' UTF-8, a cursor move before each run of them, a colour change where\n"
        "the attribute differs from the last cell sent, the cursor's last move\n");
    report_session("moves, places and level switches", &session_keys);
    report_session("drawing, blocks, fill, paste, replace, find, undo and redo", &tool_keys);
    report_session("code picker, help, title edits, level list, hidden objects, information and the mouse", &ui_keys);
    report_session("the brush, block commands, turns, finds, go to and drags past the edges", &block_and_find_keys);
}

// The scripted run: every frame beside the computed minimum for it, and beside the same
// presenter shown the same pages without their record of scrolls (the row search alone).
class MinimumSink final : public ScreenSink {
public:
    explicit MinimumSink(ColourMode mode) : presenter_(mode), searching_(mode), minimum_(mode) {
        out_.reserve(1 << 20);
    }
    void console_text(const char*, std::size_t) override {}
    void take_over() override {
        presenter_.invalidate();
        searching_.invalidate();
    }
    void present(const TextPage& page) override {
        out_.clear();
        presenter_.render(page, out_);
        const std::size_t ours = out_.size();
        unrecorded_ = page;
        unrecorded_.scrolled = ScrollRecord{};
        out_.clear();
        searching_.render(unrecorded_, out_);
        const std::size_t least = minimum_.frame(page);
        // The first frame paints the whole screen from nothing, which no model prices the same.
        if (frames_++ == 0) return;
        bytes += ours;
        search_only += out_.size();
        minimum += least;
        if (ours > least) over_minimum += ours - least;
        if (ours < least) ++under_minimum;
        if (std::getenv("SHOW_FRAMES")) std::printf("frame %zu: ours %zu least %zu\n", frames_, ours, least);
    }
    int scroll_frames() const { return minimum_.scroll_frames(); }

    std::size_t bytes = 0;
    std::size_t search_only = 0;
    std::size_t minimum = 0;
    std::size_t over_minimum = 0;  // summed over the frames that cost more than their minimum
    int under_minimum = 0;         // frames the presenter sent in fewer bytes: the model would be wrong

private:
    Presenter presenter_;
    Presenter searching_;
    bench::MinimumCost minimum_;
    TextPage unrecorded_;
    std::string out_;
    std::size_t frames_ = 0;
};

constexpr int kScriptedKeys = 2497;

void scripted_run(ColourMode mode, const char* colours) {
    int extended = 0;
    const std::vector<int> keys = session_keys(kScriptedKeys, extended);
    auto world = std::make_unique<World>();
    fill(*world);
    MinimumSink sink(mode);
    ReplayKeys source(keys);
    world->screen.sink = &sink;
    world->screen.keys = &source;
    world->history.attach(world->store);
    Editor editor{world->store, world->codes,    world->screen,     world->state,      world->view,
                  &no_save,     &world->history, &world->clipboard, &world->fill_stack};
    draw_screen(world->screen);
    for (std::int16_t level = 0; level >= 0;) level = edit_level(editor, level);
    const auto ratio = [&sink](std::size_t bytes) {
        return static_cast<double>(bytes) / static_cast<double>(sink.minimum);
    };
    std::printf("scripted run, %d keys in %s, every frame after the first\n", kScriptedKeys, colours);
    std::printf("  computed minimum  %8zu bytes  (a scroll the cheapest in %d frames)\n", sink.minimum,
                sink.scroll_frames());
    std::printf(
        "  presenter         %8zu bytes  %.3fx the minimum (aim: within 1.01x); %zu bytes over it in the"
        " frames that cost more; %d frames under it\n",
        sink.bytes, ratio(sink.bytes), sink.over_minimum, sink.under_minimum);
    std::printf("  without the page's scrolls (row search alone) %zu bytes  %.3fx\n", sink.search_only,
                ratio(sink.search_only));
}

void scripted_runs() {
    scripted_run(ColourMode::Palette256, "256 colours");
    scripted_run(ColourMode::Basic16, "16 colours");
}

}  // namespace
}  // namespace vellori

// With --scripted, only the scripted run against the computed minimum.
int main(int argc, char** argv) {
    vellori::scripted_runs();
    if (argc > 1 && std::string_view(argv[1]) == "--scripted") return 0;
    vellori::report();
    return 0;
}
