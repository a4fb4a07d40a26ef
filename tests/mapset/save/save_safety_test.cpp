// Saving among links, modes, owners and read-only files: backups that destroy nothing, owners
// and groups kept, files the user may not write left alone, and a damaged set kept once.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "mapset/format/bytes.h"
#include "mapset/format/headfile.h"
#include "mapset/save/commit.h"
#include "mapset/save/save.h"
#include "tests/mapset/save/cut_save.h"
#include "tests/mapset/support.h"
#include "tests/wait_status.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PrintTo;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

const Bytes kOldMap = {'o', 'l', 'd', ' ', 'm', 'a', 'p'};
const Bytes kOldHead = {0xCD, 0xAB, 8, 0, 0, 0};
const Bytes kOutside = {'o', 'u', 't', 's', 'i', 'd', 'e'};

std::unique_ptr<LevelStore> small_store() {
    auto store = std::make_unique<LevelStore>();
    store->map_plane[cell_index(2, 3, 4)] = 0x42;
    store->level_headers[0].title = {'N', 'e', 'w'};
    return store;
}

Bytes saved_map_bytes() {
    auto store = small_store();
    const fs::path here = fs::current_path();
    const fs::path scratch = here / "scratch";
    fs::create_directory(scratch);
    fs::current_path(scratch);
    EXPECT_EQ(save_maps(*store), SaveStatus::Saved);
    Bytes bytes = test::read_file("maptemp.wl1");
    fs::current_path(here);
    fs::remove_all(scratch);
    return bytes;
}

struct stat stat_of(const char* path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path, &info), 0) << path;
    return info;
}

// Runs body as the user nobody (group nogroup) in a child; returns its exit status.
int as_nobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return ended_by_exit(status) ? exit_code(status) : -1;
}

class SaveSafety : public test::InTempDir {
protected:
    void SetUp() override {
        test::InTempDir::SetUp();
        test::write_file("maptemp.wl1", kOldMap);
        test::write_file("maphead.wl1", kOldHead);
    }
    static bool root() { return ::geteuid() == 0; }
    // The save of the tests that read its report.
    std::unique_ptr<MapSaver> saver = std::make_unique<MapSaver>();
};

// What stands at a backup's name before the save is replaced by the backup; nothing it pointed
// at is written, and the live files are whole.
struct LinkCase {
    const char* name;
    std::function<void()> prepare;
};

class BackupLinks : public SaveSafety, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(BackupLinks, AreReplacedNeverFollowed) {
    fs::create_directory("../outside-" + temp_dir.filename().string());
    const std::string outside = "../outside-" + temp_dir.filename().string() + "/file";
    test::write_file(outside, kOutside);
    GetParam().prepare();
    const Bytes new_map = saved_map_bytes();
    auto store = small_store();
    EXPECT_EQ(save_maps(*store), SaveStatus::Saved);
    EXPECT_EQ(test::read_file("maptemp.wl1"), new_map);
    EXPECT_EQ(test::read_file("maptemp.old"), kOldMap);
    EXPECT_EQ(test::read_file("maphead.old"), kOldHead);
    EXPECT_FALSE(fs::is_symlink("maptemp.old"));
    EXPECT_EQ(stat_of("maptemp.old").st_nlink, 1u);
    EXPECT_EQ(test::read_file(outside), kOutside) << "a file outside the set was written";
    fs::remove_all(fs::path(outside).parent_path());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupLinks,
    ::testing::Values(LinkCase{"symlink outside",
                               [] {
                                   fs::create_symlink("../outside-" + fs::current_path().filename().string() + "/file",
                                                      "maptemp.old");
                               }},
                      LinkCase{"symlink to live file", [] { fs::create_symlink("maptemp.wl1", "maptemp.old"); }},
                      LinkCase{"hardlink to live file", [] { fs::create_hard_link("maptemp.wl1", "maptemp.old"); }},
                      LinkCase{"hardlink outside",
                               [] {
                                   fs::create_hard_link(
                                       "../outside-" + fs::current_path().filename().string() + "/file", "maptemp.old");
                               }}),
    test::CaseName{});

