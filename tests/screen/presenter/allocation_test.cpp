// Render allocates nothing once its output string has the reserved capacity, and never writes
// more than kMaxFrameBytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "page_ops.h"
#include "screen/presenter/presenter.h"

namespace {
// Counts heap allocations by replacing the program's global operator new, then compares the count
// just before and just after each render call. The pages drawn are dense random ones, and the same
// run is repeated across colour modes with the short forms all off and all on. The counter is
// shared by the whole test program, so an allocation on another thread during a render would count
// too.
std::atomic<long> allocations{0};
}

// The default array form of new calls this one, so arrays are counted as well.
void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would look like a failure here, so a zero size asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vellori {
namespace {

// Every cell a different colour pair from its neighbour, in the mode with the longest SGR.
TextPage worst_page(std::mt19937& rng, bool blink) {
    TextPage page;
    page.blink = blink;
    for (int row = 0; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenCols; ++col) {
            // The glyphs run from 0xB0 to 0xDF, each three bytes in UTF-8.
            test::put_cell(page, col, row, static_cast<std::uint8_t>(0xB0 + rng() % 48),
                           static_cast<std::uint8_t>(rng()));
        }
    }
    page.cursor_col = 79;
    page.cursor_row = 24;
    return page;
}

// Frames of worst pages, some after an invalidate and some scrolled, each checked.
void render_worst_pages(const PresenterSettings& settings, std::mt19937& rng) {
    auto presenter = std::make_unique<Presenter>(settings);
    std::string out;
    out.reserve(Presenter::kMaxFrameBytes);
    const std::size_t capacity = out.capacity();
    for (int frame = 0; frame < 20; ++frame) {
        TextPage page = worst_page(rng, frame % 2 == 0);
        // Frames 0, 5, 10 and 15 follow an invalidate; of the scrolled ones, 3 goes up and 6 goes
        // down.
        if (frame % 5 == 0) presenter->invalidate();
        if (frame % 3 == 0) test::scroll_rect(page, 0, 0, 64, 23, frame % 2, 0x0F);
        out.clear();
        // Read after the page is built and out is cleared, so only render's own allocations can
        // show.
        const long before = allocations.load();
        presenter->render(page, out);
        EXPECT_EQ(allocations.load(), before) << "frame " << frame;
        EXPECT_LE(out.size(), Presenter::kMaxFrameBytes);
        EXPECT_EQ(out.capacity(), capacity);
    }
}

TEST(PresenterAllocation, RenderAllocatesNothingAndStaysWithinTheBound) {
    // One generator serves all six combinations, so each gets different pages and reordering them
    // changes what is drawn.
    std::mt19937 rng(3);
    for (bool short_forms : {false, true}) {
        for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Basic16, ColourMode::None}) {
            SCOPED_TRACE(short_forms ? "short forms" : "none");
            render_worst_pages(PresenterSettings{.colours = mode,
                                                 .repeat = short_forms ? Repeats::All : Repeats::None,
                                                 .erase_characters = short_forms,
                                                 .scroll_by_count = short_forms,
                                                 .line_feed = short_forms},
                               rng);
        }
    }
}

}  // namespace
}  // namespace vellori
