// Reading the PSF 1 and PSF 2 headers, glyphs and Unicode tables, trusting no size in them.
#include "picture/psf.h"

#include <algorithm>

namespace vellori {

namespace {

// Glyph numbers are stored in 16 bits beside their code points, so 65536 glyphs, numbered 0 to
// 65535, are the most that fit without wrapping.
constexpr std::uint32_t kMaxGlyphs = 65536;

constexpr std::uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTab = 0x02;
constexpr std::uint8_t kPsf1ModeSeq = 0x04;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSeq = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasUnicodeTable = 0x01;
constexpr std::size_t kPsf2HeaderBytes = 32;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSeq = 0xFE;

// Reads four bytes, lowest first, so 20 00 00 00 gives 32. Each byte is widened before its shift,
// since a high byte of 0x80 or more would otherwise be shifted into the sign bit of an int.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The size is tested first, so that a file shorter than the magic is never read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Takes the glyphs at offset; the size of each is known from width and height.
bool take_glyphs(std::span<const std::uint8_t> bytes, std::size_t offset, PsfFont& font, std::string& error) {
    // Version 1 relies on this test for its height, a header byte that can be 0 or up to 255. A
    // version 2 header with zero width and zero glyph bytes also gets this far and is refused
    // here.
    if (font.width < 1 || font.width > kMaxGlyphWidth || font.height < 1 || font.height > kMaxGlyphHeight) {
        error = "glyphs of " + std::to_string(font.width) + "x" + std::to_string(font.height) +
                " pixels (at most 32x64 are drawn)";
        return false;
    }
    // Rounded up to whole bytes: a row 9 pixels wide takes (9 + 7) / 8 = 2.
    font.row_bytes = (font.width + 7) / 8;
    const std::size_t size = static_cast<std::size_t>(font.glyph_count) * font.height * font.row_bytes;
    // Compared by subtraction because offset + size could wrap where size_t is narrow; the first
    // test keeps the subtraction from going below zero.
    if (offset > bytes.size() || bytes.size() - offset < size) {
        error = "the file ends inside its glyphs";
        return false;
    }
    font.bitmaps.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    return true;
}

void add(PsfFont& font, char32_t cp, int glyph) { font.unicode.emplace_back(cp, static_cast<std::uint16_t>(glyph)); }

// Version 1: per glyph, 16-bit code points up to 0xFFFF; sequences (after 0xFFFE) draw several
// characters at once and are left out.
void psf1_table(std::span<const std::uint8_t> table, PsfFont& font) {
    int glyph = 0;
    bool in_sequence = false;
    // An odd last byte is ignored, and entries beyond the last glyph are not read. A table that
    // ends early is no error: the remaining glyphs just get no characters.
    for (std::size_t i = 0; i + 1 < table.size() && glyph < font.glyph_count; i += 2) {
        const std::uint16_t value = static_cast<std::uint16_t>(table[i] | table[i + 1] << 8);
        if (value == kPsf1Separator) {
            ++glyph;
            in_sequence = false;
        } else if (value == kPsf1StartSeq) {
            in_sequence = true;
        } else if (!in_sequence) {
            add(font, value, glyph);
        }
    }
}

// The code point of the UTF-8 sequence at text[i], advancing i; false for a malformed one.
bool utf8_code_point(std::span<const std::uint8_t> text, std::size_t& i, char32_t& cp) {
    // The caller makes sure that i is inside text. The lead byte is consumed even when it is
    // malformed, so a loop over the table moves on at every call.
    const std::uint8_t lead = text[i++];
    int more = 0;
    if (lead < 0x80) {
        cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        cp = lead & 0x1Fu;
        more = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        cp = lead & 0x0Fu;
        more = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        cp = lead & 0x07u;
        more = 3;
    } else {
        return false;
    }
    // Each continuation byte adds six bits: E2 94 80 goes 0x2, 0x94, 0x2500. A byte that doesn't
    // continue the character is left unread, so a separator after a cut-off character still ends
    // its glyph's entry.
    for (; more > 0; --more) {
        if (i >= text.size() || (text[i] & 0xC0) != 0x80) return false;
        cp = cp << 6 | (text[i++] & 0x3Fu);
    }
    return true;
}

// Version 2: per glyph, UTF-8 characters up to 0xFF; sequences after 0xFE are left out, and so
// is a malformed character.
void psf2_table(std::span<const std::uint8_t> table, PsfFont& font) {
    int glyph = 0;
    bool in_sequence = false;
    std::size_t i = 0;
    while (i < table.size() && glyph < font.glyph_count) {
        if (table[i] == kPsf2Separator) {
            ++glyph;
            in_sequence = false;
            ++i;
        } else if (table[i] == kPsf2StartSeq) {
            in_sequence = true;
            ++i;
        } else {
            char32_t cp = 0;
            // The decoder must stay on the left of the &&: it advances i, so skipping it inside a
            // sequence would loop for ever on the same byte.
            if (utf8_code_point(table, i, cp) && !in_sequence) add(font, cp, glyph);
        }
    }
}

bool parse_psf1(std::span<const std::uint8_t> bytes, PsfFont& font, std::string& error) {
    if (bytes.size() < 4) {
        error = "the file ends inside its header";
        return false;
    }
    const std::uint8_t mode = bytes[2];
    font.width = 8;
    font.height = bytes[3];
    font.glyph_count = (mode & kPsf1Mode512) != 0 ? 512 : 256;
    if (!take_glyphs(bytes, 4, font, error)) return false;
    // Either flag means that a table follows. The subspan can't start past the end, as take_glyphs
    // has found all the glyphs present: 256 glyphs of 16 rows put the table at 4 + 4096 = 4100.
    if ((mode & (kPsf1ModeHasTab | kPsf1ModeSeq)) != 0) psf1_table(bytes.subspan(4 + font.bitmaps.size()), font);
    return true;
}

bool parse_psf2(std::span<const std::uint8_t> bytes, PsfFont& font, std::string& error) {
    if (bytes.size() < kPsf2HeaderBytes) {
        error = "the file ends inside its header";
        return false;
    }
    const std::uint8_t* h = bytes.data();
    const std::uint32_t header_size = get32(h + 8);
    const std::uint32_t flags = get32(h + 12);
    const std::uint32_t glyphs = get32(h + 16);
    const std::uint32_t glyph_bytes = get32(h + 20);
    const std::uint32_t height = get32(h + 24);
    const std::uint32_t width = get32(h + 28);
    // A header longer than 32 bytes is accepted, and its extra bytes are skipped because the
    // glyphs are taken at header_size.
    if (header_size < kPsf2HeaderBytes || glyphs == 0 || glyphs > kMaxGlyphs) {
        error = "a header that gives no sensible glyph count or header size";
        return false;
    }
    // The limits are tested before the product, which therefore can't overflow 32 bits. A 12x24
    // glyph must give 24 * 2 = 48 bytes.
    if (width > kMaxGlyphWidth || height > kMaxGlyphHeight || glyph_bytes != height * ((width + 7) / 8)) {
        error = "glyphs of " + std::to_string(width) + "x" + std::to_string(height) + " pixels in " +
                std::to_string(glyph_bytes) + " bytes (at most 32x64 are drawn)";
        return false;
    }
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    font.glyph_count = static_cast<int>(glyphs);
    if (!take_glyphs(bytes, header_size, font, error)) return false;
    if ((flags & kPsf2HasUnicodeTable) != 0) psf2_table(bytes.subspan(header_size + font.bitmaps.size()), font);
    return true;
}

}  // namespace

// Glyph 0 makes the searched pair the least one possible for cp, so the search lands on the first
// entry for cp if there is one. This needs the order that parse_psf leaves.
int PsfFont::glyph_for(char32_t cp) const {
    const auto found = std::lower_bound(unicode.begin(), unicode.end(), std::pair<char32_t, std::uint16_t>{cp, 0});
    return found != unicode.end() && found->first == cp ? found->second : -1;
}

// The font is emptied first, so nothing of an earlier one survives. After a false return it may be
// partly filled and is not to be used.
bool parse_psf(std::span<const std::uint8_t> bytes, PsfFont& font, std::string& error) {
    font = PsfFont{};
    bool parsed = false;
    if (starts_with(bytes, kPsf1Magic)) {
        parsed = parse_psf1(bytes, font, error);
    } else if (starts_with(bytes, kPsf2Magic)) {
        parsed = parse_psf2(bytes, font, error);
    } else {
        error = "not a PSF font";
    }
    if (!parsed) return false;
    // Where several glyphs claim a character, the first one in the file draws it.
    std::stable_sort(font.unicode.begin(), font.unicode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

}  // namespace vellori
