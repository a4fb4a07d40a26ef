// The presenter's output played into libvterm: after any sequence of page changes and renders,
// the emulated terminal shows exactly the page, in every colour mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "page_ops.h"
#include "screen/presenter/presenter.h"
#include "vterm_screen.h"

namespace vellori {
namespace {

using test::VtermScreen;

// What a terminal shows before the editor takes it over: the shell's text and colours.
constexpr const char* kShellText =
    "\x1b[1;33;44muser@host\x1b[0m:~$ vellori\r\nVellori V2.0\r\n\x1b[7mloading\x1b[m ▒▒▒\r\n";

// An editor-like screen: a map view of varied glyphs and colours, the panel's text, a status line.
TextPage editor_page(std::mt19937& rng) {
    TextPage page;
    page.blink = false;
    test::fill_rect(page, 0, 0, 79, 24, 0x0F);
    const std::uint8_t glyphs[] = {0xB0, 0xB1, 0xDB, 0x2E, 0x01, 0x0F, 0xC4, 0x20, 0xFE, 0x18};
    const std::uint8_t attrs[] = {0x06, 0x02, 0x0A, 0x17, 0x4E, 0x08, 0x0F, 0x71, 0xCE};
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 64; ++col) {
            test::put_cell(page, col, row, glyphs[rng() % std::size(glyphs)], attrs[rng() % std::size(attrs)]);
        }
    }
    test::put_text(page, 65, 0, "Level : 3 ", 0x1F);
    test::put_text(page, 65, 1, "The Cold Cellar", 0x1F);
    test::put_text(page, 65, 2, "Vellori V2.0", 0x0F);
    test::put_text(page, 65, 4, "F1-F10: Level", 0x0F);
    test::put_text(page, 65, 5, "<ESC> : Exit", 0x0F);
    test::put_text(page, 65, 19, "Map_Code:0x2e", 0x0F);
    test::put_text(page, 65, 22, "Obj_Code:0x00", 0x0F);
    test::put_text(page, 1, 24, "Edit mode - Map: 0x2e            Floor [ ] <g>et map ", 0x0F);
    page.cursor_col = 12;
    page.cursor_row = 10;
    return page;
}

std::uint8_t random_attr(std::mt19937& rng) {
    const std::uint8_t common[] = {0x07, 0x0F, 0x1F, 0x4E, 0x8F, 0xF0};
    return rng() % 2 ? common[rng() % std::size(common)] : static_cast<std::uint8_t>(rng());
}

// One random page change or presenter event, weighted towards what the editor does.
void random_operation(TextPage& page, Presenter& presenter, VtermScreen& vt, std::mt19937& rng) {
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int what = pick(100);
    if (what < 30) {
        test::put_cell(page, pick(80), pick(25), static_cast<std::uint8_t>(rng()), random_attr(rng));
    } else if (what < 42) {  // a run of text in one colour, like a string or a status line
        const int col = pick(80);
        const int row = pick(25);
        const std::uint8_t attr = random_attr(rng);
        for (int c = col, end = std::min(80, col + 1 + pick(30)); c < end; ++c) {
            test::put_cell(page, c, row, static_cast<std::uint8_t>(pick(4) ? 'a' + pick(26) : rng()), attr);
        }
    } else if (what < 57) {  // the map view moves by one to ten rows, each new row drawn
        const bool up = pick(2);
        for (int n = pick(3) == 0 ? 5 : 1; n > 0; --n) {
            test::scroll_rect(page, 0, 0, 64, 23, up, 0x0F);
            for (int c = 0; c < 64; ++c)
                test::put_cell(page, c, up ? 23 : 0, static_cast<std::uint8_t>(rng()), random_attr(rng));
        }
    } else if (what < 65) {  // any rectangle, any direction
        const int left = pick(80);
        const int top = pick(25);
        const int right = left + pick(80 - left);
        const int bottom = top + pick(25 - top);
        test::scroll_rect(page, left, top, right, bottom, pick(2), random_attr(rng));
    } else if (what < 70) {
        test::fill_rect(page, 0, 0, 79, 24, pick(2) ? 0x07 : 0x0F);
    } else if (what < 76) {
        page.blink = !page.blink;
    } else if (what < 88) {
        page.cursor_col = static_cast<std::uint8_t>(pick(4) ? pick(80) : 79);
        page.cursor_row = static_cast<std::uint8_t>(pick(4) ? pick(25) : 24);
    } else if (what < 94) {  // the edges: the last column and the last row
        test::put_cell(page, 79, pick(25), static_cast<std::uint8_t>(rng()), random_attr(rng));
        test::put_cell(page, pick(80), 24, static_cast<std::uint8_t>(rng()), random_attr(rng));
    } else if (what < 97) {  // a resize or a return from a stop: the terminal is in any state
        vt.feed(kShellText);
        presenter.invalidate();
    } else {
        page = editor_page(rng);
    }
}

