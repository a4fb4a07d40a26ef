// The presenter's output played into libvterm: after any sequence of page changes and renders,
// the emulated terminal shows exactly the page, in every colour mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "page_ops.h"
#include "recorded_run.h"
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

// Runs of one glyph in one colour, as floors and walls give, broken here and there by another
// cell (an object): what REP and writing over are for. Otherwise a random operation as above.
void operation_with_runs(TextPage& page, Presenter& presenter, VtermScreen& vt, std::mt19937& rng) {
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    if (pick(4) != 0) return random_operation(page, presenter, vt, rng);
    const std::uint8_t glyphs[] = {0xB1, 0xDB, '.', ' ', 0x01, 0xFA};
    const std::uint8_t glyph = glyphs[pick(std::size(glyphs))];
    const std::uint8_t attr = random_attr(rng);
    const int row = pick(25);
    const int first = pick(4) == 0 ? 0 : pick(80);
    const int last = pick(3) == 0 ? 79 : first + pick(80 - first);
    for (int c = first; c <= last; ++c) {
        if (pick(6) == 0) {
            test::put_cell(page, c, row, static_cast<std::uint8_t>(rng()), random_attr(rng));
        } else {
            test::put_cell(page, c, row, glyph, pick(10) == 0 ? random_attr(rng) : attr);
        }
    }
}

// Only ESC, CR and BS may go out, and a line feed where the settings allow it; otherwise a line
// feed would become CR LF under the tty's output processing.
std::string unexpected_controls(bool line_feed) {
    std::string controls;
    for (char c = 0; c < 0x20; ++c) {
        if (c != '\x1b' && c != '\r' && c != '\b' && (c != '\n' || !line_feed)) controls += c;
    }
    return controls + '\x7f';
}

// Empty when every REP in out comes right after a glyph, as REP repeats the graphic character
// before it (an escape sequence or a control between them would leave nothing, or something else,
// to repeat on some terminals); otherwise where one does not.
std::string repeat_not_after_glyph(const std::string& out) {
    bool after_glyph = false;
    for (std::size_t i = 0; i < out.size();) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte != 0x1b) {
            after_glyph = byte >= 0x20;
            i += byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            continue;
        }
        std::size_t end = i + 1;
        if (end < out.size() && out[end] == '[') {
            ++end;
            while (end < out.size() && (static_cast<unsigned char>(out[end]) < 0x40 || out[end] > 0x7E)) ++end;
        }
        if (end < out.size() && out[end] == 'b' && out[i + 1] == '[' && !after_glyph)
            return "a repeat at byte " + std::to_string(i) + " after no glyph";
        after_glyph = false;
        i = end + 1;
    }
    return {};
}

struct ModeCase {
    ColourMode mode;
    int rows;
    int cols;
    bool short_forms = false;  // REP, ECH in the default background, SU and SD, and line feeds
    bool background_erase = false;
};

PresenterSettings settings_of(const ModeCase& c) {
    return {.colours = c.mode,
            .background_erase = c.background_erase,
            .repeat = c.short_forms ? Repeats::All : Repeats::None,
            .erase_characters = c.short_forms,
            .scroll_by_count = c.short_forms,
            .line_feed = c.short_forms};
}

std::string mode_case_name(const ModeCase& c) {
    const char* const mode_names[] = {"None", "Basic16", "Palette256", "TrueColour"};
    return std::string(mode_names[static_cast<int>(c.mode)]) + "_" + std::to_string(c.cols) + "x" +
           std::to_string(c.rows) + (c.short_forms ? "_ShortForms" : "") + (c.background_erase ? "_Bce" : "");
}

// Read as its name in the test's report, not as a dump of its bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << mode_case_name(c); }

