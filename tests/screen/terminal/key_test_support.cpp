// The key decoder's test helpers: reads fed to a KeyReader, and the checks built on them.
#include "key_test_support.h"

namespace vellori {

// The casts make the fields print as numbers: col and row are bytes, which a stream would
// otherwise write as characters.
void PrintTo(const MouseEvent& e, std::ostream* os) {
    *os << "{action " << int(e.action) << ", button " << int(e.button) << ", at " << int(e.col) << "," << int(e.row)
        << "}";
}

namespace test {

// The span only borrows the string's bytes, so a temporary may be passed only where the span is
// used up within the same expression.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The reader is a copy, so one caller's reader can start several runs from the same state.
std::vector<int> keys_from(const std::vector<std::string>& chunks, KeyReader reader) {
    std::vector<int> keys;
    const auto take = [&](bool paused) {
        while (const auto value = reader.next(paused)) keys.push_back(*value);
    };
    for (const std::string& chunk : chunks) {
        if (chunk.empty()) take(true);
        // A read takes no more than fits, as the terminal's reads do.
        for (auto rest = as_bytes(chunk); !rest.empty();) {
            const std::size_t taken = reader.feed(rest);
            rest = rest.subspan(taken);
            take(false);
            // Keys were just taken, so nothing more can make room here; without the return the
            // loop would offer the same bytes forever.
            if (taken == 0) {
                ADD_FAILURE() << "the reader is full and takes no key";
                return keys;
            }
        }
    }
    take(true);
    return keys;
}

std::vector<std::string> one_byte_a_read(const std::string& bytes) {
    std::vector<std::string> chunks;
    for (char c : bytes) chunks.emplace_back(1, c);
    return chunks;
}

void expect_keys_however_split(const KeyCase& c, const KeyReader& reader) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys_from({c.bytes}, reader), c.keys);
    // Both halves stay non-empty, since an empty chunk would count as a pause: three bytes are
    // split at 1 and 2.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        EXPECT_EQ(keys_from({c.bytes.substr(0, split), c.bytes.substr(split)}, reader), c.keys);
    }
    EXPECT_EQ(keys_from(one_byte_a_read(c.bytes), reader), c.keys);
}

void expect_sequence_is_exact(const KeyCase& c) {
    SCOPED_TRACE(c.name);
    std::vector<int> with_next = c.keys;
    with_next.push_back('z');
    EXPECT_EQ(keys_from({c.bytes + "z"}), with_next);
    // Only sequences begun by ESC are cut short: for ESC O P, both ESC and ESC O must ask for
    // more. A lone ESC has no shorter prefix.
    if (c.bytes.size() > 1 && c.bytes[0] == '\x1b') {
        for (std::size_t end = 1; end < c.bytes.size(); ++end) {
            EXPECT_EQ(decode_key(as_bytes(c.bytes.substr(0, end)), false).verdict, KeyVerdict::NeedMore)
                << "prefix of " << end << " bytes";
        }
    }
}

void expect_table(const std::vector<KeyCase>& table) {
    for (const KeyCase& c : table) {
        expect_keys_however_split(c);
        expect_sequence_is_exact(c);
    }
}

// Unlike expect_sequence_is_exact, this starts from the caller's reader and does not check the
// verdict on prefixes.
void expect_no_keys_from_strings(const std::vector<KeyCase>& table, const KeyReader& reader) {
    for (const KeyCase& c : table) {
        expect_keys_however_split(c, reader);
        std::vector<int> with_next = c.keys;
        with_next.push_back('z');
        EXPECT_EQ(keys_from({c.bytes + "z"}, reader), with_next) << c.name;
    }
}

}  // namespace test
}  // namespace vellori
