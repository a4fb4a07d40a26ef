// A terminal too small for the page: the refusal at the start and the notice shown meanwhile, each
// naming the fix, and text broken into lines of the width a terminal has.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "screen/terminal/terminal_state.h"

namespace vellori {
namespace tty {
namespace {

// The notice's line that says why the keys do nothing meanwhile (see Terminal::page_shown).
constexpr std::string_view kKeysIgnored = "Keys are ignored until it is larger";

// The blank a line of text is best broken at within width columns, or npos: after ": " or "; "
// when that leaves the line at least half full, as the clause then stays whole, else the last.
std::size_t break_at(std::string_view text, std::size_t width) {
    std::size_t blank = std::string_view::npos;
    std::size_t after_mark = std::string_view::npos;
    for (std::size_t i = 1; i <= width && i < text.size(); ++i) {
        if (text[i] != ' ') continue;
        blank = i;
        if ((text[i - 1] == ':' || text[i - 1] == ';') && 2 * i > width) after_mark = i;
    }
    return after_mark != std::string_view::npos ? after_mark : blank;
}

// The sentences of the notice, in the order they stand.
struct NoticeText {
    std::array<char, 64> needs{};
    std::array<char, 96> fix{};
    std::array<std::string_view, 3> sentences;

    explicit NoticeText(const Size& size) {
        const int needs_length =
            std::snprintf(needs.data(), needs.size(), "Vellori needs %dx%d; this terminal is %dx%d", kScreenCols,
                          kScreenRows, size.cols, size.rows);
        const int fix_length = window_fix(size, fix.data(), fix.size());
        fix[0] = 'M';
        sentences = {std::string_view(needs.data(), fitted(needs_length, needs.size())), kKeysIgnored,
                     std::string_view(fix.data(), fitted(fix_length, fix.size()))};
    }
    static std::size_t fitted(int length, std::size_t room) {
        return std::min(static_cast<std::size_t>(std::max(length, 0)), room - 1);
    }
};

// Which of the sentences the notice shows, most first: when the rows hold too few lines, the
// keys' line goes, then the first, so that the fix is always there.
constexpr std::array<std::array<bool, 3>, 3> kNoticeChoices = {{
    {true, true, true},
    {true, false, true},
    {false, false, true},
}};

int lines_for(std::string_view text, std::size_t width) {
    int lines = 0;
    for (; !text.empty(); ++lines) text.remove_prefix(next_line(text, width).rest);
    return lines;
}

}  // namespace

LineBreak next_line(std::string_view text, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    if (text.size() <= width) return {text.size(), text.size()};
    const std::size_t at = break_at(text, width);
    if (at == std::string_view::npos) return {width, width};  // a word longer than the line: cut
    std::size_t rest = at;
    while (rest < text.size() && text[rest] == ' ') ++rest;
    return {at, rest};
}

int window_fix(const Size& size, char* out, std::size_t room) {
    const int wider = std::max(kScreenCols - size.cols, 0);
    const int taller = std::max(kScreenRows - size.rows, 0);
    std::array<char, 32> columns{};
    std::array<char, 32> rows{};
    if (wider > 0)
        std::snprintf(columns.data(), columns.size(), wider == 1 ? "one column wider" : "%d columns wider", wider);
    if (taller > 0) std::snprintf(rows.data(), rows.size(), taller == 1 ? "one row taller" : "%d rows taller", taller);
    return std::snprintf(out, room, "make the window %s%s%s", columns.data(), wider > 0 && taller > 0 ? " and " : "",
                         rows.data());
}

std::string too_small_message(const Size& size) {
    std::array<char, 96> fix{};
    window_fix(size, fix.data(), fix.size());
    return "this terminal is " + size.text() + "; Vellori needs " + std::to_string(kScreenCols) + "x" +
           std::to_string(kScreenRows) + ": " + fix.data();
}

// Each sentence on lines of its own, one column narrower than the terminal (text in the last
// column would wrap or scroll), on as many rows as it has.
void append_small_notice(std::string& frame, const Size& size) {
    const NoticeText notice(size);
    const std::size_t width = static_cast<std::size_t>(std::max(size.cols - 1, 1));
    const auto* choice = std::find_if(kNoticeChoices.begin(), kNoticeChoices.end(), [&](const auto& shown) {
        int lines = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) lines += shown[i] ? lines_for(notice.sentences[i], width) : 0;
        return lines <= size.rows;
    });
    if (choice == kNoticeChoices.end()) choice = &kNoticeChoices.back();
    int row = 0;
    for (std::size_t i = 0; i < notice.sentences.size(); ++i) {
        if (!(*choice)[i]) continue;
        for (std::string_view text = notice.sentences[i]; !text.empty() && row < size.rows; ++row) {
            const LineBreak line = next_line(text, width);
            if (row > 0) {
                std::array<char, 16> move{};
                const int length = std::snprintf(move.data(), move.size(), "\x1b[%d;1H", row + 1);
                frame.append(move.data(), static_cast<std::size_t>(length));
            }
            frame.append(text.substr(0, line.length));
            text.remove_prefix(line.rest);
        }
    }
}

}  // namespace tty

std::string wrap_to_width(std::string_view text, int width, int indent) {
    const auto columns = static_cast<std::size_t>(std::max(width, 1));
    // A narrow terminal keeps its few columns for the words.
    const auto margin = static_cast<std::size_t>(width - indent >= 30 ? indent : 0);
    std::string wrapped;
    for (std::size_t room = columns; !text.empty(); room = columns - margin) {
        if (room != columns) wrapped.append(margin, ' ');
        const tty::LineBreak line = tty::next_line(text, room);
        wrapped.append(text.substr(0, line.length));
        wrapped.push_back('\n');
        text.remove_prefix(line.rest);
    }
    return wrapped;
}

}  // namespace vellori
