// The terminal profile over TERM values, against terminfo entries of the test's own compiled with
// tic into a temporary directory, with COLORTERM, NO_COLOR and the locale's character set.
#include "screen/terminal/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vellori {
namespace {

namespace fs = std::filesystem;

// Made-up terminals, one ability apart, so each row of the table below shows one choice.
constexpr const char* kEntries = R"(vellori-mono|addresses the cursor and has no colour,
	cols#80, lines#25, clear=\E[H\E[2J, cup=\E[%i%p1%d;%p2%dH,
vellori-eight|eight colours and erasing with the background,
	bce, colors#8, pairs#64, cup=\E[%i%p1%d;%p2%dH,
vellori-many|256 colours and cursor styles,
	colors#256, pairs#32767, cup=\E[%i%p1%d;%p2%dH, Ss=\E[%p1%d q,
vellori-direct|direct colour,
	colors#16777216, cup=\E[%i%p1%d;%p2%dH,
vellori-blind|no cursor addressing,
	cols#80, lines#24, bel=^G,
vellori-paper|a hard-copy terminal,
	hc, cup=\E[%i%p1%d;%p2%dH,
vellori-titled|the window title sequences of xterm,
	XT, cup=\E[%i%p1%d;%p2%dH,
vellori-settitle|a title set by the Ts extension,
	cup=\E[%i%p1%d;%p2%dH, Ts=\E]2;%p2%s^G,
vellori-status|a status line that is the window title,
	hs, cup=\E[%i%p1%d;%p2%dH, dsl=\E]2;^G, fsl=^G, tsl=\E]2;,
vellori-line|a status line on the screen,
	hs, cup=\E[%i%p1%d;%p2%dH, dsl=\E[?E, fsl=\E[?F, tsl=\E[?%p1%dT,
vellori-short|256 colours, bce and the short forms the presenter sends,
	bce, colors#256, pairs#32767, cup=\E[%i%p1%d;%p2%dH, cud1=^J, ech=\E[%p1%dX, indn=\E[%p1%dS,
	rep=%p1%c\E[%p2%{1}%-%db, rin=\E[%p1%dT,
vellori-other|the short forms, each in a form the presenter does not send,
	colors#8, cup=\E[%i%p1%d;%p2%dH, cud1=\E[B, ech=\E[%p1%dx, indn=\E[%p1%dS,
	rep=%p1%c\E[%p2%db,
)";

class TerminalProfileTest : public ::testing::Test {
protected:
    // ncurses finds its database once per process: the entries are there before the first look.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "vellori-terminfo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp_dir = pattern;
        const fs::path source = *temp_dir / "entries.src";
        std::ofstream(source) << kEntries;
        const std::string command = "tic -x -o '" + (*temp_dir / "db").string() + "' '" + source.string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        setenv("TERMINFO", (*temp_dir / "db").c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("TERMINFO");
        if (temp_dir) fs::remove_all(*temp_dir);
    }
    static std::optional<fs::path> temp_dir;
};

std::optional<fs::path> TerminalProfileTest::temp_dir;

constexpr const char* kUtf8 = "UTF-8";

struct ProfileCase {
    const char* term;
    const char* colorterm;
    const char* no_color;
    const char* codeset;
    const char* refusal;  // part of the message when refused, else null
    ColourMode colours;
    bool background_erase;
    bool cursor_style;
};

TEST_F(TerminalProfileTest, ChoicesByTerm) {
    using enum ColourMode;
    const ProfileCase cases[] = {
        {"vellori-mono", nullptr, nullptr, kUtf8, nullptr, None, false, false},
        {"vellori-eight", nullptr, nullptr, kUtf8, nullptr, Basic16, true, false},
        {"vellori-many", nullptr, nullptr, kUtf8, nullptr, Palette256, false, true},
        {"vellori-direct", nullptr, nullptr, kUtf8, nullptr, TrueColour, false, false},
        // COLORTERM speaks for the terminal program; NO_COLOR for the user, over everything.
        {"vellori-eight", "truecolor", nullptr, kUtf8, nullptr, TrueColour, true, false},
        {"vellori-eight", "24bit", nullptr, kUtf8, nullptr, TrueColour, true, false},
        {"vellori-eight", "yes", nullptr, kUtf8, nullptr, Basic16, true, false},
        {"vellori-many", "truecolor", "1", kUtf8, nullptr, None, false, true},
        {"vellori-many", nullptr, "", kUtf8, nullptr, Palette256, false, true},
        // Not in terminfo, but of a family the key decoder knows: the name says the colours,
        // and the background is never trusted to erase.
        {"xterm-vellori-future-256color", nullptr, nullptr, kUtf8, nullptr, Palette256, false, true},
        {"rxvt-vellori-future", nullptr, nullptr, kUtf8, nullptr, Basic16, false, false},
        {"vellori-blind", nullptr, nullptr, kUtf8, "TERM=vellori-blind cannot move the cursor", None, false, false},
        {"vellori-paper", nullptr, nullptr, kUtf8,
         "TERM=vellori-paper is unknown to terminfo, or cannot move the cursor", None, false, false},
        {"vellori-nowhere", nullptr, nullptr, kUtf8,
         "TERM=vellori-nowhere is unknown to terminfo, or cannot move the cursor", None, false, false},
        {nullptr, nullptr, nullptr, kUtf8, "TERM is not set", None, false, false},
        {"", nullptr, nullptr, kUtf8, "TERM is not set", None, false, false},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "TERM=" << (c.term ? c.term : "(unset)")
                                        << " COLORTERM=" << (c.colorterm ? c.colorterm : "(unset)")
                                        << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)"));
        TerminalProfile profile;
        std::string error;
        const bool ok = read_terminal_profile({c.term, c.colorterm, c.no_color, c.codeset}, profile, error);
        if (c.refusal != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(profile.presenter.colours, c.colours);
        EXPECT_EQ(profile.presenter.background_erase, c.background_erase);
        EXPECT_EQ(profile.cursor_style, c.cursor_style);
        EXPECT_EQ(profile.presenter.glyphs, GlyphForm::Utf8);
        EXPECT_TRUE(profile.presenter.reverse_coloured_backgrounds);
        EXPECT_TRUE(profile.notice.empty()) << profile.notice;
    }
}

// Each short form only where terminfo has it as the presenter writes it (SU only with SD), and
// none for a terminal whose entry has none of them, which then gets the bytes of one without.
// Inside tmux or screen, whose REP is not that of the outer terminal TERM may still name, only
// ASCII glyphs are repeated, or none.
TEST_F(TerminalProfileTest, ShortFormsByTerminfo) {
    const struct {
        const char* term;
        const char* tmux;
        const char* screen;
        Repeats repeat;
        bool short_forms;  // ECH, SU and SD, and line feeds
    } cases[] = {
        {"vellori-short", nullptr, nullptr, Repeats::All, true},
        {"vellori-short", "/tmp/tmux-1000/default,123,0", nullptr, Repeats::Ascii, true},
        {"vellori-short", "", nullptr, Repeats::All, true},
        {"vellori-short", nullptr, "123.pts-0.host", Repeats::None, true},
        {"vellori-other", nullptr, nullptr, Repeats::None, false},
        {"vellori-eight", nullptr, nullptr, Repeats::None, false},
        {"xterm-vellori-future-256color", nullptr, nullptr, Repeats::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.term << " TMUX=" << (c.tmux ? c.tmux : "(unset)")
                                        << " STY=" << (c.screen ? c.screen : "(unset)"));
        TerminalEnv env{c.term, nullptr, nullptr, kUtf8};
        env.tmux = c.tmux;
        env.screen = c.screen;
        TerminalProfile profile;
        std::string error;
        ASSERT_TRUE(read_terminal_profile(env, profile, error)) << error;
        const PresenterSettings& settings = profile.presenter;
        EXPECT_EQ(settings.repeat, c.repeat);
        EXPECT_EQ(settings.erase_characters, c.short_forms);
        EXPECT_EQ(settings.scroll_by_count, c.short_forms);
        EXPECT_EQ(settings.line_feed, c.short_forms);
    }
}

// The window title only where a title sequence is known to be taken as one: a status line on
// the screen, or a terminal of no such family unknown to terminfo, would show it as text.
TEST_F(TerminalProfileTest, TitleStackByTerm) {
    const struct {
        const char* term;
        bool title_stack;
    } cases[] = {
        {"vellori-mono", false},        {"vellori-titled", true},         {"vellori-settitle", true},
        {"vellori-status", true},       {"vellori-line", false},          {"xterm-vellori-future", true},
        {"tmux-vellori-future", true},  {"vte-vellori-future", true},     {"gnome-vellori-future", true},
        {"rxvt-vellori-future", false}, {"screen-vellori-future", false}, {"linux-vellori-future", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        TerminalProfile profile;
        std::string error;
        ASSERT_TRUE(read_terminal_profile({c.term, nullptr, nullptr, kUtf8}, profile, error)) << error;
        EXPECT_EQ(profile.title_stack, c.title_stack);
    }
}

TEST_F(TerminalProfileTest, GlyphsByCharacterSet) {
    const struct {
        const char* codeset;
        GlyphForm glyphs;
    } cases[] = {
        {"UTF-8", GlyphForm::Utf8},
        {"ANSI_X3.4-1968", GlyphForm::Ascii},
        {"ISO-8859-1", GlyphForm::Ascii},
        {nullptr, GlyphForm::Ascii},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeset ? c.codeset : "(unknown)");
        TerminalProfile profile;
        std::string error;
        ASSERT_TRUE(read_terminal_profile({"vellori-eight", nullptr, nullptr, c.codeset}, profile, error)) << error;
        EXPECT_EQ(profile.presenter.glyphs, c.glyphs);
        if (c.glyphs == GlyphForm::Utf8) {
            EXPECT_TRUE(profile.notice.empty());
        } else {
            EXPECT_NE(profile.notice.find("not UTF-8 ("), std::string::npos) << profile.notice;
            EXPECT_NE(profile.notice.find(c.codeset ? c.codeset : "unknown"), std::string::npos) << profile.notice;
        }
    }
}

// The codeset comes from the locale variables, as a program that called setlocale would see it.
TEST_F(TerminalProfileTest, CodesetFollowsTheLocaleVariables) {
    const char* saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_STREQ(current_terminal_env().codeset, "UTF-8");
    setenv("LC_ALL", "C", 1);
    EXPECT_STRNE(current_terminal_env().codeset, "UTF-8");
    if (saved) {
        setenv("LC_ALL", before.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

// A locale the variables name but the system lacks leaves the C library in the C locale: the
// notice names it, rather than calling a UTF-8 locale "not UTF-8".
TEST_F(TerminalProfileTest, ALocaleThatIsNotAvailableIsNamed) {
    const char* saved = std::getenv("LC_ALL");
    const std::string before = saved ? saved : "";
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    const TerminalEnv env = current_terminal_env();
    const std::string missing = env.missing_locale ? env.missing_locale : "";
    if (saved) {
        setenv("LC_ALL", before.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    EXPECT_EQ(env.codeset, nullptr);
    TerminalProfile profile;
    std::string error;
    ASSERT_TRUE(
        read_terminal_profile({"vellori-eight", nullptr, nullptr, env.codeset, missing.c_str()}, profile, error))
        << error;
    EXPECT_EQ(profile.presenter.glyphs, GlyphForm::Ascii);
    EXPECT_EQ(profile.notice, "the locale xx_NOWHERE.UTF-8 is not available: the glyphs are shown in ASCII");
}

}  // namespace
}  // namespace vellori