// Only ESC, CR and BS may go out; a line feed would become CR LF under the tty's output processing.
const std::string kUnexpectedControls = [] {
    std::string controls;
    for (char c = 0; c < 0x20; ++c) {
        if (c != '\x1b' && c != '\r' && c != '\b') controls += c;
    }
    return controls + '\x7f';
}();

struct ModeCase {
    ColourMode mode;
    int rows;
    int cols;
};

// Read as its name in the test's report, not as a dump of its bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    const char* const mode_names[] = {"None", "Basic16", "Palette256", "TrueColour"};
    *os << mode_names[static_cast<int>(c.mode)] << ' ' << c.cols << 'x' << c.rows;
}

class PresenterInVterm : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PresenterInVterm, ShowsThePageAfterRandomChanges) {
    const ModeCase param = GetParam();
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        VtermScreen vt(param.rows, param.cols);
        vt.feed(kShellText);
        Presenter presenter(param.mode);
        TextPage page = editor_page(rng);
        std::string out;
        out.reserve(Presenter::kMaxFrameBytes);
        for (int frame = 0; frame < 40; ++frame) {
            for (int n = 1 + static_cast<int>(rng() % 8); n > 0; --n) random_operation(page, presenter, vt, rng);
            out.clear();
            presenter.render(page, out);
            ASSERT_EQ(out.find_first_of(kUnexpectedControls), std::string::npos)
                << "seed " << seed << ", frame " << frame;
            vt.feed(out);
            ASSERT_EQ(vt.difference_from(page, param.mode), "") << "seed " << seed << ", frame " << frame;
        }
    }
}

std::string mode_case_name(const ::testing::TestParamInfo<ModeCase>& info) {
    const char* const mode_names[] = {"None", "Basic16", "Palette256", "TrueColour"};
    return std::string(mode_names[static_cast<int>(info.param.mode)]) + "_" + std::to_string(info.param.cols) + "x" +
           std::to_string(info.param.rows);
}

INSTANTIATE_TEST_SUITE_P(EveryColourMode, PresenterInVterm,
                         ::testing::Values(ModeCase{ColourMode::Basic16, 25, 80},
                                           ModeCase{ColourMode::Palette256, 25, 80},
                                           ModeCase{ColourMode::TrueColour, 25, 80}, ModeCase{ColourMode::None, 25, 80},
                                           // A bigger terminal: nothing may rely on the page's edge being the screen's.
                                           ModeCase{ColourMode::Basic16, 30, 100}, ModeCase{ColourMode::None, 27, 81}),
                         mode_case_name);

// FNV-1a over bytes, to pin a long output without storing it.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325u) {
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    return hash;
}

// For a terminal that has none of the short forms (a repeat of the last glyph, erasing in the
// default background without bce, scrolls by a count, line feeds), every byte stays as recorded
// here: the hash and length of all the frames of long random runs, in each colour mode, with and
// without bce, and in ASCII.
TEST(PresenterBytes, WithoutTheShortFormsTheBytesAreTheRecordedOnes) {
    struct Recorded {
        PresenterSettings settings;
        std::uint64_t hash;
        std::size_t length;
    };
    const Recorded cases[] = {
        {{.colours = ColourMode::Basic16}, 2629238619822931824u, 3009787},
        {{.colours = ColourMode::Palette256}, 6961352869562068985u, 5402459},
        {{.colours = ColourMode::TrueColour}, 16834112053704838055u, 7876421},
        {{.colours = ColourMode::None}, 10948651638104311917u, 1287960},
        {{.colours = ColourMode::None, .reverse_coloured_backgrounds = true}, 15140958474484622622u, 1677149},
        {{.colours = ColourMode::Basic16, .background_erase = true}, 15578307374129273244u, 2773385},
        {{.colours = ColourMode::Palette256, .background_erase = true, .reverse_coloured_backgrounds = true},
         12381740283773151764u,
         5166031},
        {{.colours = ColourMode::TrueColour, .background_erase = true}, 6323591429102678734u, 7639854},
        {{.colours = ColourMode::None, .background_erase = true, .reverse_coloured_backgrounds = true},
         12307389103952974153u,
         1567551},
        {{.colours = ColourMode::Basic16, .glyphs = GlyphForm::Ascii, .background_erase = true},
         16753769197550038446u,
         2455972},
    };
    for (const Recorded& c : cases) {
        std::uint64_t hash = fnv1a("");
        std::size_t length = 0;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::mt19937 rng(seed);
            VtermScreen vt(25, 80);
            Presenter presenter(c.settings);
            TextPage page = editor_page(rng);
            std::string out;
            for (int frame = 0; frame < 40; ++frame) {
                for (int n = 1 + static_cast<int>(rng() % 8); n > 0; --n) random_operation(page, presenter, vt, rng);
                out.clear();
                presenter.render(page, out);
                hash = fnv1a(out, hash);
                length += out.size();
            }
        }
        EXPECT_EQ(hash, c.hash) << "colours " << static_cast<int>(c.settings.colours) << " bce "
                                << c.settings.background_erase << " length " << length;
        EXPECT_EQ(length, c.length);
    }
}

