// Picks how colours are sent from the environment the terminal runs in.
#include <string_view>

#include "screen/presenter/presenter.h"

namespace vellori {

ColourMode colour_mode_from_env(const char* term, const char* colorterm, const char* no_color) {
    const auto text = [](const char* value) { return value ? std::string_view(value) : std::string_view(); };
    if (!text(no_color).empty()) return ColourMode::None;
    if (text(colorterm) == "truecolor" || text(colorterm) == "24bit") return ColourMode::TrueColour;
    if (text(term).find("256col") != std::string_view::npos) return ColourMode::Palette256;
    return ColourMode::Basic16;
}

}  // namespace vellori