// A backup that cannot be made (a directory has its name) leaves what was there, the save goes
// on, and the status row says so.
TEST_F(SaveSafety, FailedBackupSavesWithoutIt) {
    fs::create_directory("maptemp.old");
    test::write_file("maptemp.old/keep", kOutside);
    auto store = small_store();
    EXPECT_EQ(saver->save(*store), SaveStatus::Saved);
    EXPECT_TRUE(saver->report().backup_failed);
    EXPECT_STREQ(saver->report().message.data(), "Backup failed - saved without backup");
    EXPECT_EQ(test::read_file("maptemp.old/keep"), kOutside);
    EXPECT_EQ(test::read_file("maphead.old"), kOldHead) << "the other backup is made all the same";
    EXPECT_EQ(test::read_file("maptemp.wl1"), saved_map_bytes());
}

// A disk that fails inside a backup's copy leaves the earlier backup whole.
TEST_F(SaveSafety, BackupCutShortKeepsTheEarlierOne) {
    test::write_file("maptemp.old", kOutside);
    auto store = small_store();
    for (int n = 1; n < 12; ++n) {
        SaveOptions options;
        options.fail_call = n;  // somewhere in the first backup's open, copy, flush or rename
        test::write_file("maptemp.wl1", kOldMap);
        saver->save(*store, options);
        const Bytes backup = test::read_file("maptemp.old");
        EXPECT_TRUE(backup == kOutside || backup == kOldMap) << "call " << n;
        if (saver->report().status == SaveStatus::Saved && backup == kOutside) {
            EXPECT_TRUE(saver->report().backup_failed) << "call " << n;
        }
    }
}

TEST_F(SaveSafety, BackupsKeepTheModeBits) {
    ::chmod("maptemp.wl1", 0600);
    ::chmod("maphead.wl1", 0640);
    auto store = small_store();
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    EXPECT_EQ(stat_of("maptemp.old").st_mode & 07777, 0600u);
    EXPECT_EQ(stat_of("maphead.old").st_mode & 07777, 0640u);
    EXPECT_EQ(stat_of("maptemp.wl1").st_mode & 07777, 0600u);
}

TEST_F(SaveSafety, ReadOnlyFileIsNotReplaced) {
    for (const char* name : {"maptemp.wl1", "maphead.wl1"}) {
        ::chmod(name, 0444);
        auto store = small_store();
        EXPECT_EQ(saver->save(*store), SaveStatus::ReadOnly) << name;
        EXPECT_EQ(std::string(saver->report().message.data()), std::string(name) + " is read-only - map set not saved");
        EXPECT_EQ(test::read_file("maptemp.wl1"), kOldMap);
        EXPECT_EQ(test::read_file("maphead.wl1"), kOldHead);
        EXPECT_FALSE(fs::exists("maptemp.old")) << "nothing at all is written";
        ::chmod(name, 0644);
    }
}

// As root the owner and group of every replaced file and backup stay someone else's.
TEST_F(SaveSafety, OwnerAndGroupAreKept) {
    if (!root()) GTEST_SKIP() << "needs root to give the files to another user";
    ASSERT_EQ(::chown("maptemp.wl1", kNobody, kNogroup), 0);
    ASSERT_EQ(::chown("maphead.wl1", 0, kNogroup), 0);
    ::chmod("maptemp.wl1", 0660);
    auto store = small_store();
    ASSERT_EQ(saver->save(*store), SaveStatus::Saved);
    EXPECT_FALSE(saver->report().in_place);
    for (const char* name : {"maptemp.wl1", "maptemp.old"}) {
        EXPECT_EQ(stat_of(name).st_uid, kNobody) << name;
        EXPECT_EQ(stat_of(name).st_gid, kNogroup) << name;
        EXPECT_EQ(stat_of(name).st_mode & 07777, 0660u) << name;
    }
    EXPECT_EQ(stat_of("maphead.wl1").st_uid, 0u);
    EXPECT_EQ(stat_of("maphead.wl1").st_gid, kNogroup);
}

// Another user's files that this user may write: the directory refuses new files, or a new
// file could not have their owner, or the sticky bit keeps them from being replaced. The save
// rewrites both in place, so owner, group and mode stay.
struct SharedCase {
    const char* name;
    mode_t dir_mode;
    bool backups_made;
};