class PresenterInVterm : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PresenterInVterm, ShowsThePageAfterRandomChanges) {
    const ModeCase param = GetParam();
    const std::string unexpected = unexpected_controls(param.short_forms);
    const auto operation = param.short_forms ? &operation_with_runs : &random_operation;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        VtermScreen vt(param.rows, param.cols);
        vt.feed(kShellText);
        Presenter presenter(settings_of(param));
        TextPage page = editor_page(rng);
        std::string out;
        out.reserve(Presenter::kMaxFrameBytes);
        for (int frame = 0; frame < 40; ++frame) {
            for (int n = 1 + static_cast<int>(rng() % 8); n > 0; --n) operation(page, presenter, vt, rng);
            out.clear();
            presenter.render(page, out);
            ASSERT_EQ(out.find_first_of(unexpected), std::string::npos) << "seed " << seed << ", frame " << frame;
            ASSERT_EQ(repeat_not_after_glyph(out), "") << "seed " << seed << ", frame " << frame;
            vt.feed(out);
            ASSERT_EQ(vt.difference_from(page, param.mode), "") << "seed " << seed << ", frame " << frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryColourMode, PresenterInVterm,
    ::testing::Values(ModeCase{ColourMode::Basic16, 25, 80}, ModeCase{ColourMode::Palette256, 25, 80},
                      ModeCase{ColourMode::TrueColour, 25, 80}, ModeCase{ColourMode::None, 25, 80},
                      // A bigger terminal: nothing may rely on the page's edge being the screen's.
                      ModeCase{ColourMode::Basic16, 30, 100}, ModeCase{ColourMode::None, 27, 81},
                      // Every short form, with and without bce.
                      ModeCase{ColourMode::Basic16, 25, 80, true}, ModeCase{ColourMode::Palette256, 25, 80, true, true},
                      ModeCase{ColourMode::TrueColour, 25, 80, true}, ModeCase{ColourMode::None, 25, 80, true},
                      ModeCase{ColourMode::None, 25, 80, true, true},
                      ModeCase{ColourMode::Basic16, 30, 100, true, true}),
    [](const ::testing::TestParamInfo<ModeCase>& c) { return mode_case_name(c.param); });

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
        {{.colours = ColourMode::Basic16}, 6604924332510272037u, 2641773},
        {{.colours = ColourMode::Palette256}, 4380054595243337634u, 4723683},
        {{.colours = ColourMode::TrueColour}, 9069070367428069982u, 6870722},
        {{.colours = ColourMode::None}, 18215075568671204578u, 1137967},
        {{.colours = ColourMode::None, .reverse_coloured_backgrounds = true}, 18315168970799000092u, 1471975},
        {{.colours = ColourMode::Basic16, .background_erase = true}, 12122040688266079673u, 2428151},
        {{.colours = ColourMode::Palette256, .background_erase = true, .reverse_coloured_backgrounds = true},
         2199014247713555674u,
         4509852},
        {{.colours = ColourMode::TrueColour, .background_erase = true}, 10943238449016265271u, 6656451},
        {{.colours = ColourMode::None, .background_erase = true, .reverse_coloured_backgrounds = true},
         9676169494104835247u,
         1376599},
        {{.colours = ColourMode::Basic16, .glyphs = GlyphForm::Ascii, .background_erase = true},
         16737495277444196855u,
         2193292},
    };
    for (const Recorded& c : cases) {
        std::uint64_t hash = fnv1a("");
        std::size_t length = 0;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            test::RecordedRun run(seed);
            Presenter presenter(c.settings);
            TextPage page = run.page();
            std::string out;
            for (int frame = 0; frame < 40; ++frame) {
                for (int n = 1 + run.pick(8); n > 0; --n) run.change(page, presenter);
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

// With the short forms, from a settled page (blank in light grey on black unless before wrote on
// it): each change's exact bytes, each also played into libvterm.
struct ShortFormCase {
    const char* what;
    ColourMode mode;
    Repeats repeat;
    void (*before)(TextPage&);
    void (*change)(TextPage&);
    const char* want;
};

TEST(PresenterBytes, ShortFormsFromASettledScreen) {
    const auto alphabet = [](TextPage& p) {
        test::put_text(p, 0, 0, "abcdefghijklmnopqrstuvwxyz", 0x07);
        test::put_text(p, 0, 1, "abcdefghijklmnopqrstuvwxyz", 0x07);
    };
    const ShortFormCase cases[] = {
        {"a run of one glyph is repeated", ColourMode::Basic16, Repeats::All, nullptr,
         [](TextPage& p) { test::put_text(p, 10, 5, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0x07); },
         "\x1b[6;11H\x1b[37mx\x1b[29b\x1b[H"},
        {"a glyph of three bytes is repeated whole", ColourMode::Basic16, Repeats::All, nullptr,
         [](TextPage& p) {
             for (int c = 10; c < 14; ++c) test::put_cell(p, c, 5, 0xDB, 0x06);
         },
         "\x1b[6;11H\x1b[33m█\x1b[3b\x1b[H"},
        {"repeating only ASCII, as inside tmux", ColourMode::Basic16, Repeats::Ascii, nullptr,
         [](TextPage& p) {
             for (int c = 10; c < 14; ++c) test::put_cell(p, c, 5, 0xDB, 0x06);
             test::put_text(p, 10, 6, "......", 0x06);
         },
         "\x1b[6;11H\x1b[33m████\n\x1b[4D.\x1b[5b\x1b[H"},
        {"a repeat stops short of the column before the last, which is written", ColourMode::Basic16, Repeats::All,
         nullptr,
         [](TextPage& p) {
             test::put_text(p, 70, 2, "=========", 0x07);
             test::put_cell(p, 79, 2, 'Z', 0x07);
         },
         "\x1b[3;71H\x1b[37m=\x1b[7b=Z\x1b[H"},
        {"a cell amid a run is repeated over, then written", ColourMode::Basic16, Repeats::All, nullptr,
         [](TextPage& p) {
             test::put_text(p, 0, 3, "aaaaaaXaaaaaaaa", 0x1E);
             test::put_cell(p, 6, 3, 'X', 0x4F);
             test::put_cell(p, 0, 4, 'q', 0x07);
         },
         "\n\n\n\x1b[93;44ma\x1b[14b\x1b[7G\x1b[97;41mX\n\r\x1b[37;40mq\x1b[H"},
        {"line feeds move down", ColourMode::Basic16, Repeats::All, nullptr,
         [](TextPage& p) {
             test::put_cell(p, 0, 1, 'A', 0x07);
             test::put_cell(p, 1, 3, 'B', 0x07);
         },
         "\n\x1b[37mA\n\nB\x1b[H"},
        {"blanks in the default background are erased without bce", ColourMode::None, Repeats::All, alphabet,
         [](TextPage& p) {
             test::fill_rect(p, 0, 0, 79, 0, 0x07);
             test::fill_rect(p, 0, 1, 20, 1, 0x07);
         },
         "\x1b[K\n\x1b[21X\x1bM"},
        {"blanks on black are written without bce", ColourMode::Basic16, Repeats::All, alphabet,
         [](TextPage& p) { test::fill_rect(p, 0, 0, 25, 0, 0x07); }, " \x1b[25b\r"},
    };
    for (const ShortFormCase& c : cases) {
        Presenter presenter(PresenterSettings{.colours = c.mode,
                                              .repeat = c.repeat,
                                              .erase_characters = true,
                                              .scroll_by_count = true,
                                              .line_feed = true});
        TextPage page;
        if (c.before != nullptr) c.before(page);
        std::string out;
        presenter.render(page, out);
        VtermScreen vt(25, 80);
        vt.feed(out);
        c.change(page);
        out.clear();
        presenter.render(page, out);
        vt.feed(out);
        EXPECT_EQ(out, c.want) << c.what;
        EXPECT_EQ(vt.difference_from(page, c.mode), "") << c.what;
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

// With SU and SD the region moves by a count, with no move to its edge; with line feeds alone a
// line feed at the bottom margin scrolls it up.
TEST(PresenterBytes, MapViewScrollByACountOrALineFeed) {
    const struct {
        bool scroll_by_count;
        bool up;
        const char* scroll;
    } cases[] = {
        {true, true, "\x1b[1;24r\x1b[S\x1b[r"},
        {true, false, "\x1b[1;24r\x1b[T\x1b[r"},
        {false, true, "\x1b[1;24r\x1b[24H\n\x1b[r"},
        {false, false, "\x1b[1;24r\x1b[H\x1bM\x1b[r"},
    };
    for (const auto& c : cases) {
        std::mt19937 rng(7);
        TextPage page = editor_page(rng);
        VtermScreen vt(25, 80);
        Presenter presenter(
            PresenterSettings{.colours = ColourMode::Basic16, .scroll_by_count = c.scroll_by_count, .line_feed = true});
        std::string out;
        presenter.render(page, out);
        vt.feed(out);
        test::scroll_rect(page, 0, 0, 64, 23, c.up, 0x0F);
        for (int col = 0; col < 64; ++col)
            test::put_cell(page, col, c.up ? 23 : 0, static_cast<std::uint8_t>('A' + col % 26), 0x1E);
        out.clear();
        presenter.render(page, out);
        vt.feed(out);
        EXPECT_EQ(vt.difference_from(page, ColourMode::Basic16), "");
        EXPECT_NE(out.find(c.scroll), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace vellori
