// What the presenter's files share to write escape sequences: the escape byte and decimal digits.
// Internal to the presenter: nothing outside screen/presenter/ includes it.
#pragma once

#include <array>
#include <cstddef>

namespace vellori::presenter_bytes {

constexpr char kEscape = '\x1b';

// Hands put the decimal digits of a value that is not negative, the first digit first.
template <typename Put>
void put_digits(int value, Put put) {
    std::array<char, 12> digits{};
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) put(digits[--n]);
}

}  // namespace vellori::presenter_bytes
