// The message place: one short line of the editor's own on row 24 from column 54, over cells
// that are blank in the edit modes. What it covers comes back when the message goes.
#pragma once

#include "editor/editor.h"

namespace vellori {

constexpr int kMessageCol = 54;
constexpr int kMessageRow = 24;
constexpr int kMessageColumns = 80 - kMessageCol;
constexpr std::uint8_t kMessageAttr = 0x1F;

// Shows text (cut to the place's 26 columns) in the message place. The cells it covers are
// kept the first time, so that a message replacing a message still gives back the page's own.
void show_message(Editor& editor, const char* text);
// Puts back what the message covered; nothing when no message shows. The cursor stays.
void clear_message(Editor& editor);

}  // namespace vellori
