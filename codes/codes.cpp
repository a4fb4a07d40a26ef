// Fills the code tables with their defaults and then from the two code files.
#include "codes/codes.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "files/regular_file.h"
#include "files/set_names.h"

namespace vellori {
namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr std::uint8_t kEndOfFile = 0x1A;  // Ctrl-Z: the text ends here
constexpr char kComment = ';';

constexpr std::string_view kBlanks = " \t\n\v\f\r";

constexpr bool is_blank(char c) { return kBlanks.find(c) != std::string_view::npos; }

constexpr std::optional<int> hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

void skip_blanks(std::string_view& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), is_blank);
    text.remove_prefix(static_cast<std::size_t>(first - text.begin()));
}

// A "0x" counts as a prefix only when a digit follows it; otherwise its 0 is the number.
void skip_hex_prefix(std::string_view& text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hex_digit_value(text[2])) {
        text.remove_prefix(2);
    }
}

// Blanks, an optional sign, an optional 0x, hexadecimal digits; the value's low 16 bits.
std::optional<std::uint16_t> read_number(std::string_view& text) {
    skip_blanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    skip_hex_prefix(text);
    if (text.empty() || !hex_digit_value(text.front())) return std::nullopt;
    std::uint16_t value = 0;
    while (!text.empty() && hex_digit_value(text.front())) {
        value = static_cast<std::uint16_t>(value * 16 + *hex_digit_value(text.front()));
        text.remove_prefix(1);
    }
    return negative ? static_cast<std::uint16_t>(-value) : value;
}

// Blanks, then the first run of characters that are not blanks.
std::optional<std::string_view> read_word(std::string_view& text) {
    skip_blanks(text);
    const auto end = std::find_if(text.begin(), text.end(), is_blank);
    const std::string_view word = text.substr(0, static_cast<std::size_t>(end - text.begin()));
    if (word.empty()) return std::nullopt;
    return word;
}

// A name from a file always holds 16 characters: the word cut or padded with blanks.
void set_file_name(CodeEntry& entry, std::string_view word) {
    const std::size_t kept = std::min(word.size(), static_cast<std::size_t>(kNameChars));
    std::fill(entry.name.begin(), entry.name.end(), ' ');
    std::copy_n(word.begin(), kept, entry.name.begin());
    entry.name[kNameChars] = '\0';
}

// The line's text ends at a zero byte, as a text line does everywhere else in the program;
// so a name never holds one and always shows its 16 characters.
std::string_view up_to_zero(std::string_view line) { return line.substr(0, line.find('\0')); }

void read_code_line(std::string_view line, CodeTable& table, CodeFileReport& report) {
    line = up_to_zero(line);
    if (line.empty() || line.front() == kComment) return;
    const auto code = read_number(line);
    const auto glyph = code ? read_number(line) : std::nullopt;
    const auto attr = glyph ? read_number(line) : std::nullopt;
    const auto word = attr ? read_word(line) : std::nullopt;
    if (!word) return;
    if (*code >= kCodes) {
        ++report.skipped_codes;
        return;
    }
    CodeEntry& entry = table[*code];
    entry.defined = true;
    entry.glyph = static_cast<std::uint8_t>(*glyph);
    entry.attr = static_cast<std::uint8_t>(*attr);
    set_file_name(entry, *word);
    ++report.definitions;
}

}  // namespace

void set_default_codes(CodeTable& table, std::uint8_t glyph, std::uint8_t attr) {
    CodeEntry entry{.defined = false, .glyph = glyph, .attr = attr, .name = {}};
    std::copy(kDefaultName.begin(), kDefaultName.end(), entry.name.begin());
    table.fill(entry);
}

void CodeFileReader::feed(std::span<const std::uint8_t> stored_bytes) {
    for (const std::uint8_t byte : stored_bytes) {
        if (ended_) return;
        const char c = static_cast<char>(byte);
        if (carriage_return_) {
            carriage_return_ = false;
            if (c == kLineFeed) {
                take(kLineFeed);
                continue;
            }
            take(kCarriageReturn);  // a lone CR stays in the text
        }
        if (byte == kEndOfFile) {
            ended_ = true;
        } else if (c == kCarriageReturn) {
            carriage_return_ = true;
        } else {
            take(c);
        }
    }
}

CodeFileReport CodeFileReader::finish() {
    if (carriage_return_) take(kCarriageReturn);
    carriage_return_ = false;
    ended_ = true;
    if (length_ > 0) end_line();
    report_.opened = true;
    return report_;
}

void CodeFileReader::take(char c) {
    line_[length_++] = c;
    if (c == kLineFeed || length_ == kLineChars) end_line();
}

void CodeFileReader::end_line() {
    read_code_line(std::string_view(line_.data(), length_), table_, report_);
    length_ = 0;
}

CodeFileReport read_code_bytes(std::span<const std::uint8_t> stored_bytes, CodeTable& table) {
    CodeFileReader reader(table);
    reader.feed(stored_bytes);
    return reader.finish();
}

CodeFileReport read_code_file(const char* path, CodeTable& table) {
    bool not_regular = false;
    std::FILE* file = open_regular_file(path, not_regular);
    if (file == nullptr) {
        CodeFileReport refused;
        refused.not_regular = not_regular;
        return refused;
    }
    CodeFileReader reader(table);
    std::array<std::uint8_t, 4096> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        reader.feed(std::span(chunk.data(), got));
    }
    std::fclose(file);
    return reader.finish();
}

CodesReport load_codes(CodeTables& tables) {
    set_default_codes(tables.map_codes, kMapDefaultGlyph, kMapDefaultAttr);
    set_default_codes(tables.obj_codes, kObjDefaultGlyph, kObjDefaultAttr);
    return CodesReport{
        .map_file = read_code_file(kMapCodePath, tables.map_codes),
        .obj_file = read_code_file(kObjCodePath, tables.obj_codes),
    };
}

}  // namespace vellori