class SharedDirectory : public SaveSafety, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedDirectory, RewritesInPlaceKeepingTheOwner) {
    if (!root()) GTEST_SKIP() << "needs root to act as a second user";
    const SharedCase& c = GetParam();
    for (const char* name : {"maptemp.wl1", "maphead.wl1"}) {
        ASSERT_EQ(::chown(name, 0, kNogroup), 0);
        ::chmod(name, 0664);
    }
    ::chmod(".", c.dir_mode);
    const int status = as_nobody([this] {
        auto store = small_store();
        const SaveStatus saved = saver->save(*store);
        return saved == SaveStatus::Saved && saver->report().in_place ? (saver->report().backup_failed ? 1 : 0)
                                                                      : 10 + static_cast<int>(saved);
    });
    ::chmod(".", 0700);
    EXPECT_EQ(status, c.backups_made ? 0 : 1);
    EXPECT_EQ(test::read_file("maptemp.wl1"), saved_map_bytes());
    EXPECT_EQ(test::read_file("maphead.wl1").size(), 402u);
    for (const char* name : {"maptemp.wl1", "maphead.wl1"}) {
        EXPECT_EQ(stat_of(name).st_uid, 0u) << name;
        EXPECT_EQ(stat_of(name).st_gid, kNogroup) << name;
        EXPECT_EQ(stat_of(name).st_mode & 07777, 0664u) << name;
    }
    if (c.backups_made) {
        EXPECT_EQ(test::read_file("maptemp.old"), kOldMap);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedDirectory,
                         ::testing::Values(SharedCase{"closed directory", 0755, false},
                                           SharedCase{"other owner", 0777, true},
                                           SharedCase{"sticky directory", 01777, true}),
                         test::CaseName{});

// Map files of root's that the group nogroup may write, in a directory nobody cannot write to:
// nobody's save rewrites them in place. Returns the MAP file a save of small_store() writes.
Bytes files_nobody_rewrites_in_place() {
    for (const char* name : {"maptemp.wl1", "maphead.wl1"}) {
        EXPECT_EQ(::chown(name, 0, kNogroup), 0);
        ::chmod(name, 0664);
    }
    const Bytes new_map = saved_map_bytes();
    ::chmod(".", 0755);
    return new_map;
}

// A failing call anywhere in a save in place is reported as a failure: a save that says it
// saved has both files whole.
TEST_F(SaveSafety, InPlaceFailuresAreReported) {
    if (!root()) GTEST_SKIP() << "needs root to act as a second user";
    const Bytes new_map = files_nobody_rewrites_in_place();
    const int wrong = as_nobody([this, &new_map] {
        int wrong_reports = 0;
        int failures = 0;
        for (int n = 1; n < 40; ++n) {
            test::write_file("maptemp.wl1", kOldMap);
            test::write_file("maphead.wl1", kOldHead);
            auto store = small_store();
            SaveOptions options;
            options.fail_call = n;
            const SaveStatus status = saver->save(*store, options);
            if (status != SaveStatus::Saved) ++failures;
            const bool whole =
                test::read_file("maptemp.wl1") == new_map && test::read_file("maphead.wl1").size() == 402u;
            if (status == SaveStatus::Saved && (!whole || !saver->report().in_place)) ++wrong_reports;
        }
        return failures > 5 ? wrong_reports : 100;
    });
    ::chmod(".", 0700);
    EXPECT_EQ(wrong, 0);
}

// An access list that gives this user read access only makes the file read-only, though its
// mode bits would let the group write.
TEST_F(SaveSafety, AccessListMakesAFileReadOnly) {
    if (!root()) GTEST_SKIP() << "needs root to act as a second user";
    // system.posix_acl_access: version 2, then (tag, perm, id) entries.
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, 0}, {0x02, 4, kNobody}, {0x04, 6, 0}, {0x10, 6, 0}, {0x20, 6, 0}};
    Bytes acl;
    test::append32(acl, 2);
    for (const Entry& e : entries) {
        test::append16(acl, e.tag);
        test::append16(acl, e.perm);
        test::append32(acl, e.id);
    }
    ::chmod("maptemp.wl1", 0666);
    ::chmod("maphead.wl1", 0666);
    if (::setxattr("maptemp.wl1", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
    }
    ::chmod(".", 0777);
    const int status = as_nobody([this] {
        auto store = small_store();
        const char* said = saver->report().message.data();
        const bool refused = saver->save(*store) == SaveStatus::ReadOnly &&
                             std::strcmp(said, "maptemp.wl1 is read-only - map set not saved") == 0;
        return refused ? 0 : 1;
    });
    ::chmod(".", 0700);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::read_file("maptemp.wl1"), kOldMap);
}

