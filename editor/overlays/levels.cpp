// The level overlay: the list of levels, its keys as data, and the copy and swap of whole levels.
#include "editor/overlays/levels.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "editor/overlays/box.h"
#include "editor/overlays/overlay.h"
#include "editor/view/mapview.h"
#include "editor/view/panel.h"
#include "mapset/store_edit.h"

namespace vellori {

namespace {

// Lists the levels over the page and, by way of a key table, moves a choice among them, goes to
// one, or copies or swaps whole levels. The command loop redraws, reads one key, looks up its act
// and either goes round again or gives the page back and returns a result. Copy and swap both walk
// the cells where two levels differ, writing only those, and their change count decides whether
// the map is marked altered. Level numbers are 0-based in the code and shown one higher.
constexpr std::uint8_t kChosenAttr = 0x70;  // black on light grey: the chosen level's line
constexpr int kInnerLeft = kLevelsLeft + 1;
constexpr int kInnerWidth = kLevelsRight - kLevelsLeft - 1;
// The rows below follow from the number of levels: with ten, the list takes rows 5 to 14, the note
// 15, the help 16 to 18 and the frame's bottom edge 19.
constexpr int kNoteRow = kLevelsFirstRow + kLevels;
constexpr int kHelpRow = kNoteRow + 1;
constexpr int kLevelsBottom = kHelpRow + 3;

static_assert(kLevelsBottom <= kViewBottom, "the overlay stays over the map view");

// A plane holds the levels one after another, so cell 5 of level 2 is at 2 * kLevelCells + 5.
std::size_t plane_index(std::int16_t level, int cell) { return static_cast<std::size_t>(level * kLevelCells + cell); }

// Calls write(plane, index in a, index in b, code in a, code in b) for every cell of both planes
// where levels a and b differ, and returns how many there were.
template <typename Write>
int each_differing_cell(LevelStore& store, std::int16_t a, std::int16_t b, Write write) {
    int count = 0;
    for (const Plane plane : {Plane::Map, Plane::Obj}) {
        const auto& cells = plane_cells(store, plane);
        for (int cell = 0; cell < kLevelCells; ++cell) {
            const std::size_t at_a = plane_index(a, cell);
            const std::size_t at_b = plane_index(b, cell);
            // Both codes are read out before write runs, so a callback may overwrite either cell
            // and still have the old values. With a equal to b nothing differs and write is not
            // called.
            const std::uint8_t code_a = cells[at_a];
            const std::uint8_t code_b = cells[at_b];
            if (code_a == code_b) continue;
            ++count;
            write(plane, at_a, at_b, code_a, code_b);
        }
    }
    return count;
}

// Gives a reference into the store, so a later write to that title shows through it; copy the
// title where the old value is still needed.
Title& title_of(LevelStore& store, std::int16_t level) {
    return store.level_headers[static_cast<std::size_t>(level)].title;
}

// What a key does in the overlay.
enum class Act : std::uint8_t { None, Choose, Step, Go, Copy, Swap, Close };

struct LevelKey {
    Key key;
    Act act;
    int arg = 0;  // Choose: the level; Step: how far
};

// The command clamps the sum, so from level index 3 a step of 10 gives 13 and lands on 9, the
// last.
constexpr int kFar = kLevels;  // a step past either end

// The first entry with the pressed key wins. A Choose argument is used without clamping, so it
// must stay below kLevels.
constexpr LevelKey kLevelKeys[] = {
    {Key::special(ScanCode::Up), Act::Step, -1},
    {Key::special(ScanCode::Down), Act::Step, 1},
    {Key::special(ScanCode::Home), Act::Step, -kFar},
    {Key::special(ScanCode::End), Act::Step, kFar},
    {Key::special(ScanCode::PgUp), Act::Step, -kFar},
    {Key::special(ScanCode::PgDn), Act::Step, kFar},
    {Key::character('1'), Act::Choose, 0},
    {Key::character('2'), Act::Choose, 1},
    {Key::character('3'), Act::Choose, 2},
    {Key::character('4'), Act::Choose, 3},
    {Key::character('5'), Act::Choose, 4},
    {Key::character('6'), Act::Choose, 5},
    {Key::character('7'), Act::Choose, 6},
    {Key::character('8'), Act::Choose, 7},
    {Key::character('9'), Act::Choose, 8},
    {Key::character('0'), Act::Choose, 9},
    {Key::character(kEnter), Act::Go},
    {Key::character('c'), Act::Copy},
    {Key::character('s'), Act::Swap},
    {Key::character(kEsc), Act::Close},
    {Key::character('l'), Act::Close},
};

// What the key does here: None for a key (or a mouse report) the overlay does not take.
LevelKey act_of(Key key) {
    for (const LevelKey& k : kLevelKeys) {
        if (k.key == key) return k;
    }
    return {key, Act::None};
}

void draw_level_line(Editor& editor, std::int16_t level, std::int16_t editing, std::int16_t chosen) {
    const Title& title = title_of(editor.store, level);
    // Zero-filled and one byte longer than the title, so the text ends in a zero even when all the
    // title's bytes are used.
    std::array<char, sizeof(Title) + 1> text{};  // the title field may fill all 16 bytes
    for (std::size_t i = 0; i < title.size() && title[i] != 0; ++i) text[i] = static_cast<char>(title[i]);
    char line[48];
    std::snprintf(line, sizeof line, " %2d  %-16s  %s", level + 1, text.data(), level == editing ? "editing" : "");
    put_field(editor.screen, kInnerLeft, kLevelsFirstRow + level, line, kInnerWidth,
              level == chosen ? kChosenAttr : kValueAttr);
}

void draw(Editor& editor, std::int16_t editing, std::int16_t chosen, const char* note) {
    draw_box(editor.screen, {kLevelsLeft, kLevelsTop, kLevelsRight, kLevelsBottom, kValueAttr}, "Levels",
             "1-9, 0, arrows choose");
    for (std::int16_t level = 0; level < kLevels; ++level) draw_level_line(editor, level, editing, chosen);
    put_field(editor.screen, kInnerLeft, kNoteRow, note, kInnerWidth, kValueAttr);
    char text[48];  // put_field cuts it to the inside
    std::snprintf(text, sizeof text, "  c  copy level %d over the chosen one", editing + 1);
    put_field(editor.screen, kInnerLeft, kHelpRow, text, kInnerWidth, kValueAttr);
    std::snprintf(text, sizeof text, "  s  swap level %d with the chosen one", editing + 1);
    put_field(editor.screen, kInnerLeft, kHelpRow + 1, text, kInnerWidth, kValueAttr);
    // The last of the three help rows that kLevelsBottom leaves room for; another line here needs
    // that constant raised too.
    put_field(editor.screen, kInnerLeft, kHelpRow + 2, "  Enter  go to it         Esc  close", kInnerWidth, kValueAttr);
    // The terminal's cursor on the chosen level's number.
    set_cursor(editor.screen, kInnerLeft + 2, kLevelsFirstRow + chosen);
}

// After a copy or a swap: the next level starts with the cursor and the view where they are, and
// says what was done.
CommandResult arrive(Editor& editor, std::int16_t chosen, int changed, const char* format, std::int16_t level) {
    // Only ever set here, not cleared: a copy between equal levels must not drop the mark left by
    // earlier edits.
    if (changed > 0) editor.state.map_altered = true;
    Arrival& arrival = editor.state.arrival;
    arrival.keep_view = true;
    // The format must take exactly one int, the 1-based number of the level that was being edited.
    std::snprintf(arrival.message.data(), arrival.message.size(), format, level + 1);
    return CommandResult::go_to(chosen);
}

}  // namespace

int copy_level(LevelStore& store, std::int16_t from, std::int16_t to) {
    // The step is a named object so that it lives until the return and spans every cell and title
    // write; an unnamed temporary would be gone before the first one.
    const EditStep step(store, StepKind::CopyLevel, to);
    int changed = each_differing_cell(
        store, from, to, [&store](Plane plane, std::size_t, std::size_t at_to, std::uint8_t code_from, std::uint8_t) {
            write_cell(store, plane, at_to, code_from);
        });
    if (title_of(store, to) != title_of(store, from)) {
        write_title(store, to, title_of(store, from));
        ++changed;
    }
    return changed;
}

int swap_levels(LevelStore& store, std::int16_t a, std::int16_t b) {
    const EditStep step(store, StepKind::SwapLevels, a);
    // Each differing pair is two cells changed, so 12 pairs and differing titles give 24 + 2 = 26.
    // The codes arrive by value, which lets the second write use code_a after its cell was
    // overwritten.
    int changed = 2 * each_differing_cell(store, a, b,
                                          [&store](Plane plane, std::size_t at_a, std::size_t at_b, std::uint8_t code_a,
                                                   std::uint8_t code_b) {
                                              write_cell(store, plane, at_a, code_b);
                                              write_cell(store, plane, at_b, code_a);
                                          });
    // A copy, not a reference: the first title write replaces a's title, which b still has to
    // receive.
    const Title title_a = title_of(store, a);
    if (title_a != title_of(store, b)) {
        write_title(store, a, title_of(store, b));
        write_title(store, b, title_a);
        changed += 2;
    }
    return changed;
}

CommandResult levels_command(Editor& editor, std::int16_t level, const EditCommand&) {
    PageSnapshot page;
    save_page(editor.screen, page);
    std::int16_t chosen = level;
    const char* note = "";
    for (;;) {
        draw(editor, level, chosen, note);
        const Key key = read_key(editor.screen);
        if (key.is_end()) {
            restore_page(editor.screen, page);
            return CommandResult::leave();
        }
        const LevelKey k = act_of(key);
        // Cleared on every key, so a note stays up for one redraw only.
        note = "";
        switch (k.act) {
        case Act::None:
            // In this switch, continue redraws and waits for the next key, while break falls to
            // the break after the switch, which ends the loop and closes the overlay.
            continue;
        case Act::Choose:
            chosen = static_cast<std::int16_t>(k.arg);
            continue;
        case Act::Step:
            chosen = static_cast<std::int16_t>(std::clamp(chosen + k.arg, 0, kLevels - 1));
            continue;
        case Act::Close:
            break;
        case Act::Go:
            // Enter on the level being edited just closes, as Esc does, without starting the level
            // again.
            if (chosen == level) break;
            restore_page(editor.screen, page);
            return CommandResult::go_to(chosen);
        case Act::Copy:
        case Act::Swap:
            // Stops before any step is made, since a level copied over or swapped with itself
            // would change nothing.
            if (chosen == level) {
                note = "  Choose another level first";
                continue;
            }
            restore_page(editor.screen, page);
            if (k.act == Act::Copy) {
                // The copy runs while the arguments are evaluated, so the store is already changed
                // when arrive looks at the count.
                return arrive(editor, chosen, copy_level(editor.store, level, chosen), "Level %d copied here", level);
            }
            // The step is made on the level being edited, although the editor then goes to the
            // chosen one.
            return arrive(editor, chosen, swap_levels(editor.store, level, chosen), "Swapped with level %d", level);
        }
        break;
    }
    restore_page(editor.screen, page);
    return CommandResult::stay();
}

}  // namespace vellori
