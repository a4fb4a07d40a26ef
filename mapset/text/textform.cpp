// Writing a level as text and reading it back, with the place and cause of any fault in the text.
#include "mapset/text/textform.h"

#include <optional>

#include "mapset/text/survey.h"

namespace vellori {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void put_hex(std::string& out, unsigned value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void put_plane(std::string& out, const char* name, const std::uint8_t* cells) {
    out += name;
    out += '\n';
    for (int y = 0; y < kLevelSide; ++y) {
        for (int x = 0; x < kLevelSide; ++x) {
            if (x > 0) out += ' ';
            put_hex(out, cells[y * kLevelSide + x], 2);
        }
        out += '\n';
    }
}

std::optional<unsigned> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// What some editors put before the first line of a UTF-8 text; it is no part of the level.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line git leaves around the two sides of a conflict it could not merge: seven '<', '|', '='
// or '>' at its start, then the end of the line or a blank. No line of a level begins so.
bool is_conflict_mark(std::string_view line) {
    constexpr std::size_t kMarkLength = 7;
    if (line.size() < kMarkLength || std::string_view("<|=>").find(line[0]) == std::string_view::npos) return false;
    if (line.substr(0, kMarkLength).find_first_not_of(line[0]) != std::string_view::npos) return false;
    return line.size() == kMarkLength || line[kMarkLength] == ' ';
}

// Walks the text line by line and keeps the place of the reading for the error. Columns count
// from after a byte-order mark, as the editors that write one show the line.
class TextReader {
public:
    TextReader(std::string_view text, TextError& error)
        : text_(text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text), error_(error) {}

    // The next line without its line end (LF, or CR LF); false at the end of the text.
    bool next_line() {
        if (at_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', at_);
        line_ = text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
        ++line_number_;
        col_ = 0;
        return true;
    }

    // Reads the next line and fails unless there is one.
    bool need_line(const std::string& what) {
        if (next_line()) return true;
        line_number_ += 1;
        col_ = 0;
        line_ = {};
        return fail("the file ends where " + what + " should be");
    }

    bool fail(const std::string& message) { return fail_at(line_number_, col_, message); }
    bool fail_at(int line, std::size_t column, const std::string& message) {
        error_.line = line;
        error_.column = static_cast<int>(column) + 1;
        error_.message = message;
        return false;
    }

    // A text with a conflict git left in it is refused at the conflict's first mark, before any
    // other fault: what follows the mark is two sides of the text, which would read as a fault
    // of their own.
    bool refuse_conflict_marks() {
        TextReader scan(text_, error_);
        while (scan.next_line()) {
            if (is_conflict_mark(scan.line_)) {
                return scan.fail(
                    "unresolved merge conflict: keep one side and remove the lines of <<<<<<<, "
                    "======= and >>>>>>>");
            }
        }
        return true;
    }

    // Takes word at the reading place, and then one blank when more follows.
    bool expect(std::string_view word, std::string_view what) {
        if (line_.substr(col_, word.size()) != word) return fail("expected " + std::string(what));
        col_ += word.size();
        return true;
    }

    bool at_end() const { return col_ >= line_.size(); }
    int line_number() const { return line_number_; }
    std::size_t column() const { return col_; }
    void seek(std::size_t column) { col_ = column; }
    // Blanks at the end of a line are allowed: editors and merges leave them.
    bool end_of_line(std::string_view what) {
        skip_blanks();
        return at_end() || fail("unexpected text after " + std::string(what));
    }

    void skip_blanks() {
        while (col_ < line_.size() && (line_[col_] == ' ' || line_[col_] == '\t')) ++col_;
    }

    // A run of hex digits, at most max_digits of them.
    bool hex_number(std::size_t max_digits, std::string_view what, unsigned& value, const char* range = "") {
        const std::size_t start = col_;
        value = 0;
        while (col_ < line_.size() && hex_value(line_[col_])) {
            value = value * 16 + *hex_value(line_[col_]);
            ++col_;
            if (col_ - start > max_digits) {
                col_ = start;
                return fail(std::string(what) + " out of range" + range);
            }
        }
        if (col_ == start) return fail("expected " + std::string(what));
        return true;
    }

    // Exactly digits hex digits, not followed by another.
    bool hex_digits(std::size_t digits, std::string_view what, unsigned& value) {
        const std::size_t start = col_;
        std::size_t end = start;
        while (end < line_.size() && hex_value(line_[end])) ++end;
        if (end - start != digits || (end < line_.size() && line_[end] != ' '))
            return fail("expected " + std::string(what));
        return hex_number(digits, what, value);
    }

    bool decimal(int max_value, std::string_view what, int& value) {
        const std::size_t start = col_;
        value = 0;
        while (col_ < line_.size() && line_[col_] >= '0' && line_[col_] <= '9' && value <= max_value) {
            value = value * 10 + (line_[col_] - '0');
            ++col_;
        }
        if (col_ == start) return fail("expected " + std::string(what));
        if (value > max_value || (col_ < line_.size() && line_[col_] >= '0' && line_[col_] <= '9')) {
            col_ = start;
            return fail(std::string(what) + " out of range");
        }
        return true;
    }

    // The title between quotes, with the escapes escape_title writes.
    bool title(Title& out) {
        out.fill(0);
        if (!expect("\"", "a title in quotes")) return false;
        std::size_t length = 0;
        for (;;) {
            if (at_end()) return fail("the title has no closing quote");
            char c = line_[col_];
            if (c == '"') {
                ++col_;
                return true;
            }
            const std::size_t start = col_;
            if (c == '\\') {
                ++col_;
                if (at_end()) return fail("the title has no closing quote");
                c = line_[col_];
                if (c == 'x') {
                    ++col_;
                    const std::optional<unsigned> high = col_ < line_.size() ? hex_value(line_[col_]) : std::nullopt;
                    const std::optional<unsigned> low =
                        col_ + 1 < line_.size() ? hex_value(line_[col_ + 1]) : std::nullopt;
                    if (!high || !low) return fail("expected two hex digits after \\x");
                    c = static_cast<char>(*high * 16 + *low);
                    ++col_;
                } else if (c != '\\' && c != '"') {
                    return fail("unknown escape in the title (\\\\, \\\" and \\xHH are known)");
                }
            }
            if (length == out.size()) {
                col_ = start;
                return fail("the title is longer than 16 bytes");
            }
            out[length++] = static_cast<std::uint8_t>(c);
            ++col_;
        }
    }

    // One row of a plane: 64 codes separated by blanks.
    bool row(std::uint8_t* cells) {
        for (int x = 0; x < kLevelSide; ++x) {
            if (x > 0) {
                const std::size_t before = col_;
                skip_blanks();
                if (at_end()) return fail("a row needs 64 codes; this one has " + std::to_string(x));
                if (col_ == before) return fail("expected a blank between two codes");
            }
            unsigned code = 0;
            if (!hex_number(2, "a code", code, " (00..ff)")) return false;
            cells[x] = static_cast<std::uint8_t>(code);
        }
        return end_of_line("the 64 codes of the row");
    }

private:
    std::string_view text_;
    TextError& error_;
    std::size_t at_ = 0;
    std::string_view line_;
    std::size_t col_ = 0;
    int line_number_ = 0;
};

bool read_plane(TextReader& reader, const char* name, std::uint8_t* cells) {
    if (!reader.need_line(std::string("the line \"") + name + "\"")) return false;
    if (!reader.expect(name, std::string("the line \"") + name + "\"") || !reader.end_of_line(name)) return false;
    for (int y = 0; y < kLevelSide; ++y) {
        // The row's name is made only when it is missing.
        if (!reader.next_line()) return reader.need_line("row " + std::to_string(y) + " of the " + name + " plane");
        if (!reader.row(cells + y * kLevelSide)) return false;
    }
    return true;
}

}  // namespace

std::string level_text_name(int level) {
    const int number = level + 1;
    return std::string("level") + static_cast<char>('0' + number / 10 % 10) + static_cast<char>('0' + number % 10) +
           ".txt";
}

std::string escape_title(const Title& title) {
    std::size_t length = title.size();
    while (length > 0 && title[length - 1] == 0) --length;
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = title[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            put_hex(out, c, 2);
        }
    }
    return out;
}

std::string level_text(const LevelStore& store, int level) {
    LevelSurvey survey;
    survey_level(store, level, survey);
    const LevelHeader& header = store.level_headers[level];
    std::string out;
    out.reserve(2 * 64 * 64 * 3 + 200);
    out += "vellori level " + std::to_string(level + 1) + "\n";
    out += "title \"" + escape_title(header.title) + "\"\n";
    out += "magic";
    for (std::uint16_t word : header.magic_code) {
        out += ' ';
        put_hex(out, word, 4);
    }
    out += "\nstart " + std::to_string(survey.start_x()) + " " + std::to_string(survey.start_y()) + "\n";
    put_plane(out, "map", &store.map_plane[level * kLevelCells]);
    put_plane(out, "obj", &store.obj_plane[level * kLevelCells]);
    return out;
}

bool read_level_text(std::string_view text, int level, LevelStore& store, TextError& error) {
    TextReader reader(text, error);
    if (!reader.refuse_conflict_marks()) return false;
    LevelHeader& header = store.level_headers[level];
    const std::string number_text = std::to_string(level + 1);
    const std::string first = "\"vellori level " + number_text + "\"";
    if (!reader.need_line(first) || !reader.expect("vellori level ", first)) return false;
    const std::size_t number_at = reader.column();
    int number = 0;
    if (!reader.decimal(kLevels, "the level's number", number)) return false;
    if (number != level + 1) {
        reader.seek(number_at);
        return reader.fail("the text of level " + std::to_string(number) + " in the place of level " + number_text);
    }
    if (!reader.end_of_line(first)) return false;
    if (!reader.need_line("the title") || !reader.expect("title ", "title \"...\"") || !reader.title(header.title) ||
        !reader.end_of_line("the title")) {
        return false;
    }
    if (!reader.need_line("the magic words") || !reader.expect("magic", "magic and three words of 4 hex digits")) {
        return false;
    }
    for (std::uint16_t& word : header.magic_code) {
        unsigned value = 0;
        if (!reader.expect(" ", "a blank and a word of 4 hex digits") ||
            !reader.hex_digits(4, "a word of 4 hex digits", value)) {
            return false;
        }
        word = static_cast<std::uint16_t>(value);
    }
    if (!reader.end_of_line("the magic words")) return false;
    // The start is found again from the OBJ plane; the line is there to be read, and a start
    // edited by hand is refused once the plane is read, as it would be lost without a word.
    int x = 0;
    int y = 0;
    if (!reader.need_line("the start") || !reader.expect("start ", "start and a column and row")) return false;
    const int start_line = reader.line_number();
    const std::size_t start_column = reader.column();
    if (!reader.decimal(kLevelSide - 1, "a column (0..63)", x) || !reader.expect(" ", "a blank and a row") ||
        !reader.decimal(kLevelSide - 1, "a row (0..63)", y) || !reader.end_of_line("the start")) {
        return false;
    }
    if (!read_plane(reader, "map", &store.map_plane[level * kLevelCells]) ||
        !read_plane(reader, "obj", &store.obj_plane[level * kLevelCells])) {
        return false;
    }
    while (reader.next_line()) {
        if (!reader.at_end()) return reader.fail("unexpected text after the obj plane");
    }
    LevelSurvey survey;
    survey_level(store, level, survey);
    if (x != survey.start_x() || y != survey.start_y()) {
        return reader.fail_at(start_line, start_column,
                              "start " + std::to_string(x) + " " + std::to_string(y) +
                                  " is not the start the obj plane gives, " + std::to_string(survey.start_x()) + " " +
                                  std::to_string(survey.start_y()) +
                                  (survey.has_start() ? "" : " (it has no start marker)") +
                                  ": the start comes from the start markers (the last in row order counts)");
    }
    return true;
}

std::optional<int> read_level_number(std::string_view text, TextError& error) {
    TextReader reader(text, error);
    if (!reader.refuse_conflict_marks()) return std::nullopt;
    const std::string first = "\"vellori level N\" (N from 1 to 10)";
    if (!reader.need_line(first) || !reader.expect("vellori level ", first)) return std::nullopt;
    const std::size_t number_at = reader.column();
    int number = 0;
    if (!reader.decimal(kLevels, "the level's number", number)) return std::nullopt;
    if (number == 0) {
        reader.seek(number_at);
        reader.fail("the level's number out of range");
        return std::nullopt;
    }
    if (!reader.end_of_line(first)) return std::nullopt;
    return number - 1;
}

}  // namespace vellori
