// The terminal's abilities from its terminfo entry (through libtinfo, without curses' screen
// handling), the locale's character set, and COLORTERM and NO_COLOR.
#include "screen/terminal/profile.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

// Last: it defines short macros (lines, columns, ...) that no header after it should see.
#include <term.h>

namespace vellori {
namespace {

// Name prefixes of the terminals whose key sequences the decoder knows. A TERM of one of these
// families that terminfo does not know (a newer name, a missing entry) is still used, with the
// colours its name says and the safe choices for the rest.
constexpr std::array<std::string_view, 7> kKnownFamilies = {"xterm", "vte", "rxvt", "linux", "screen", "tmux", "gnome"};
// Of those, the families that take DECSCUSR, and those that keep a stack of window titles.
constexpr std::array<std::string_view, 3> kCursorStyleFamilies = {"xterm", "vte", "tmux"};
constexpr std::array<std::string_view, 4> kTitleStackFamilies = {"xterm", "vte", "tmux", "gnome"};

// The variables that name the locale of the character set, the first one set counting.
constexpr std::array<const char*, 3> kLocaleVariables = {"LC_ALL", "LC_CTYPE", "LANG"};

// terminfo's colour count to a colour mode, the first row whose minimum it reaches.
struct ColourCount {
    int at_least;
    ColourMode mode;
};
constexpr std::array<ColourCount, 3> kColourCounts = {{
    {1 << 24, ColourMode::TrueColour},
    {256, ColourMode::Palette256},
    {8, ColourMode::Basic16},
}};

std::string_view text(const char* value) { return value ? std::string_view(value) : std::string_view(); }

template <std::size_t N>
bool of_family(std::string_view term, const std::array<std::string_view, N>& families) {
    for (std::string_view family : families) {
        if (term.starts_with(family)) return true;
    }
    return false;
}

ColourMode mode_for_colours(int colours) {
    for (const ColourCount& row : kColourCounts) {
        if (colours >= row.at_least) return row.mode;
    }
    return ColourMode::None;
}

bool utf8_codeset(std::string_view codeset) { return codeset == "UTF-8" || codeset == "utf8"; }

// What terminfo says of term; false when it has no entry for it.
struct TerminfoFacts {
    bool addressable = false;  // cup, and not a hard-copy terminal
    int colours = -1;
    bool background_erase = false;
    bool cursor_style = false;  // the Ss extension
    bool title_stack = false;
    // The short forms, each only in the form the presenter sends it.
    bool repeat = false;
    bool erase_characters = false;
    bool scroll_by_count = false;
    bool line_feed = false;
};

// Whether a terminfo string is an OSC, as a status line that is the window's title is.
bool is_osc(const char* value) { return value != nullptr && std::string_view(value).starts_with("\x1b]"); }

// The short forms as the presenter writes them: a terminfo entry that has one in another form
// does not get it.
struct ShortForm {
    const char* name;
    std::string_view value;
    bool TerminfoFacts::*fact;
};
constexpr std::array<ShortForm, 5> kShortForms = {{
    {"rep", "%p1%c\x1b[%p2%{1}%-%db", &TerminfoFacts::repeat},
    {"ech", "\x1b[%p1%dX", &TerminfoFacts::erase_characters},
    {"indn", "\x1b[%p1%dS", &TerminfoFacts::scroll_by_count},
    {"rin", "\x1b[%p1%dT", &TerminfoFacts::scroll_by_count},
    {"cud1", "\n", &TerminfoFacts::line_feed},
}};

bool terminfo_facts(const char* term, TerminfoFacts& facts) {
    int status = 0;
    // The descriptor is only asked for its size, which the terminal reads itself later.
    if (setupterm(term, STDOUT_FILENO, &status) != 0) return false;
    const auto string_of = [](const char* name) -> const char* {
        const char* value = tigetstr(name);
        return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
    };
    const auto string_cap = [&](const char* name) { return string_of(name) != nullptr; };
    facts.addressable = string_cap("cup") && tigetflag("hc") <= 0;
    facts.colours = tigetnum("colors");
    facts.background_erase = tigetflag("bce") > 0;
    facts.cursor_style = string_cap("Ss");
    // The XT flag says xterm's title sequences are understood, and so does the Ts extension; a
    // status line that is the title (tsl an OSC, ended by fsl) is the window title of such a
    // terminal. A status line of any other kind is a line of the screen: no title at all then.
    facts.title_stack = tigetflag("XT") > 0 || string_cap("Ts") || (is_osc(string_of("tsl")) && string_cap("fsl"));
    // A fact holds when every form for it is there as written (SU is only used with SD).
    for (const ShortForm& form : kShortForms) facts.*form.fact = true;
    for (const ShortForm& form : kShortForms) {
        if (!string_cap(form.name) || tigetstr(form.name) != form.value) facts.*form.fact = false;
    }
    del_curterm(cur_term);
    return true;
}

}  // namespace

TerminalEnv current_terminal_env() {
    TerminalEnv env;
    env.term = std::getenv("TERM");
    env.colorterm = std::getenv("COLORTERM");
    env.no_color = std::getenv("NO_COLOR");
    env.tmux = std::getenv("TMUX");
    env.screen = std::getenv("STY");
    // A locale object of its own, so that the program's own C locale stays as it is.
    if (const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        static std::array<char, 64> codeset{};
        const std::string_view name = nl_langinfo_l(CODESET, locale);
        const std::size_t length = std::min(name.size(), codeset.size() - 1);
        std::copy_n(name.begin(), length, codeset.begin());
        codeset[length] = '\0';
        env.codeset = codeset.data();
        freelocale(locale);
    } else {
        // The C library then works in the C locale, but the user asked for this one by name.
        for (const char* variable : kLocaleVariables) {
            const char* name = std::getenv(variable);
            if (name == nullptr || *name == '\0') continue;
            env.missing_locale = name;
            break;
        }
    }
    return env;
}

bool read_terminal_profile(const TerminalEnv& env, TerminalProfile& profile, std::string& error) {
    const std::string_view term = text(env.term);
    if (term.empty()) {
        error = "TERM is not set; Vellori needs a terminal that can move its cursor";
        return false;
    }
    // ncurses refuses hard-copy and generic types as it refuses names it has no entry for. The
    // messages stay within an 80-column line for the usual names.
    TerminfoFacts facts;
    if (terminfo_facts(env.term, facts)) {
        if (!facts.addressable) {
            error = "TERM=" + std::string(term) + " cannot move the cursor; set TERM to your terminal's type";
            return false;
        }
    } else if (of_family(term, kKnownFamilies)) {
        facts.colours = term.find("256col") != std::string_view::npos ? 256 : 8;
        facts.cursor_style = of_family(term, kCursorStyleFamilies);
        facts.title_stack = of_family(term, kTitleStackFamilies);
    } else {
        error = "TERM=" + std::string(term) + " is unknown to terminfo, or cannot move the cursor";
        return false;
    }

    PresenterSettings& settings = profile.presenter;
    const std::string_view colorterm = text(env.colorterm);
    if (!text(env.no_color).empty()) {
        settings.colours = ColourMode::None;
    } else if (colorterm == "truecolor" || colorterm == "24bit") {
        settings.colours = ColourMode::TrueColour;
    } else {
        settings.colours = mode_for_colours(facts.colours);
    }
    settings.reverse_coloured_backgrounds = true;
    settings.background_erase = facts.background_erase;
    // Inside tmux or screen the outer terminal's TERM is often kept: tmux repeats only ASCII
    // glyphs, and screen none.
    settings.repeat = !facts.repeat || !text(env.screen).empty() ? Repeats::None
                      : text(env.tmux).empty()                   ? Repeats::All
                                                                 : Repeats::Ascii;
    settings.erase_characters = facts.erase_characters;
    settings.scroll_by_count = facts.scroll_by_count;
    settings.line_feed = facts.line_feed;
    profile.cursor_style = facts.cursor_style;
    profile.title_stack = facts.title_stack;

    const std::string_view codeset = text(env.codeset);
    if (utf8_codeset(codeset)) {
        settings.glyphs = GlyphForm::Utf8;
        profile.notice.clear();
    } else {
        settings.glyphs = GlyphForm::Ascii;
        const std::string_view missing = text(env.missing_locale);
        profile.notice = codeset.empty() && !missing.empty()
                             ? "the locale " + std::string(missing) + " is not available: the glyphs are shown in ASCII"
                             : "the locale is not UTF-8 (" + std::string(codeset.empty() ? "unknown" : codeset) +
                                   "): the glyphs are shown in ASCII";
    }
    return true;
}

}  // namespace vellori
