// The composed cells of a level entered again: what changed meanwhile in the planes, the codes'
// looks or the hiding of objects shows, and nothing composed before lingers.
#include "editor/view/mapview.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/editor/session.h"

namespace vellori::test {
namespace {

// Each cell of the level as its codes show it now: the object where there is one and objects
// show, else the map code.
void expect_composed(const Session& s, int level) {
    for (int cell = 0; cell < kLevelCells; ++cell) {
        const auto at = static_cast<std::size_t>(level * kLevelCells + cell);
        const std::uint8_t obj = s.store.obj_plane[at];
        const CodeEntry& shown =
            obj != 0 && !s.state.objects_hidden ? s.codes.obj_codes[obj] : s.codes.map_codes[s.store.map_plane[at]];
        const auto i = static_cast<std::size_t>(cell);
        ASSERT_EQ(s.view.cell_glyph[i], shown.glyph) << "level " << level << " cell " << cell;
        ASSERT_EQ(s.view.cell_attr[i], shown.attr) << "level " << level << " cell " << cell;
    }
}

TEST(ComposedCells, ALevelEnteredAgainShowsWhatChangedMeanwhile) {
    const struct {
        const char* name;
        std::function<void(Session&)> change;
    } cases[] = {
        {"nothing", [](Session&) {}},
        {"a map cell, written straight into the plane",
         [](Session& s) { s.store.map_plane[cell_index(2, 7, 40)] = 9; }},
        {"the last cell of the level", [](Session& s) { s.store.map_plane[cell_index(2, 63, 63)] = 9; }},
        {"an object put down", [](Session& s) { s.store.obj_plane[cell_index(2, 0, 63)] = 0x13; }},
        {"an object taken away", [](Session& s) { s.store.obj_plane[cell_index(2, 5, 5)] = 0; }},
        {"an object under an object", [](Session& s) { s.store.map_plane[cell_index(2, 5, 5)] = 9; }},
        {"a map code's glyph", [](Session& s) { s.codes.map_codes[fixture_map_code(2, 0, 30)].glyph = 0x01; }},
        {"an object code's attribute", [](Session& s) { s.codes.obj_codes[kFixtureObj].attr = 0x4E; }},
        {"objects hidden", [](Session& s) { s.state.objects_hidden = true; }},
        {"another level's cell", [](Session& s) { s.store.map_plane[cell_index(3, 7, 40)] = 9; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<Session>();
        build_cells(s->editor, 2);
        build_cells(s->editor, 3);
        c.change(*s);
        build_cells(s->editor, 2);
        expect_composed(*s, 2);
        build_cells(s->editor, 3);
        expect_composed(*s, 3);
        // And back again, the change now composed on both.
        build_cells(s->editor, 2);
        expect_composed(*s, 2);
    }
}

}  // namespace
}  // namespace vellori::test
