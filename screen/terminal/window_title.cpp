// The window's title: escaped for the OSC that sets it, and sent once the screen is taken over,
// the terminal's own title saved first (its stack is a screen mode, so every way out gives it back).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "screen/terminal/terminal_state.h"

namespace vellori {
namespace {

using namespace tty;

// The length of the UTF-8 character at the start of text when it is a whole one beyond the C1
// controls (U+00A0 on, no surrogate, no longer form than needed), else 0.
std::size_t utf8_character(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    const std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    const std::uint8_t second = byte(1);
    const bool too_low =
        (lead == 0xC2 && second < 0xA0) || (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
    const bool too_high = (lead == 0xED && second >= 0xA0) || (lead == 0xF4 && second >= 0x90);
    return too_low || too_high ? 0 : length;
}

}  // namespace

std::size_t tty::escape_title(std::string_view title, bool utf8, std::span<char> out) {
    std::size_t size = 0;
    while (!title.empty()) {
        const auto byte = static_cast<std::uint8_t>(title[0]);
        const std::size_t character = byte >= 0x20 && byte < 0x7F ? 1 : utf8 ? utf8_character(title) : 0;
        const std::size_t needs = character > 0 ? character : 4;
        if (size + needs > out.size()) break;
        if (character > 0) {
            std::copy_n(title.begin(), character, out.begin() + static_cast<std::ptrdiff_t>(size));
        } else {
            std::array<char, 5> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02X", byte);
            std::copy_n(escape.begin(), 4, out.begin() + static_cast<std::ptrdiff_t>(size));
        }
        size += needs;
        title.remove_prefix(character > 0 ? character : 1);
    }
    return size;
}

// A title is kept until the screen is taken over; the one before it is saved once, before the
// first title of the screen goes out.
void Terminal::State::set_title(std::string_view wanted) {
    if (!title_stack) return;
    std::array<char, kTitleBytes> escaped{};
    const std::size_t length = escape_title(wanted, !ascii, escaped);
    if (std::string_view(escaped.data(), length) == std::string_view(title.data(), title_size)) return;
    title = escaped;
    title_size = length;
    if (!taken_over || modes != Modes::Raw) return;
    const std::size_t stack = at(ScreenModeId::TitleStack);
    if (g_mode_on[stack] == 0 && title_size > 0) {
        send(kScreenModes[stack].on);
        g_mode_on[stack] = 1;
    }
    send_title();
}

// In one write, so that a terminal never shows part of it.
void Terminal::State::send_title() {
    if (g_mode_on[at(ScreenModeId::TitleStack)] == 0) return;
    std::array<char, kTitleStart.size() + kTitleBytes + kTitleEnd.size()> bytes{};
    char* end = std::copy(kTitleStart.begin(), kTitleStart.end(), bytes.data());
    end = std::copy_n(title.data(), title_size, end);
    end = std::copy(kTitleEnd.begin(), kTitleEnd.end(), end);
    send({bytes.data(), static_cast<std::size_t>(end - bytes.data())});
}

}  // namespace vellori
