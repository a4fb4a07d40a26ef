// Start-up, loading and shutdown: the console text, the exit screen and the exit statuses.
#include "driver/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/exit_image.h"
#include "mapset/save/save.h"
#include "screen/page/testing.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using test::Bytes;
using test::read_file;
using test::write_file;

// The offset of level's header, as the HEAD file written by saving lists it.
std::uint32_t head_entry(int level) {
    // The file is found by its relative path, so a saved set must already be in the working
    // directory.
    const Bytes head = read_file(kSetHeadPath);
    // Two tag bytes come first, then one four-byte entry per level counted from 0: level 4 has its
    // entry at 2 + 4 * 4 = 18, in bytes 18 to 21.
    const std::size_t at = 2 + 4 * static_cast<std::size_t>(level);
    // Entries are little-endian, lowest byte first.
    return static_cast<std::uint32_t>(head[at] | head[at + 1] << 8 | head[at + 2] << 16 | head[at + 3] << 24);
}

class StartupTest : public test::InTempDir {
protected:
    // A map set of ten levels, each with its own map code and a start marker on level 3.
    void save_fixture_set() {
        auto fixture = std::make_unique<LevelStore>();
        for (int level = 0; level < kLevels; ++level) {
            // Level 0 is filled with 1 and level 9 with 10, so a level loaded into the wrong place
            // shows up by its code.
            for (int c = 0; c < kLevelCells; ++c)
                fixture->map_plane[level * kLevelCells + c] = static_cast<std::uint8_t>(level + 1);
        }
        // Loading must turn this one object into start_x[3] = 12 and start_y[3] = 34.
        fixture->obj_plane[cell_index(3, 12, 34)] = 0x15;
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // still goes on.
        ASSERT_EQ(save_maps(*fixture), SaveStatus::Saved);
    }

    LoadStatus load() { return load_map_set(*program, screen); }

    std::unique_ptr<Program> program = std::make_unique<Program>();
    // Declared before screen, which keeps a pointer to it: members are destroyed in reverse order,
    // so the sink outlives the screen.
    RecordingSink sink;
    Screen screen;
    void SetUp() override {
        test::InTempDir::SetUp();
        screen.sink = &sink;
    }
};

constexpr char kBanner[] = "Vellori V2.0   ";
// Ten dots are printed first, then the carriage return goes back and the same words are printed
// again, so the 0xB1 block of each loaded level lands on a dot.
constexpr char kProgress[] = "Reading Maps ..........\rReading Maps ";

TEST_F(StartupTest, TenLevelsFillTheProgressLineAndLoadTheStore) {
    save_fixture_set();
    EXPECT_EQ(load(), LoadStatus::Loaded);
    EXPECT_EQ(sink.console,
              std::string(kBanner) + kBannerCredit + "\n" + kProgress + std::string(10, '\xB1') + "\nDone.\n");
    EXPECT_EQ(program->store.map_plane[cell_index(9, 63, 63)], 10);
    EXPECT_EQ(program->store.start_x[3], 12);
    EXPECT_EQ(program->store.start_y[3], 34);
    EXPECT_EQ(sink.take_overs, 0) << "the start-up prints only console text";
}

struct LoadFailure {
    const char* name;
    // Takes no arguments, so it works on the set in the working directory and has to run after
    // save_fixture_set().
    void (*damage)();
    std::string console_tail;  // what the loading printed after the banner
    LoadStatus load_status;
    const char* message;
    int exit_status;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of a dump
// of its bytes.
void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }

class LoadFailureTest : public StartupTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailureTest, EndsWithTheExitScreenItsMessageAndStatus) {
    save_fixture_set();
    GetParam().damage();
    const LoadStatus status = load();
    EXPECT_EQ(status, GetParam().load_status);
    // Drops the banner line. Without any newline, npos + 1 wraps to 0 and the whole text is
    // compared.
    const std::string printed = sink.console.substr(sink.console.find('\n') + 1);
    EXPECT_EQ(printed, GetParam().console_tail);

    // The status that load() returned picks both the message on the screen and the exit status.
    EXPECT_EQ(shut_down_screen(screen, status), GetParam().exit_status);
    EXPECT_TRUE(screen.page.blink);
    for (int i = 0; i < static_cast<int>(kExitImage.size()); ++i) ASSERT_EQ(screen.page.cells[i], kExitImage[i]) << i;
    const std::string message = GetParam().message;
    for (int row = 10; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenCols; ++col) {
            // The message starts at column 0 of row 12; every other cell from row 10 down must be
            // a blank in attribute 0x07.
            const bool in_message = row == 12 && col < static_cast<int>(message.size());
            EXPECT_EQ(screen.page.glyph_at(col, row), in_message ? message[col] : ' ') << col << "," << row;
            EXPECT_EQ(screen.page.attr_at(col, row), 0x07) << col << "," << row;
        }
    }
    EXPECT_EQ(screen.page.cursor_col, 0);
    // The cursor waits on the line below the message, one row lower than after a normal end.
    EXPECT_EQ(screen.page.cursor_row, 13);
}

