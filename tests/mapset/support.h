// Shared by the map set tests: a console that records, a fresh working directory, file bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "mapset/format/bytes.h"
#include "mapset/format/load_messages.h"
#include "screen/page/console.h"
#include "tests/files/scratch.h"

namespace vellori::test {

using Bytes = std::vector<std::uint8_t>;

class RecordingConsole : public Console {
public:
    void write(const char* bytes, std::size_t count) override { text.append(bytes, count); }
    std::string text;
};

// What the loader said, as the start-up prints it.
inline std::string text_of(const LoadMessages& said) {
    std::string text;
    for (const LoadMessage& message : said) {
        for (std::string_view piece : message_pieces(message)) text += piece;
    }
    return text;
}

// Every test runs in a directory of its own, since the map files are named relative to it.
class InTempDir : public InScratch {};

inline void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void append16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void append32(Bytes& out, std::uint32_t v) {
    append16(out, static_cast<std::uint16_t>(v));
    append16(out, static_cast<std::uint16_t>(v >> 16));
}

inline void append_words(Bytes& out, const std::vector<std::uint16_t>& words) {
    for (std::uint16_t w : words) append16(out, w);
}

inline Bytes header_bytes(const LevelHeader& header) {
    const HeaderBytes bytes = header_to_bytes(header);
    return {bytes.begin(), bytes.end()};
}

// A HEAD file: the tag followed by the given entries.
inline Bytes head_bytes(const std::vector<std::uint32_t>& entries) {
    Bytes out{0xCD, 0xAB};
    for (std::uint32_t e : entries) append32(out, e);
    return out;
}

template <class T>
std::vector<T> concat(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Prints a table row as its name, so failures say which case it was.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Names parameterised cases after the name field of their table row.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        std::string name = info.param.name;
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    }
};

}  // namespace vellori::test