// A directory that cannot be flushed once both files are in place: the save happened, and
// says so with a warning rather than as a failure.
TEST_F(SaveSafety, UnflushedDirectoryIsSavedWithAWarning) {
    auto store = small_store();
    // Counted as every later save here goes: with earlier backups to replace.
    ASSERT_EQ(saver->save(*store), SaveStatus::Saved);
    ASSERT_EQ(saver->save(*store), SaveStatus::Saved);
    const int calls = saver->report().calls;
    const test::Bytes new_map = test::read_file("maptemp.wl1");
    int warned = 0;
    for (int n = 1; n <= calls; ++n) {
        test::write_file("maptemp.wl1", kOldMap);
        test::write_file("maphead.wl1", kOldHead);
        SaveOptions options;
        options.fail_call = n;
        if (saver->save(*store, options) != SaveStatus::Saved || !saver->report().dir_not_synced) continue;
        ++warned;
        EXPECT_STREQ(saver->report().message.data(), "Saved - but the directory could not be flushed to disk");
        EXPECT_EQ(test::read_file("maptemp.wl1"), new_map) << "call " << n;
    }
    EXPECT_GE(warned, 2) << "the flush of the map files' directory after the renames";
}

// The first save after a damaged load keeps the files as they were, once; a later damaged load
// keeps them again under the next number.
TEST_F(SaveSafety, DamagedOriginalsAreKeptOnce) {
    auto store = small_store();
    store->damage.levels[4].kinds = DamageKind::Decoder;
    ASSERT_EQ(saver->save(*store), SaveStatus::Saved);
    EXPECT_STREQ(saver->report().message.data(), "Saved - the damaged files are kept as *.damaged");
    EXPECT_EQ(test::read_file("maptemp.wl1.damaged"), kOldMap);
    EXPECT_EQ(test::read_file("maphead.wl1.damaged"), kOldHead);
    const Bytes first_save = test::read_file("maptemp.wl1");

    ASSERT_EQ(saver->save(*store), SaveStatus::Saved);
    EXPECT_FALSE(saver->report().originals_kept);
    EXPECT_FALSE(fs::exists("maptemp.wl1.damaged.1")) << "one run keeps them once";

    auto next_run = small_store();
    next_run->damage.levels[0].kinds = DamageKind::Refused;
    ASSERT_EQ(save_maps(*next_run), SaveStatus::Saved);
    EXPECT_EQ(test::read_file("maptemp.wl1.damaged"), kOldMap) << "never overwritten";
    EXPECT_EQ(test::read_file("maptemp.wl1.damaged.1"), first_save);
    EXPECT_TRUE(fs::exists("maphead.wl1.damaged.1"));
}

TEST_F(SaveSafety, DamagedOriginalsThatCannotBeKeptStopTheSave) {
    const auto save_damaged = [] {
        auto store = small_store();
        store->damage.levels[4].kinds = DamageKind::Decoder;
        return save_maps(*store) == SaveStatus::DamagedNotKept ? 0 : 1;
    };
    // A directory that takes no new files, with map files this user may write.
    ::chmod("maptemp.wl1", 0666);
    ::chmod("maphead.wl1", 0666);
    ::chmod(".", 0555);
    const int status = root() ? as_nobody(save_damaged) : save_damaged();
    ::chmod(".", 0700);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::read_file("maptemp.wl1"), kOldMap);
    EXPECT_EQ(test::read_file("maphead.wl1"), kOldHead);
}

