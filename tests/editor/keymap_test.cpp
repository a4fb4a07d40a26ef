// The keymap: every key the editor acts on has its help line, and every help line its keys,
// each named in the words the help shows for it.
#include "editor/keymap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "screen/page/testing.h"

namespace vellori {
namespace {

// Every key the dispatch could be asked about: each character, each scan code, the mouse.
std::vector<Key> every_key() {
    std::vector<Key> keys;
    for (int code = 0; code < 256; ++code) {
        keys.push_back(Key::character(static_cast<std::uint8_t>(code)));
        keys.push_back(Key::special(static_cast<ScanCode>(code)));
    }
    keys.push_back(Key::mouse());
    return keys;
}

const KeymapRow* row_of(Key key) {
    for (const KeymapRow& row : keymap_rows()) {
        for (const KeyBinding& binding : row.bindings()) {
            if (binding.key == key) return &row;
        }
    }
    return nullptr;
}

// What the help calls the key, as it appears in its row's first line.
std::string help_name(Key key) {
    struct Named {
        Key key;
        const char* name;
    };
    const Named names[] = {
        {Key::character(' '), "Space"},
        {Key::character(kTab), "Tab"},
        {Key::character(kEsc), "Esc"},
        {Key::special(ScanCode::Left), "arrows"},
        {Key::special(ScanCode::Right), "arrows"},
        {Key::special(ScanCode::Up), "arrows"},
        {Key::special(ScanCode::Down), "arrows"},
        {Key::special(ScanCode::Home), "Home"},
        {Key::special(ScanCode::End), "End"},
        {Key::special(ScanCode::PgUp), "PgUp"},
        {Key::special(ScanCode::PgDn), "PgDn"},
        {Key::mouse(), "click"},
    };
    for (const Named& n : names) {
        if (n.key == key) return n.name;
    }
    if (key.is_special() && key.code() >= static_cast<int>(ScanCode::F1) &&
        key.code() <= static_cast<int>(ScanCode::F10)) {
        return "F1-F10";
    }
    if (key.is_character() && std::isdigit(key.code()) != 0) return "keypad";
    if (key.is_character() && key.code() < 0x20) return std::string("Ctrl-");  // and its letter, below
    return std::string(1, static_cast<char>(key.code()));
}

// The dispatch reads the keymap: a key has a command exactly when a row binds it, and then it
// runs that row's command, with the row's keeps and the binding's arguments.
TEST(Keymap, EveryKeyWithACommandIsARowsKey) {
    for (const Key key : every_key()) {
        const EditCommand& command = command_for(key);
        const KeymapRow* row = row_of(key);
        if (row == nullptr) {
            EXPECT_EQ(command.run, nullptr) << testing::PrintToString(key) << " has a command but no row";
            continue;
        }
        EXPECT_EQ(command.run, row->run) << testing::PrintToString(key);
        EXPECT_EQ(command.keeps, row->keeps) << testing::PrintToString(key);
    }
    EXPECT_EQ(command_for(Key::end()).run, nullptr);
}

// Every row has keys and help lines, and its first line names each of its keys: a key bound in
// a row whose help speaks of another is caught.
TEST(Keymap, EveryHelpLineHasItsKeysAndNamesThem) {
    for (const KeymapRow& row : keymap_rows()) {
        ASSERT_FALSE(row.help_lines().empty());
        const std::string label = row.help_lines().front().keys;
        EXPECT_FALSE(row.bindings().empty()) << label << " has no key";
        EXPECT_NE(row.run, nullptr) << label;
        for (const HelpLine& line : row.help_lines()) {
            EXPECT_STRNE(line.keys, "") << label;
            EXPECT_STRNE(line.words, "") << label;
        }
        for (const KeyBinding& binding : row.bindings()) {
            const Key key = binding.key;
            const std::string name = help_name(key);
            const bool letter = key.is_character() && std::isalpha(key.code()) != 0;
            const bool named = label.find(name) != std::string::npos ||
                               (letter && label.find(static_cast<char>(std::toupper(key.code()))) != std::string::npos);
            EXPECT_TRUE(named) << label << " does not name " << testing::PrintToString(key);
            if (key.is_character() && key.code() < 0x20 && key.code() != kTab && key.code() != kEsc) {
                const char letter_of_ctrl = static_cast<char>('@' + key.code());
                EXPECT_NE(label.find(letter_of_ctrl, label.find("Ctrl-")), std::string::npos) << label;
            }
        }
    }
}

}  // namespace
}  // namespace vellori
