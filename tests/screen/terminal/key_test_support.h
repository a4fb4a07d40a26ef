// What the key decoder's tests share: key cases, bytes fed to a reader in reads and pauses, and
// keys without a character as the reader gives them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "screen/terminal/keys.h"

namespace vellori {

// Found by the test framework beside MouseEvent, so failures show the event's fields.
void PrintTo(const MouseEvent& e, std::ostream* os);

namespace test {

struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<int> keys;  // the reader's values: a character's byte, or 0 and a scan code
};

std::span<const std::uint8_t> as_bytes(const std::string& s);

// Feeds each chunk as one read and takes every key that is whole; then the input pauses (the
// Esc wait passes) and whatever is left is resolved. An empty chunk is such a pause between reads.
std::vector<int> keys_from(const std::vector<std::string>& chunks, KeyReader reader = {});

std::vector<std::string> one_byte_a_read(const std::string& bytes);

// The same keys whether the bytes come in one read, split at any point, or a byte at a time.
void expect_keys_however_split(const KeyCase& c, const KeyReader& reader = {});

// A key's bytes are exactly its own: the next key in the same read comes out as itself, and
// before the last byte the decoder asks for more rather than guessing.
void expect_sequence_is_exact(const KeyCase& c);

void expect_table(const std::vector<KeyCase>& table);

// A key without a character: 0, then its scan code.
inline std::vector<int> ext(ScanCode scan) { return {0, scan_value(scan)}; }

constexpr MouseEvent mouse(MouseAction action, MouseButton button, int col, int row) {
    return {action, button, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)};
}

// Strings the terminal sends (query replies, reports) give no keys, however long, however split,
// and the key after one comes out as itself.
void expect_no_keys_from_strings(const std::vector<KeyCase>& table, const KeyReader& reader = {});

inline const std::string kColourReply = "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\";

}  // namespace test
}  // namespace vellori
