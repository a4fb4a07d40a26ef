// Console output: the one text stream that messages, the banner and the status line are printed on.
#pragma once

#include <cstddef>
#include <string_view>

namespace vellori {

// Where printed text goes. The text screen implements it (text lands on the page at the cursor);
// the command-line modes print to standard output instead. Bytes are code page 437 characters;
// '\n' is a newline (shown as carriage return and line feed), '\r' a carriage return.
class Console {
public:
    virtual ~Console() = default;
    virtual void write(const char* bytes, std::size_t count) = 0;
};

inline void print(Console& console, std::string_view text) { console.write(text.data(), text.size()); }

}  // namespace vellori
