// The message place: one short line of the editor's own on row 24 from column 54, over cells
// that are blank in the edit modes; a longer one covers the whole status row. What it covers
// comes back when the message goes.
#pragma once

#include <array>
#include <cstddef>

#include "editor/editor.h"

namespace vellori {

constexpr int kMessageCol = 54;
constexpr int kMessageRow = 24;
constexpr int kMessageColumns = 80 - kMessageCol;
constexpr int kLongMessageCol = 1;  // where a message longer than the place begins
constexpr int kLongMessageColumns = 80 - kLongMessageCol;
constexpr std::uint8_t kMessageAttr = 0x1F;

// A message put together piece by piece without printf, which costs more than all the rest of a
// key: what goes past the place's columns is cut, as a print into a buffer of kMessageColumns + 1
// bytes would cut it.
class MessageText {
public:
    MessageText& add(const char* text);
    MessageText& add(int value);  // in decimal, a minus sign first when below 0
    const char* c_str() const { return text_.data(); }

private:
    std::array<char, kMessageColumns + 1> text_{};  // zero-filled: always terminated
    std::size_t length_ = 0;
};

// Shows text in the message place, or (longer than its 26 columns) over the status row from
// column 1, cut to 79 columns. The cells it covers are kept the first time, so that a message
// replacing a message still gives back the page's own.
void show_message(Editor& editor, const char* text);
// Puts back what the message covered; nothing when no message shows. The cursor stays.
void clear_message(Editor& editor);

}  // namespace vellori
