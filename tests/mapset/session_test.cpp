// The map-set session's save: the look at the disk first, the save, and the journal kept in step.
#include "mapset/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "files/set_names.h"
#include "mapset/store_edit.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

using Saved = SetFiles::Saved;

class SessionSave : public test::InTempDir {
protected:
    // A set saved and loaded as the start-up does, the journal recording.
    void SetUp() override {
        InTempDir::SetUp();
        auto fixture = std::make_unique<LevelStore>();
        ASSERT_EQ(save_maps(*fixture), SaveStatus::Saved);
        LoadMessages said;
        ASSERT_TRUE(set->read_head(said));
        for (std::int16_t level = 0; level < kLevels; ++level) {
            ASSERT_EQ(set->load_level(level, said), LevelLoad::Loaded);
        }
        set->note_files();
        set->journal.attach(set->store, set->on_disk());
        set->store.observers.add(&set->journal);
    }

    std::unique_ptr<MapSetSession> set = std::make_unique<MapSetSession>();
};

TEST_F(SessionSave, FilesChangedByAnotherProgramAreNotWrittenOverUnasked) {
    write_cell(set->store, Plane::Map, cell_index(1, 2, 3), 0x44);
    ASSERT_TRUE(std::filesystem::exists(kJournalPath));
    const test::Bytes theirs = {0xCD, 0xAB};
    test::write_file(kSetHeadPath, theirs);

    EXPECT_EQ(set->save(false), Saved::FilesChanged);
    EXPECT_EQ(test::read_file(kSetHeadPath), theirs) << "nothing written";
    EXPECT_TRUE(std::filesystem::exists(kJournalPath)) << "the change is still unsaved";

    EXPECT_EQ(set->save(true), Saved::Yes);
    EXPECT_STREQ(set->save_message(), "");
    EXPECT_EQ(test::read_file(kSetHeadPath).size(), 402u);
    EXPECT_FALSE(std::filesystem::exists(kJournalPath)) << "nothing unsaved is left";
    EXPECT_FALSE(set->changed_on_disk()) << "its own save is no other program's change";
    EXPECT_EQ(set->save(false), Saved::Yes);
}

// Another program rewrites the MAP file where it is, to the same size, and puts its old times
// back (touch -r): the change time, which no program sets, still tells, and nothing is written
// over it unasked.
TEST_F(SessionSave, ARewriteThatPutsTheTimeBackIsSeen) {
    write_cell(set->store, Plane::Map, cell_index(1, 2, 3), 0x44);
    struct stat before {};
    ASSERT_EQ(::stat(kSetMapPath, &before), 0);
    // The system's clock for change times moves in ticks of a few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    test::Bytes theirs = test::read_file(kSetMapPath);
    theirs[theirs.size() - 5] ^= 0x01;
    {
        std::FILE* file = std::fopen(kSetMapPath, "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(theirs.data(), 1, theirs.size(), file), theirs.size());
        std::fclose(file);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, kSetMapPath, times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(kSetMapPath, &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    EXPECT_TRUE(set->changed_on_disk());
    EXPECT_EQ(set->save(false), Saved::FilesChanged);
    EXPECT_EQ(test::read_file(kSetMapPath), theirs) << "written over unasked";
    // The journal still matches the files it recorded, by what it records of them.
    EXPECT_EQ(set->scan_journal(false).state, JournalState::Matches);
}

// A save that fails says why, and the journal keeps the change.
TEST_F(SessionSave, FailedSaveKeepsTheJournal) {
    write_cell(set->store, Plane::Obj, cell_index(4, 5, 6), 0x13);
    std::filesystem::remove(kSetMapPath);
    std::filesystem::create_directory(kSetMapPath);
    EXPECT_EQ(set->save(true), Saved::No);
    EXPECT_EQ(set->last_save().status, SaveStatus::MapFailed);
    EXPECT_TRUE(std::filesystem::exists(kJournalPath));
}

}  // namespace
}  // namespace vellori