// What a killed save left behind is removed at the next recovery, and nothing else: only names
// made with the temporaries' suffix.
TEST_F(SaveSafety, LeftoversOfAKilledSaveAreRemoved) {
    const char* ours[] = {"maptemp.wl1.vlsave-AbC123", "maphead.old.vlsave-000000", "maptemp.commit.vlsave-zzzzzz",
                          "maphead.wl1.vlsave-Q1w2E3.keep"};
    const char* theirs[] = {"maptemp.wl1.backup", "maptemp.wl1.vlsave-AbC12", "maptemp.wl1.vlsave-AbC123.bak",
                            "other.vlsave-AbC123", "maptemp.wl1.vlsave-Ab_123"};
    for (const char* name : ours) test::write_file(name, kOutside);
    for (const char* name : theirs) test::write_file(name, kOutside);
    fs::create_directory("maptemp.old.vlsave-dir123");
    bool ok = false;
    EXPECT_EQ(recover_save(ok), nullptr) << "nothing to say: the pair was never touched";
    EXPECT_TRUE(ok);
    for (const char* name : ours) EXPECT_FALSE(fs::exists(name)) << name;
    for (const char* name : theirs) EXPECT_EQ(test::read_file(name), kOutside) << name;
    EXPECT_TRUE(fs::is_directory("maptemp.old.vlsave-dir123"));
}