// From a settled blank page (light grey on black, cursor top left), one small change each. The
// blanks went out with no foreground set, so the first glyph sets it.
struct BytesCase {
    const char* what;
    void (*change)(TextPage&);
    const char* want;
};

TEST(PresenterBytes, SmallChangesFromASettledScreen) {
    const BytesCase cases[] = {
        {"one cell", [](TextPage& p) { test::put_cell(p, 5, 3, 'A', 0x1F); }, "\x1b[4;6H\x1b[97;44mA\x1b[H"},
        {"a cell at the cursor, then back",
         [](TextPage& p) {
             p.blink = false;
             test::put_cell(p, 0, 0, 'B', 0xCF);
         },
         "\x1b[97;101mB\r"},
        {"the last column leaves the cursor unknown: an absolute move follows",
         [](TextPage& p) {
             test::put_cell(p, 79, 0, 'X', 0x07);
             test::put_cell(p, 0, 1, 'Y', 0x07);
         },
         "\x1b[80G\x1b[37mX\x1b[2HY\x1b[H"},
        {"the bottom right cell goes out with autowrap off", [](TextPage& p) { test::put_cell(p, 79, 24, 'Q', 0x07); },
         "\x1b[25;80H\x1b[37m\x1b[?7lQ\x1b[?7h\x1b[H"},
        {"a short gap is overwritten rather than jumped",
         [](TextPage& p) {
             test::put_cell(p, 10, 5, 'a', 0x07);
             test::put_cell(p, 12, 5, 'b', 0x07);
         },
         "\x1b[6;11H\x1b[37ma b\x1b[H"},
        {"bit 7 blinks while blinking is on", [](TextPage& p) { test::put_cell(p, 0, 0, '*', 0x8E); }, "\x1b[93;5m*\r"},
        {"a short move left is backspaces",
         [](TextPage& p) {
             test::put_cell(p, 5, 0, 'Z', 0x07);
             p.cursor_col = 3;
         },
         "\x1b[6G\x1b[37mZ\b\b\b"},
        {"only the cursor moves", [](TextPage& p) { p.cursor_col = 2, p.cursor_row = 1; }, "\x1b[2;3H"},
        {"nothing changes", [](TextPage&) {}, ""},
        {"a cell changed and changed back before the render",
         [](TextPage& p) {
             test::put_cell(p, 7, 4, 'W', 0x4E);
             test::put_cell(p, 7, 4, ' ', 0x07);
         },
         ""},
    };
    for (const BytesCase& c : cases) {
        Presenter presenter(ColourMode::Basic16);
        TextPage page;
        std::string out;
        presenter.render(page, out);
        c.change(page);
        out.clear();
        presenter.render(page, out);
        EXPECT_EQ(out, c.want) << c.what;
    }
}

// The map view's one-row move goes out as a scroll region, then only what still differs.
TEST(PresenterBytes, MapViewScrollUsesAScrollRegion) {
    std::mt19937 rng(7);
    TextPage page = editor_page(rng);
    for (bool up : {true, false}) {
        VtermScreen vt(25, 80);
        Presenter presenter(ColourMode::Basic16);
        std::string out;
        presenter.render(page, out);
        vt.feed(out);
        test::scroll_rect(page, 0, 0, 64, 23, up, 0x0F);
        for (int c = 0; c < 64; ++c)
            test::put_cell(page, c, up ? 23 : 0, static_cast<std::uint8_t>('A' + c % 26), 0x1E);
        out.clear();
        presenter.render(page, out);
        vt.feed(out);
        EXPECT_EQ(vt.difference_from(page, ColourMode::Basic16), "");
        EXPECT_NE(out.find(up ? "\x1b[1;24r\x1b[24H\x1b"
                                "D\x1b[r"
                              : "\x1b[1;24r\x1b[H\x1bM\x1b[r"),
                  std::string::npos)
            << out;
        EXPECT_LT(out.size(), 900u);
    }
}

}  // namespace
}  // namespace vellori
