// The message place: one short line of the editor's own on row 24 from column 54, over cells
// that are blank in the edit modes; a longer one covers the whole status row. What it covers
// comes back when the message goes.
#pragma once

#include "editor/editor.h"

namespace vellori {

constexpr int kMessageCol = 54;
constexpr int kMessageRow = 24;
constexpr int kMessageColumns = 80 - kMessageCol;
constexpr int kLongMessageCol = 1;  // where a message longer than the place begins
constexpr int kLongMessageColumns = 80 - kLongMessageCol;
constexpr std::uint8_t kMessageAttr = 0x1F;

// Shows text in the message place, or (longer than its 26 columns) over the status row from
// column 1, cut to 79 columns. The cells it covers are kept the first time, so that a message
// replacing a message still gives back the page's own.
void show_message(Editor& editor, const char* text);
// Puts back what the message covered; nothing when no message shows. The cursor stays.
void clear_message(Editor& editor);

}  // namespace vellori
