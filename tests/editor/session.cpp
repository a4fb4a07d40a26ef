// The session harness: the fixture map set and code tables, and the driver's level loop.
#include "tests/editor/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mapset/format/headfile.h"
#include "mapset/format/mapfile.h"
#include "tests/mapset/support.h"

namespace vellori::test {

namespace {

// A name as a code file line gives it: the word cut or padded with blanks to 16 characters.
void set_name(CodeEntry& entry, const char* word) {
    std::snprintf(entry.name.data(), entry.name.size(), "%-16.16s", word);
}

void set_default(CodeEntry& entry, std::uint8_t glyph, std::uint8_t attr) {
    entry = CodeEntry{};
    entry.glyph = glyph;
    entry.attr = attr;
    std::strncpy(entry.name.data(), "Undefined", kNameChars);
}

void fill_codes(CodeTables& codes) {
    for (int c = 0; c < kCodes; ++c) {
        set_default(codes.map_codes[c], 0x2E, 0xAF);
        set_default(codes.obj_codes[c], 0xA8, 0x0A);
    }
    for (int c = 1; c <= kLevelSide; ++c) {
        CodeEntry& entry = codes.map_codes[c];
        entry.defined = true;
        entry.glyph = map_glyph(static_cast<std::uint8_t>(c));
        entry.attr = map_attr(static_cast<std::uint8_t>(c));
        char word[kNameChars + 1];
        std::snprintf(word, sizeof word, "Floor_%02x", c);
        set_name(entry, word);
    }
    set_name(codes.map_codes[kLongNameCode], "Sixteen_letters!");
    CodeEntry& empty = codes.obj_codes[0];
    empty.defined = true;
    empty.glyph = kEmptyObjGlyph;
    empty.attr = kEmptyObjAttr;
    set_name(empty, "Nothing");
}

constexpr std::uint8_t kStart[kLevels][2] = {{10, 30}, {0, 0},  {63, 60}, {20, 5}, {3, 13},
                                             {7, 48},  {1, 63}, {2, 2},   {3, 3},  {4, 4}};
constexpr const char* kTitle[kLevels] = {"First level", "Sixteen_byte_ttl", "", "Four", "Five", "Six", "Seven", "Eight",
                                         "Nine",        "The last one"};

void fill_store(LevelStore& store) {
    for (int level = 0; level < kLevels; ++level) {
        for (int y = 0; y < kLevelSide; ++y) {
            for (int x = 0; x < kLevelSide; ++x) {
                store.map_plane[cell_index(level, x, y)] = fixture_map_code(level, x, y);
            }
        }
        store.obj_plane[cell_index(level, 5, 5)] = kFixtureObj;
        store.start_x[level] = kStart[level][0];
        store.start_y[level] = kStart[level][1];
        auto& title = store.level_headers[level].title;
        std::memcpy(title.data(), kTitle[level], std::min(std::strlen(kTitle[level]), title.size()));
    }
}

}  // namespace

std::uint8_t fixture_map_code(int level, int, int y) { return static_cast<std::uint8_t>((y + level) % 64 + 1); }
std::uint8_t map_glyph(std::uint8_t code) { return static_cast<std::uint8_t>(0x40 + code); }
std::uint8_t map_attr(std::uint8_t code) { return static_cast<std::uint8_t>(code * 3); }

std::vector<int> script(std::initializer_list<Key> keys) {
    std::vector<int> out;
    for (const Key& key : keys) {
        out.push_back(key.first);
        if (key.second != -2) {
            out.push_back(key.second);
        }
    }
    return out;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const std::vector<int>& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<int> times(int n, Key key) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out = join({out, script({key})});
    return out;
}

int MarkingKeys::next_key() {
    for (const auto& [at, hook] : hooks_) {
        if (at == consumed()) {
            hook();
        }
    }
    return ScriptedKeys::next_key();
}

bool MarkingKeys::confirm_escape() {
    ++esc_.asked;
    if (esc_.answers.empty()) return true;
    const bool alone = esc_.answers.front();
    esc_.answers.pop_front();
    return alone;
}

SetFiles::Saved FakeSave::save(bool) {
    ++calls;
    if (results.empty()) {
        return Saved::Yes;
    }
    const std::int16_t result = results.front();
    results.pop_front();
    return result == 0 ? Saved::Yes : Saved::No;
}

Session::Session() {
    fill_codes(codes);
    fill_store(store);
    history.attach(store);
    FakeSave::calls = 0;
    FakeSave::results.clear();
}

void Session::start_level_one_at(int x, int y) {
    store.start_x[0] = static_cast<std::uint8_t>(x);
    store.start_y[0] = static_cast<std::uint8_t>(y);
}

void Session::run(const std::vector<int>& script_keys) {
    MarkingKeys keys(script_keys, hooks, esc);
    screen.keys = &keys;
    draw_screen(screen);
    std::int16_t level = 0;
    while (level >= 0) {
        level = edit_level(editor, level);
        returned.push_back(level);
    }
    keys_read = keys.consumed();
    screen.keys = nullptr;
}

std::string Session::text(int row, int from, int to) const { return row_text(screen.page, row, from, to); }

std::string Session::message() const {
    std::string m = text(24, state.message.shown ? std::min<int>(state.message.first_col, 54) : 54, 79);
    m.erase(m.find_last_not_of(' ') + 1);
    return m;
}

bool Session::attrs_are(int row, int from, int to, std::uint8_t attr) const {
    for (int col = from; col <= to; ++col) {
        if (screen.page.attr_at(col, row) != attr) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<LevelStore> read_saved_set() {
    auto store = std::make_unique<LevelStore>();
    auto loader = std::make_unique<MapLoader>();
    LoadMessages said;
    EXPECT_TRUE(read_head(*store, said, "maphead.wl1"));
    for (std::int16_t level = 0; level < kLevels; ++level) {
        EXPECT_EQ(load_level(*store, *loader, said, "maptemp.wl1", level), LevelLoad::Loaded) << "level " << level;
    }
    EXPECT_EQ(test::text_of(said), "");
    return store;
}

void expect_view_shows(const Session& s, int level, int top) {
    for (int r = 0; r < 24; ++r) {
        for (int x = 0; x < kLevelSide; ++x) {
            const std::uint8_t obj = s.store.obj_plane[cell_index(level, x, top + r)];
            const std::uint8_t map = s.store.map_plane[cell_index(level, x, top + r)];
            const CodeEntry& shown = obj != 0 ? s.codes.obj_codes[obj] : s.codes.map_codes[map];
            ASSERT_EQ(s.screen.page.glyph_at(x, r), shown.glyph) << "x " << x << " screen row " << r;
            ASSERT_EQ(s.screen.page.attr_at(x, r), shown.attr) << "x " << x << " screen row " << r;
        }
    }
}

}  // namespace vellori::test
