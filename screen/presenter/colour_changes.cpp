// Colour changes: the SGR parameters that name each CGA colour in the colour mode, and the
// shortest SGR from one pen to the next, reset and set or changed in place.
#include <algorithm>

#include "screen/presenter/colours.h"
#include "screen/presenter/escape_bytes.h"
#include "screen/presenter/presenter.h"

namespace vellori {

using presenter_bytes::kEscape;

void Presenter::name_colours() {
    for (int cga = 0; cga < 16; ++cga) {
        Seq& fg = fg_params_[cga];
        Seq& bg = bg_params_[cga];
        const Rgb rgb = kCgaRgb[cga];
        const int sgr_number = sgr_colour_number(cga);
        switch (mode_) {
        case ColourMode::Basic16:
            fg.number(sgr_number < 8 ? 30 + sgr_number : 90 + sgr_number - 8);
            bg.number(sgr_number < 8 ? 40 + sgr_number : 100 + sgr_number - 8);
            break;
        case ColourMode::Palette256:
            fg.put("38;5;");
            fg.number(nearest_palette_index(cga));
            bg.put("48;5;");
            bg.number(nearest_palette_index(cga));
            break;
        case ColourMode::TrueColour:
            for (Seq* seq : {&fg, &bg}) {
                seq->put(seq == &fg ? "38;2;" : "48;2;");
                seq->number(rgb.r);
                seq->put(';');
                seq->number(rgb.g);
                seq->put(';');
                seq->number(rgb.b);
            }
            break;
        case ColourMode::None:
            break;
        }
    }
    // CSI, the parameters and the final byte; without colour a switch of reverse video.
    pen_cost_ = static_cast<CellKey>(3 + (mode_ == ColourMode::None ? 1 : fg_params_[7].length));
}

void Presenter::append_sgr_params(std::string& out, const Pen& from, const Pen& to, bool from_reset) const {
    bool first = true;
    auto param = [&out, &first](std::string_view text) {
        if (!first) out.push_back(';');
        out.append(text);
        first = false;
    };
    const Pen base = from_reset ? Pen{} : from;
    if (from_reset && !(to == Pen{})) param("0");
    if (to.fg != base.fg) param(to.fg < 0 ? "39" : fg_params_[to.fg].view());
    if (to.bg != base.bg) param(to.bg < 0 ? "49" : bg_params_[to.bg].view());
    if (to.blink != base.blink) param(to.blink ? "5" : "25");
    if (to.reverse != base.reverse) param(to.reverse ? "7" : "27");
    if (to.underline != base.underline) param(to.underline ? "4" : "24");
}

// The bytes of the parameters append_sgr_params would write, without writing them.
std::size_t Presenter::sgr_params_length(const Pen& from, const Pen& to, bool from_reset) const {
    std::size_t length = 0;
    int params = 0;
    const auto param = [&length, &params](std::size_t bytes) {
        length += bytes;
        ++params;
    };
    const Pen base = from_reset ? Pen{} : from;
    if (from_reset && !(to == Pen{})) param(1);
    if (to.fg != base.fg) param(to.fg < 0 ? 2 : fg_params_[to.fg].length);
    if (to.bg != base.bg) param(to.bg < 0 ? 2 : bg_params_[to.bg].length);
    if (to.blink != base.blink) param(to.blink ? 1 : 2);
    if (to.reverse != base.reverse) param(to.reverse ? 1 : 2);
    if (to.underline != base.underline) param(to.underline ? 1 : 2);
    return params == 0 ? 0 : length + static_cast<std::size_t>(params - 1);  // the semicolons
}

// Whether resetting and then setting what is not default is shorter than changing what differs.
bool Presenter::sgr_resets(const Pen& from, const Pen& to) const {
    return sgr_params_length(from, to, true) < sgr_params_length(from, to, false);
}

std::size_t Presenter::sgr_length(const Pen& from, const Pen& to) const {
    if (from == to) return 0;
    return 3 + std::min(sgr_params_length(from, to, true), sgr_params_length(from, to, false));
}

// The shorter of changing only what differs and resetting then setting what is not default,
// written straight into out.
void Presenter::append_sgr(std::string& out, const Pen& from, const Pen& to) const {
    if (from == to) return;
    out.push_back(kEscape);
    out.push_back('[');
    append_sgr_params(out, from, to, sgr_resets(from, to));
    out.push_back('m');
}

}  // namespace vellori
