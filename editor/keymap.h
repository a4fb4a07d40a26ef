// The editor's keys as one table, the source of both the dispatch and the help overlay: each row
// names a command, what it keeps on, the keys that run it (each with its arguments) and the
// lines the help shows for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "editor/commands.h"

namespace vellori {

// One key of a row and the two small arguments its command gets for it.
struct KeyBinding {
    constexpr KeyBinding() = default;
    // Not explicit, so that a row lists its keys as they are: {Key::character('e'), ...}.
    constexpr KeyBinding(Key bound, std::int8_t first = 0, std::int8_t second = 0)
        : key(bound), arg(first), arg2(second) {}

    Key key = Key::end();  // the end: an unused place in a row
    std::int8_t arg = 0;
    std::int8_t arg2 = 0;
};

// One line of the help: the keys as it names them, and what they do.
struct HelpLine {
    const char* keys = "";
    const char* words = "";
};

// The help's two columns: moving, the edit mode and the commands on one cell or the whole level
// on the left; the commands on many cells at once, and the mouse, on the right.
enum class HelpColumn : std::uint8_t { Left, Right };

struct KeymapRow {
    static constexpr std::size_t kMaxKeys = 10;      // F1 to F10
    static constexpr std::size_t kMaxHelpLines = 4;  // the mouse's

    CommandFn run = nullptr;
    Keeps keeps = Keeps::Nothing;
    std::array<KeyBinding, kMaxKeys> keys{};
    std::size_t key_count = 0;
    HelpColumn column = HelpColumn::Left;
    std::array<HelpLine, kMaxHelpLines> help{};
    std::size_t help_count = 0;
    bool spaced = false;  // a blank help line before this row's, setting it apart

    constexpr std::span<const KeyBinding> bindings() const { return {keys.data(), key_count}; }
    constexpr std::span<const HelpLine> help_lines() const { return {help.data(), help_count}; }

    // Another line of help for the same keys.
    constexpr KeymapRow and_help(const char* more_keys, const char* more_words) const {
        KeymapRow row = *this;
        row.help[row.help_count++] = {more_keys, more_words};
        return row;
    }
    constexpr KeymapRow after_a_blank_line() const {
        KeymapRow row = *this;
        row.spaced = true;
        return row;
    }
};

// A row: its help column and first help line, then its command, what it keeps on and its keys.
constexpr KeymapRow keymap_row(HelpColumn column, const char* keys, const char* words, CommandFn run, Keeps keeps,
                               std::initializer_list<KeyBinding> bindings) {
    KeymapRow row;
    row.run = run;
    row.keeps = keeps;
    for (const KeyBinding& binding : bindings) row.keys[row.key_count++] = binding;
    row.column = column;
    row.help[row.help_count++] = {keys, words};
    return row;
}

// Every row, in the order of the help's lines.
std::span<const KeymapRow> keymap_rows();

// What the key does in the editor: its command (run is null for a key without one) with the
// arguments and what it keeps on from its row. Nothing for the end.
const EditCommand& command_for(Key key);

}  // namespace vellori
