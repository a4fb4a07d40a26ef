// The help overlay ('?'): every key of the editor in a few words, over the map view; and the
// hint for Ctrl-C.
#pragma once

#include <cstddef>

#include "editor/commands.h"

namespace vellori {

// Room in the help's box for each of its two columns: lines (every row inside the frame), and
// characters of a line's keys and of its words.
constexpr int kHelpColumnLines = 22;
constexpr std::size_t kHelpKeysWidth = 11;
constexpr std::size_t kHelpWordsWidth = 17;

// Shows the keys until any key (or mouse report) comes, which closes the help and does nothing
// else; the page comes back exactly. Returns false when no key will ever come.
bool run_help(Editor& editor);
// '?': the help as a command; it leaves the editor when no key will ever come.
CommandResult help_command(Editor& editor, std::int16_t level, const EditCommand& command);

// Ctrl-C, which leaves many terminal programs, says in the message place how this one is left.
CommandResult leave_hint_command(Editor& editor, std::int16_t level, const EditCommand& command);

}  // namespace vellori