// A record made by someone else, naming files of their choice, is not acted on.
TEST_F(SaveSafety, ForeignCommitRecordIsRefused) {
    test::write_file("victim", kOutside);
    test::write_file("victim.AAAAAA", kOldMap);
    static CommitFiles files{};
    const char* targets[] = {"victim", "maphead.wl1"};
    for (int i = 0; i < 2; ++i) {
        std::snprintf(files[i].target, PATH_MAX, "%s", targets[i]);
        std::snprintf(files[i].temp, PATH_MAX, "%s.AAAAAA", targets[i]);
        std::snprintf(files[i].keep, PATH_MAX, "%s.AAAAAA.keep", targets[i]);
        files[i].had_old = true;
    }
    static char bytes[kCommitRecordRoom];
    const std::size_t length = commit_record_bytes(files, bytes);
    ASSERT_GT(length, 0u);
    test::write_file(kCommitRecord, Bytes(bytes, bytes + length));
    CommitFiles read_back{};
    ASSERT_TRUE(parse_commit_record(bytes, length, read_back));
    EXPECT_STREQ(read_back[0].keep, "victim.AAAAAA.keep");

    bool ok = true;
    EXPECT_NE(recover_save(ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(test::read_file("victim"), kOutside);
    EXPECT_EQ(test::read_file("victim.AAAAAA"), kOldMap);
    EXPECT_TRUE(fs::exists(kCommitRecord)) << "left for the user to look at";
    auto store = small_store();
    EXPECT_NE(save_maps(*store), SaveStatus::Saved) << "nor saved over";
    EXPECT_EQ(test::read_file("maptemp.wl1"), kOldMap);
}

// A record left by a save cut off after its first rename is found by the next save, which
// finishes it before writing its own pair.
TEST_F(SaveSafety, NextSaveFinishesACutOffSave) {
    auto store = small_store();
    ASSERT_TRUE(test::cut_save_between_renames(*store, kOldMap, kOldHead));
    EXPECT_NE(test::read_file("maphead.wl1").size(), 402u) << "cut between the two renames";
    store->map_plane[cell_index(9, 0, 0)] = 0x77;
    ASSERT_EQ(save_maps(*store), SaveStatus::Saved);
    EXPECT_FALSE(fs::exists(kCommitRecord));
    EXPECT_EQ(test::read_file("maphead.wl1").size(), 402u);
    EXPECT_EQ(test::read_file("maptemp.old"), saved_map_bytes()) << "the finished save was backed up";
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// The files of a save of the set's own two names, with the temporaries such a save makes.
CommitFiles& set_files(const char* map_target, bool map_had_old) {
    static CommitFiles files{};
    const char* targets[] = {map_target, "maphead.wl1"};
    for (int i = 0; i < 2; ++i) {
        std::snprintf(files[i].target, PATH_MAX, "%s", targets[i]);
        std::snprintf(files[i].temp, PATH_MAX, "%s.vlsave-AAAAAA", targets[i]);
        std::snprintf(files[i].keep, PATH_MAX, "%s.vlsave-AAAAAA.keep", targets[i]);
        files[i].had_old = i == 1 || map_had_old;
        files[i].device = 0;
        files[i].inode = 0;
    }
    return files;
}

void write_record(const char* name, bool map_had_old, const char* map_target) {
    const CommitFiles& files = set_files(map_target, map_had_old);
    static char bytes[kCommitRecordRoom];
    const std::size_t length = commit_record_bytes(files, bytes);
    ASSERT_GT(length, 0u);
    test::write_file(name, Bytes(bytes, bytes + length));
}

// An undo record that says the map file was new would have recovery remove it: only the very
// file a save made is removed, never the user's file there now, nor one a link leads to.
TEST_F(SaveSafety, UndoRecordRemovesOnlyWhatTheSaveMade) {
    const std::string outside_dir = "../outside-" + temp_dir.filename().string();
    fs::create_directory(outside_dir);
    const std::string outside = outside_dir + "/file";
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "map file a link outside" : "map file here");
        if (through_link) {
            test::write_file(outside, kOutside);
            fs::remove("maptemp.wl1");
            fs::create_symlink(outside, "maptemp.wl1");
        }
        write_record(kUndoRecord, false, through_link ? outside.c_str() : "maptemp.wl1");
        bool ok = false;
        recover_save(ok);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(fs::exists(kUndoRecord));
        EXPECT_EQ(test::read_file(through_link ? outside : "maptemp.wl1"), through_link ? kOutside : kOldMap);
    }
    fs::remove_all(outside_dir);
}

// A record of another user's, though it names only this set's files, is not acted on: finishing
// it would put their file in place of this user's map file.
TEST_F(SaveSafety, RecordOfAnotherUserIsNotActedOn) {
    if (!root()) GTEST_SKIP() << "needs root to give files to another user";
    test::write_file("maptemp.wl1.vlsave-AAAAAA", kOutside);
    write_record(kCommitRecord, true, "maptemp.wl1");
    for (const char* name : {"maptemp.wl1.vlsave-AAAAAA", kCommitRecord})
        ASSERT_EQ(::chown(name, kNobody, kNogroup), 0);
    bool ok = true;
    EXPECT_NE(recover_save(ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(test::read_file("maptemp.wl1"), kOldMap);
    EXPECT_TRUE(fs::exists(kCommitRecord));
    auto store = small_store();
    EXPECT_NE(save_maps(*store), SaveStatus::Saved) << "nor saved over";
    EXPECT_EQ(test::read_file("maptemp.wl1"), kOldMap);
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// A file-size limit that stops the MAP file's backup leaves the earlier HEAD backup beside the
// earlier MAP backup: the .old files stay the pair of one save, never one of each.
TEST_F(SaveSafety, BackupsThatFailStayAPair) {
    const Bytes earlier_map = {'e', 'a', 'r', 'l', 'y'};
    const Bytes earlier_head = {0xCD, 0xAB, 1, 2, 3};
    test::write_file("maptemp.old", earlier_map);
    test::write_file("maphead.old", earlier_head);
    Bytes big_map = kOldMap;
    big_map.resize(64 * 1024, 0);
    test::write_file("maptemp.wl1", big_map);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{32 * 1024, 32 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto store = small_store();
        ::_exit(saver->save(*store) == SaveStatus::Saved && saver->report().backup_failed ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(ended_by_exit(status) && exit_code(status) == 0) << "saved, without backup";
    EXPECT_EQ(test::read_file("maptemp.wl1"), saved_map_bytes());
    EXPECT_EQ(test::read_file("maptemp.old"), earlier_map);
    EXPECT_EQ(test::read_file("maphead.old"), earlier_head);
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// A save whose new files were removed before they were put in place (by a sweep of another
// run) has not saved: it says so and leaves the old pair, never "saved" with nothing renamed.
TEST_F(SaveSafety, TemporariesRemovedUnderASaveAreAFailure) {
    auto buffers = std::make_unique<CommitBuffers>();
    buffers->files = set_files("maptemp.wl1", true);
    const SaveOptions options;
    SaveDisk disk(options);
    Commit commit(disk, *buffers);
    ASSERT_TRUE(commit.begin());
    EXPECT_FALSE(commit.put_in_place());
    EXPECT_TRUE(commit.abandon());
    EXPECT_EQ(test::read_file("maptemp.wl1"), kOldMap);
    EXPECT_EQ(test::read_file("maphead.wl1"), kOldHead);
    EXPECT_FALSE(fs::exists(kCommitRecord) || fs::exists(kUndoRecord));
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// A save in place killed after any call leaves the old pair, the new pair, or a HEAD file that
// refuses to load: never the new MAP file read through the old HEAD file's offsets.
TEST_F(SaveSafety, InPlaceSaveKilledAnywhereIsNeverAMixedPair) {
    if (!root()) GTEST_SKIP() << "needs root to act as a second user";
    const Bytes new_map = files_nobody_rewrites_in_place();
    const int mixed = as_nobody([this, &new_map] {
        int mixed_pairs = 0;
        for (int n = 1; n < 40; ++n) {
            test::write_file("maptemp.wl1", kOldMap);
            test::write_file("maphead.wl1", kOldHead);
            const pid_t child = ::fork();
            if (child == 0) {
                auto store = small_store();
                const SaveStatus saved = saver->save(*store, test::killed_after_call(n));
                ::_exit(saved == SaveStatus::Saved && saver->report().in_place ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            const bool old_pair =
                test::read_file("maptemp.wl1") == kOldMap && test::read_file("maphead.wl1") == kOldHead;
            const bool new_pair =
                test::read_file("maptemp.wl1") == new_map && test::read_file("maphead.wl1").size() == 402u;
            auto store = std::make_unique<LevelStore>();
            LoadMessages said;
            const bool refused =
                !read_head(*store, said, "maphead.wl1") && test::text_of(said).find("was cut off") != std::string::npos;
            if (!old_pair && !new_pair && !refused) ++mixed_pairs;
        }
        return mixed_pairs;
    });
    ::chmod(".", 0700);
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// The first save of a set into a directory without one, cut off after any call by a failure
// or a kill: after recovery there are no map files or both new ones, never one of them.
TEST_F(SaveSafety, FirstSaveCutOffAnywhereMakesNoneOrBoth) {
    const auto clear = [] {
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    };
    clear();
    auto store = small_store();
    ASSERT_EQ(saver->save(*store), SaveStatus::Saved);
    const int calls = saver->report().calls;
    const Bytes new_map = test::read_file("maptemp.wl1");
    const Bytes new_head = test::read_file("maphead.wl1");
    for (int n = 1; n <= calls; ++n) {
        for (const bool kill : {false, true}) {
            clear();
            const pid_t child = ::fork();
            if (child == 0) {
                // A flush that fails is one of the failures; a kill needs no flush (see killed_after_call).
                SaveOptions options = kill ? test::killed_after_call(n) : SaveOptions{};
                if (!kill) options.fail_call = n;
                auto saving = small_store();
                save_maps(*saving, options);
                ::_exit(0);
            }
            ::waitpid(child, nullptr, 0);
            bool ok = false;
            recover_save(ok);
            EXPECT_TRUE(ok) << n;
            const bool none = !fs::exists("maptemp.wl1") && !fs::exists("maphead.wl1");
            const bool both = !none && fs::exists("maptemp.wl1") && fs::exists("maphead.wl1") &&
                              test::read_file("maptemp.wl1") == new_map && test::read_file("maphead.wl1") == new_head;
            EXPECT_TRUE(none || both) << (kill ? "killed after call " : "failed call ") << n;
        }
    }
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// A save in place that fails part way leaves the files torn; the save tried again must keep
// the backups of the set before it, not replace them with copies of the torn files.
TEST_F(SaveSafety, SaveAfterAFailedSaveInPlaceKeepsTheBackups) {
    if (!root()) GTEST_SKIP() << "needs root to act as a second user";
    for (const char* name : {"maptemp.wl1", "maphead.wl1"}) {
        ASSERT_EQ(::chown(name, 0, kNogroup), 0);
        ::chmod(name, 0664);
    }
    ::chmod(".", 0777);  // new files are made, but cannot have the old files' owner
    const int lost = as_nobody([] {
        int lost_backups = 0;
        int torn = 0;
        for (int n = 1; n < 60; ++n) {
            test::write_file("maptemp.wl1", kOldMap);
            test::write_file("maphead.wl1", kOldHead);
            fs::remove("maptemp.old");
            fs::remove("maphead.old");
            auto store = small_store();
            SaveOptions options;
            options.fail_call = n;
            if (save_maps(*store, options) != SaveStatus::InPlaceFailed) continue;
            const Bytes head = test::read_file("maphead.wl1");
            if (head.size() < 2 || get16(head.data()) != kHeadRewriteMark) continue;  // not torn
            ++torn;
            if (save_maps(*store) != SaveStatus::Saved) ++lost_backups;
            if (test::read_file("maptemp.old") != kOldMap || test::read_file("maphead.old") != kOldHead) ++lost_backups;
        }
        return torn > 0 ? lost_backups : 100;
    });
    ::chmod(".", 0700);
    EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// An earlier backup that cannot be replaced (another user's, in a sticky directory) keeps the
// other earlier backup beside it too: the save says so, and the .old files stay one pair.
// unreplaceable: the backup that stays root's; the set and the other backup are nobody's, who saves.
void backup_of_another_user_keeps_its_pair(MapSaver& saver, const char* unreplaceable) {
    const Bytes earlier_map = {'e', 'a', 'r', 'l', 'y'};
    const Bytes earlier_head = {0xCD, 0xAB, 1, 2, 3};
    test::write_file("maptemp.old", earlier_map);
    test::write_file("maphead.old", earlier_head);
    for (const char* name : {"maptemp.wl1", "maphead.wl1", "maptemp.old", "maphead.old"}) {
        if (std::strcmp(name, unreplaceable) != 0) {
            ASSERT_EQ(::chown(name, kNobody, kNogroup), 0);
        }
    }
    ::chmod(".", 01777);
    const int status = as_nobody([&saver] {
        auto store = small_store();
        return saver.save(*store) == SaveStatus::Saved && saver.report().backup_failed ? 0 : 1;
    });
    ::chmod(".", 0700);
    EXPECT_EQ(status, 0) << "saved, without backup";
    EXPECT_EQ(test::read_file("maptemp.old"), earlier_map);
    EXPECT_EQ(test::read_file("maphead.old"), earlier_head);
}

TEST_F(SaveSafety, BackupThatCannotBeReplacedKeepsItsPair) {
    if (!root()) GTEST_SKIP() << "needs root to act as a second user";
    backup_of_another_user_keeps_its_pair(*saver, "maptemp.old");
}

// The same with the HEAD file's backup, whose copy is put in place second: the MAP file's new
// backup does not stay beside it.
TEST_F(SaveSafety, SecondBackupThatCannotBeReplacedKeepsItsPair) {
    if (!root()) GTEST_SKIP() << "needs root to act as a second user";
    backup_of_another_user_keeps_its_pair(*saver, "maphead.old");
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// A record of the first form (no roles, no process, no journal), as a save cut off before an
// upgrade left it, is still finished.
TEST_F(SaveSafety, RecordOfTheFirstFormIsFinished) {
    auto store = small_store();
    ASSERT_TRUE(test::cut_save_between_renames(*store, kOldMap, kOldHead));
    const Bytes record = test::read_file(kCommitRecord);
    auto files = std::make_unique<CommitFiles>();
    ASSERT_TRUE(parse_commit_record(reinterpret_cast<const char*>(record.data()), record.size(), *files));
    ASSERT_TRUE(files->holds_pair());
    std::string first = "VLcommit\n";
    for (const CommitFile& file : *files) {
        first += file.had_old ? '1' : '0';
        for (const char* name : {file.target, file.temp, file.keep}) first += std::string(name) + '\0';
        char identity[40];
        std::snprintf(identity, sizeof identity, "%llx:%llx", static_cast<unsigned long long>(file.device),
                      static_cast<unsigned long long>(file.inode));
        first += std::string(identity) + '\0';
    }
    first += "end\n";
    fs::remove(kCommitRecord);
    test::write_file(kCommitRecord, Bytes(first.begin(), first.end()));

    bool ok = false;
    EXPECT_STREQ(recover_save(ok), "An interrupted save was finished: the map set is as it was saved\n");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(fs::exists(kCommitRecord));
    EXPECT_EQ(test::read_file("maptemp.wl1"), saved_map_bytes());
    EXPECT_EQ(test::read_file("maphead.wl1").size(), 402u);
}

}  // namespace
}  // namespace vellori

namespace vellori {
namespace {

// Leftovers of many killed saves go in one recovery, however many plans that takes.
TEST_F(SaveSafety, LeftoversOfManySavesAreAllRemoved) {
    for (std::size_t i = 0; i < 3 * kMostLeftovers + 1; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "maptemp.wl1.vlsave-A%05zu", i);
        test::write_file(name, kOutside);
    }
    bool ok = false;
    recover_save(ok);
    EXPECT_TRUE(ok);
    for (const auto& entry : fs::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find(".vlsave-"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace vellori
