// The start-up when it has something to say: damaged levels and a recovered save are printed
// after the progress line, and a key is asked for before the editor's screen is drawn.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "driver/startup.h"
#include "mapset/save/commit.h"
#include "mapset/save/save.h"
#include "screen/page/testing.h"
#include "tests/mapset/save/cut_save.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::Bytes;

class StartNotes : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        screen.sink = &sink;
        auto fixture = std::make_unique<LevelStore>();
        for (int c = 0; c < kLevels * kLevelCells; ++c) fixture->map_plane[c] = static_cast<std::uint8_t>(c / 5000 + 1);
        ASSERT_EQ(save_maps(*fixture), SaveStatus::Saved);
    }

    // The run-too-long example in level 3's MAP plane.
    void break_level_3() {
        Bytes map = test::read_file(kSetMapPath);
        const Bytes head = test::read_file(kSetHeadPath);
        const std::uint32_t at = get32(head.data() + 2 + 4 * 2) + 40;
        const std::uint16_t words[] = {0x0007, 0x0007, 0xABCD, 0x2000, 0x006C, 0x2000};
        for (int i = 0; i < 6; ++i) put16(map.data() + at + 2 * i, words[i]);
        test::write_file(kSetMapPath, map);
    }

    std::string after_done() const { return sink.console.substr(sink.console.find("Done.\n") + 6); }

    std::unique_ptr<Program> program = std::make_unique<Program>();
    RecordingSink sink;
    Screen screen;
};

TEST_F(StartNotes, DamagedLevelsAreListedAndEscLeavesBeforeTheScreen) {
    break_level_3();
    ASSERT_EQ(load_map_set(*program, screen), LoadStatus::Loaded);
    const std::string lines = after_done();
    EXPECT_EQ(lines.rfind("level  3: began in a broken run, run too long, map 2, obj 0 cells\n", 0), 0u) << lines;
    EXPECT_NE(lines.find("level 10: began in a broken run"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("level  2"), std::string::npos) << "whole levels are not listed";

    ScriptedKeys keys{kEsc};
    screen.keys = &keys;
    run_level_loop(*program, screen);
    EXPECT_TRUE(sink.console.ends_with("Press a key to edit, Esc to leave"));
    EXPECT_EQ(sink.take_overs, 0) << "the editor's screen is never drawn";
}

TEST_F(StartNotes, AnyOtherKeyStartsTheEditor) {
    break_level_3();
    ASSERT_EQ(load_map_set(*program, screen), LoadStatus::Loaded);
    // F1, a key without a character, answers the question, and Esc then leaves the editor.
    ScriptedKeys keys{0, scan_value(ScanCode::F1), kEsc};
    screen.keys = &keys;
    run_level_loop(*program, screen);
    EXPECT_EQ(sink.take_overs, 1);
    EXPECT_TRUE(keys.finished());
}

TEST_F(StartNotes, WholeSetAsksNothing) {
    ASSERT_EQ(load_map_set(*program, screen), LoadStatus::Loaded);
    EXPECT_EQ(after_done(), "");
    ScriptedKeys keys{kEsc};
    screen.keys = &keys;
    run_level_loop(*program, screen);
    EXPECT_EQ(sink.take_overs, 1);
    EXPECT_EQ(sink.console.find("Press a key"), std::string::npos);
}

// A save killed between its two renames is finished before the set is read, and said.
TEST_F(StartNotes, InterruptedSaveIsFinishedFirst) {
    auto store = std::make_unique<LevelStore>();
    store->map_plane[cell_index(4, 1, 1)] = 0x33;
    ASSERT_TRUE(test::cut_save_between_renames(*store, test::read_file(kSetMapPath), test::read_file(kSetHeadPath)));
    ASSERT_EQ(load_map_set(*program, screen), LoadStatus::Loaded);
    EXPECT_NE(sink.console.find("An interrupted save was finished: the map set is as it was saved\n"),
              std::string::npos)
        << sink.console;
    EXPECT_FALSE(std::filesystem::exists(kCommitRecord));
    EXPECT_EQ(program->store.map_plane[cell_index(4, 1, 1)], 0x33);
    EXPECT_FALSE(program->store.damage.any());
    EXPECT_TRUE(program->start_notes);
}

}  // namespace
}  // namespace vellori