void remove_map_file() { std::filesystem::remove(kSetMapPath); }
// Levels count from 0 here, so this cuts within the fifth level: levels 0 to 3 stay whole and give
// four progress blocks, and the file ends where the planes of level 4 would begin.
void cut_after_level_4_header() { std::filesystem::resize_file(kSetMapPath, head_entry(4) + kHeaderBytes); }
void remove_head_file() { std::filesystem::remove(kSetHeadPath); }
void spoil_head_tag() { write_file(kSetHeadPath, Bytes{0xAB, 0xCD, 8, 0, 0, 0}); }

// The two HEAD cases expect no progress line, because the HEAD file is read and checked before the
// first map is announced.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadFailureTest,
    ::testing::Values(LoadFailure{"MapFileMissing", remove_map_file,
                                  std::string(kProgress) + "Error on MAP file open 'maptemp.wl1'\n",
                                  LoadStatus::MapNotOpened, "Error - Could not find MAPTEMP.WL1", 35},
                      LoadFailure{"NoPlaneMarkInLevel5", cut_after_level_4_header,
                                  std::string(kProgress) + std::string(4, '\xB1') +
                                      "WIND_FWD_MARK() - no mark found and fread failed\n",
                                  LoadStatus::NoPlaneMark, "Error - Wind Forward error in MAPTEMP.WL1", 42},
                      LoadFailure{"HeadFileMissing", remove_head_file, "Error on HEAD file open 'maphead.wl1'\n",
                                  LoadStatus::HeadNotRead, "Error - Could not read MAPHEAD.WL1", 35},
                      LoadFailure{"HeadTagSwapped", spoil_head_tag, "BAD header\n", LoadStatus::HeadNotRead,
                                  "Error - Could not read MAPHEAD.WL1", 35}),
    test::CaseName{});

TEST(LoadErrorReport, AnyOtherStatusIsUnknown) {
    test::RecordingConsole console;
    // The cast reaches the fallback, which has a text and an exit status (20) of its own.
    EXPECT_EQ(report_load_error(console, static_cast<LoadStatus>(7)), 20);
    EXPECT_EQ(console.text, "Unknown Error - !?!\n");
}

TEST_F(StartupTest, NormalEndLeavesTheExitImageAndTheCursorOnRow12) {
    // Blink is turned off and the screen painted in attribute 0x1F beforehand, so the blink and
    // the 0x07 checked below can only come from the shutdown.
    set_blink(screen, false);
    scroll_up(screen, 0, 0, 79, 24, 0, 0x1F);
    EXPECT_EQ(shut_down_screen(screen, LoadStatus::Loaded), 0);
    EXPECT_TRUE(screen.page.blink);
    for (int i = 0; i < static_cast<int>(kExitImage.size()); ++i) ASSERT_EQ(screen.page.cells[i], kExitImage[i]) << i;
    EXPECT_EQ(screen.page.glyph_at(0, 12), ' ');
    EXPECT_EQ(screen.page.attr_at(79, 24), 0x07);
    EXPECT_EQ(screen.page.cursor_col, 0);
    EXPECT_EQ(screen.page.cursor_row, 12);
}

// The line on stderr after a failed load names the file at fault and what is wrong with it.
TEST_F(StartupTest, LoadFailureIsDescribedByItsFile) {
    struct Case {
        void (*damage)();
        LoadStatus status;
        const char* text;
    };
    // The first two cases share a status but expect different texts, so the description has to
    // depend on the state of the file as well.
    const Case cases[] = {
        {remove_head_file, LoadStatus::HeadNotRead, "maphead.wl1: No such file or directory"},
        {spoil_head_tag, LoadStatus::HeadNotRead, "maphead.wl1: not a map head file"},
        {remove_map_file, LoadStatus::MapNotOpened, "maptemp.wl1: No such file or directory"},
        {cut_after_level_4_header, LoadStatus::NoPlaneMark, "maptemp.wl1: a level is not where the head file says"},
    };
    for (const Case& c : cases) {
        // Saved anew in each round, since the case before removed or damaged a file.
        save_fixture_set();
        c.damage();
        char text[256];
        // No load runs here; the status is handed over directly, together with the size of the
        // buffer.
        describe_load_failure(c.status, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
}  // namespace vellori
