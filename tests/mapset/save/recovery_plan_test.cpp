// The plan of recovery as data: a directory (names, what they are) and a record in, the plan's
// steps and where it leaves the map files out; no disk is touched.
#include "mapset/save/recovery_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/paths.h"
#include "tests/mapset/support.h"

namespace vellori {
namespace {

// A directory of made-up files: name -> inode (0: something other than a regular file).
class MadeUpDisk final : public DiskView {
public:
    // Ordered by name, so list() hands names over in a fixed order; the steps of the sweep case
    // are written in that same order.
    std::map<std::string, std::uint64_t> files;
    std::string map_target = kSetMapPath;

    SeenFile see(const char* path) const override {
        const auto found = files.find(path);
        if (found == files.end()) return {};
        // The 1 is the device number that pair_record() and with_journal() put into their records,
        // so whether a file is the recorded one depends on its inode alone.
        return {true, found->second != 0, 0, 1, found->second, 0};
    }
    bool resolve(const char* path, char (&out)[PATH_MAX]) const override {
        return copy_path(out, std::strcmp(path, kSetMapPath) == 0 ? map_target.c_str() : path);
    }
    void list(const char* directory, NameSink& take) const override {
        const std::string prefix = std::strcmp(directory, ".") == 0 ? "" : directory;
        for (const auto& [name, inode] : files) {
            // Splits after the last slash: "a/b" gives the directory "a/" and the name "b", while
            // "maptemp.wl1" gives an empty directory and itself. Apart from ".", a directory
            // passed in matches only with its slash at the end.
            const std::size_t cut = name.rfind('/');
            const std::string dir = cut == std::string::npos ? "" : name.substr(0, cut + 1);
            if (dir == prefix) take.take(name.c_str() + dir.size());
        }
    }
};

// All four differ, so an inode tells which file a name holds now: maptemp.wl1 with 10 has been
// renamed already, with 5 it has not.
constexpr std::uint64_t kOldMap = 5, kOldHead = 6, kNewMap = 10, kNewHead = 11;

// The record of a save of the pair: temporaries .vlsave-AAAAAA, new files kNewMap and kNewHead.
CommitFiles pair_record(bool had_old = true) {
    CommitFiles files;
    const char* targets[] = {kSetMapPath, kSetHeadPath};
    const std::uint64_t inodes[] = {kNewMap, kNewHead};
    for (std::size_t i = 0; i < 2; ++i) {
        std::snprintf(files[i].target, PATH_MAX, "%s", targets[i]);
        std::snprintf(files[i].temp, PATH_MAX, "%s.vlsave-AAAAAA", targets[i]);
        std::snprintf(files[i].keep, PATH_MAX, "%s.vlsave-AAAAAA.keep", targets[i]);
        // False for a first save: there is then no old file to bring back, and undoing it means
        // removing the new one.
        files[i].had_old = had_old;
        files[i].device = 1;
        files[i].inode = inodes[i];
    }
    return files;
}

std::string described(const PlannedAction& action) {
    // Indexed by the value of ActionOp, so the words must stand in the order of its enumerators.
    static constexpr const char* kOps[] = {"keep", "rename", "unlink", "sync"};
    std::string text = kOps[static_cast<int>(action.op)];
    text += std::string(" ") + action.path;
    if (action.to != nullptr) text += std::string(" > ") + action.to;
    return text;
}

struct PlanCase {
    const char* name;
    const char* record;  // kCommitRecord or kUndoRecord
    RecordState state;
    CommitFiles files;  // the record's
    std::map<std::string, std::uint64_t> on_disk;
    // Asks for leftover temporaries to be removed too. In the case that has some, the suffix Qq123
    // is one character short, inode 0 is no regular file and victim is not of the set, so these
    // three stay.
    bool sweep;
    PlanKind kind;
    std::vector<std::string> steps;  // the syncs left out
    // Where the MAP file can be read before the steps run, null if there is to be none. While the
    // new MAP is still under its temporary name, the view is that name, although the steps go on
    // to rename it.
    const char* map_view;
    const char* head_view;
};

// Built at start-up in the order written. The keep names are made from the temporary names, and
// the tables below copy from these, so they must stay above them.
const std::string kMapTemp = "maptemp.wl1.vlsave-AAAAAA", kHeadTemp = "maphead.wl1.vlsave-AAAAAA";
const std::string kMapKeep = kMapTemp + ".keep", kHeadKeep = kHeadTemp + ".keep";

// A save cut off after it put the MAP file in place, before the HEAD file.
const std::map<std::string, std::uint64_t> kBetweenTheRenames = {{"maptemp.wl1", kNewMap},
                                                                 {kMapKeep, kOldMap},
                                                                 {"maphead.wl1", kOldHead},
                                                                 {kHeadKeep, kOldHead},
                                                                 {kHeadTemp, kNewHead}};

CommitFiles with_journal(CommitFiles files) {
    // Inode 77 on device 1. The two journal cases differ only in the inode at .vellori.journal: 77
    // is the recorded one and is removed, 78 is another file and stays.
    files.journal = {true, 1, 77, 0};
    return files;
}

// Finish needs each new file at its target or under its temporary name. Without inode 10 in either
// place the save is undone, and the record is first renamed to maptemp.undo: kBetweenTheRenames
// gives Finish under the commit name but Undo under the undo name, so an undo cut short goes on as
// one. The record is unlinked last, as until then a new run still needs it. In the first-save
// undo, maptemp.wl1 has the recorded inode 10 and goes, while maphead.wl1 has 99, not 11, and
// stays.
const PlanCase kPlanCases[] = {
    {"no record",
     kCommitRecord,
     RecordState::None,
     {},
     {{"maptemp.wl1", kOldMap}},
     true,
     PlanKind::Nothing,
     {},
     kSetMapPath,
     kSetHeadPath},
    {"record in place, nothing renamed",
     kCommitRecord,
     RecordState::Read,
     pair_record(),
     {{"maptemp.wl1", kOldMap}, {"maphead.wl1", kOldHead}, {kMapTemp, kNewMap}, {kHeadTemp, kNewHead}},
     false,
     PlanKind::Finish,
     {"keep maptemp.wl1 > " + kMapKeep, "keep maphead.wl1 > " + kHeadKeep, "rename " + kMapTemp + " > maptemp.wl1",
      "rename " + kHeadTemp + " > maphead.wl1", "unlink " + kMapKeep, "unlink " + kHeadKeep, "unlink maptemp.commit"},
     "maptemp.wl1.vlsave-AAAAAA",
     "maphead.wl1.vlsave-AAAAAA"},
    {"cut between the renames",
     kCommitRecord,
     RecordState::Read,
     pair_record(),
     kBetweenTheRenames,
     false,
     PlanKind::Finish,
     {"rename " + kHeadTemp + " > maphead.wl1", "unlink " + kMapKeep, "unlink " + kHeadKeep, "unlink maptemp.commit"},
     kSetMapPath,
     "maphead.wl1.vlsave-AAAAAA"},
    {"a new file removed before its rename is undone",
     kCommitRecord,
     RecordState::Read,
     pair_record(),
     {{"maptemp.wl1", kOldMap},
      {kMapKeep, kOldMap},
      {"maphead.wl1", kOldHead},
      {kHeadKeep, kOldHead},
      {kHeadTemp, kNewHead}},
     false,
     PlanKind::Undo,
     {"rename maptemp.commit > maptemp.undo", "unlink " + kMapKeep, "unlink " + kHeadKeep, "unlink " + kHeadTemp,
      "unlink maptemp.undo"},
     kSetMapPath,
     kSetHeadPath},
    {"undo after the first rename",
     kUndoRecord,
     RecordState::Read,
     pair_record(),
     kBetweenTheRenames,
     false,
     PlanKind::Undo,
     {"rename " + kMapKeep + " > maptemp.wl1", "unlink " + kHeadKeep, "unlink " + kHeadTemp, "unlink maptemp.undo"},
     "maptemp.wl1.vlsave-AAAAAA.keep",
     kSetHeadPath},
    {"undo of a first save removes only the files it made",
     kUndoRecord,
     RecordState::Read,
     pair_record(false),
     {{"maptemp.wl1", kNewMap}, {"maphead.wl1", 99}},
     false,
     PlanKind::Undo,
     {"unlink maptemp.wl1", "unlink maptemp.undo"},
     nullptr,
     kSetHeadPath},
    {"journal of the finished save goes with it",
     kCommitRecord,
     RecordState::Read,
     with_journal(pair_record()),
     {{"maptemp.wl1", kNewMap}, {"maphead.wl1", kNewHead}, {".vellori.journal", 77}},
     false,
     PlanKind::Finish,
     {"unlink " + kMapKeep, "unlink " + kHeadKeep, "unlink .vellori.journal", "unlink maptemp.commit"},
     kSetMapPath,
     kSetHeadPath},
    {"another journal stays",
     kCommitRecord,
     RecordState::Read,
     with_journal(pair_record()),
     {{"maptemp.wl1", kNewMap}, {"maphead.wl1", kNewHead}, {".vellori.journal", 78}},
     false,
     PlanKind::Finish,
     {"unlink " + kMapKeep, "unlink " + kHeadKeep, "unlink maptemp.commit"},
     kSetMapPath,
     kSetHeadPath},
    {"leftovers are swept, only regular files named after the set's",
     kCommitRecord,
     RecordState::None,
     {},
     {{"maptemp.wl1", kOldMap},
      {"maptemp.wl1.vlsave-Qq1234", 20},
      {"maptemp.old.vlsave-Qq1234", 21},
      {"maphead.wl1.vlsave-Qq1234.keep", 22},
      {"maptemp.wl1.vlsave-Qq123", 23},
      {"maptemp.wl1.vlsave-Rr1234", 0},
      {"victim.vlsave-Qq1234", 24}},
     true,
     PlanKind::Nothing,
     {"unlink maphead.wl1.vlsave-Qq1234.keep", "unlink maptemp.old.vlsave-Qq1234", "unlink maptemp.wl1.vlsave-Qq1234"},
     kSetMapPath,
     kSetHeadPath},
    {"a record busy with its save",
     kCommitRecord,
     RecordState::Busy,
     pair_record(),
     {{kMapTemp, kNewMap}, {kHeadTemp, kNewHead}},
     true,
     PlanKind::Busy,
     {},
     "maptemp.wl1.vlsave-AAAAAA",
     "maphead.wl1.vlsave-AAAAAA"},
    {"another user's record",
     kCommitRecord,
     RecordState::OtherUser,
     pair_record(),
     {{kMapTemp, kNewMap}},
     true,
     PlanKind::OtherUser,
     {},
     kSetMapPath,
     kSetHeadPath},
};

class Plans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plans, AreTheStepsTheDiskCallsFor) {
    const PlanCase& c = GetParam();
    MadeUpDisk disk;
    disk.files = c.on_disk;
    // Shared by all the cases; seen.length tells how much of it is this case's record, and with no
    // record it is 0, so bytes of the case before are not taken for one.
    static char bytes[kCommitRecordRoom];
    RecordSeen seen;
    seen.name = c.record;
    seen.state = c.state;
    seen.bytes = bytes;
    seen.length = c.state == RecordState::None ? 0 : commit_record_bytes(c.files, bytes);
    auto plan = std::make_unique<RecoveryPlan>();
    plan_recovery(seen, disk, c.sweep, *plan);
    EXPECT_EQ(plan->kind, c.kind);
    std::vector<std::string> steps;
    for (const PlannedAction& action : *plan) {
        // Syncs are passed over, so the table fixes the order of the other steps but not where
        // directories are flushed.
        if (action.op != ActionOp::SyncDirectory) steps.push_back(described(action));
    }
    EXPECT_EQ(steps, c.steps);
    const auto same = [](const char* a, const char* b) {
        return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
    };
    EXPECT_TRUE(same(plan->view[0], c.map_view)) << (plan->view[0] != nullptr ? plan->view[0] : "none");
    EXPECT_TRUE(same(plan->view[1], c.head_view)) << (plan->view[1] != nullptr ? plan->view[1] : "none");
}

INSTANTIATE_TEST_SUITE_P(Cases, Plans, ::testing::ValuesIn(kPlanCases), test::CaseName{});

// Records a plan does not act on: bytes that are no record, and a record naming other files.
TEST(PlansOfOtherRecords, AreRemovalOrNothing) {
    MadeUpDisk disk;
    disk.files = {{"victim", 3}, {"maptemp.wl1", kOldMap}};
    static char bytes[kCommitRecordRoom];
    auto plan = std::make_unique<RecoveryPlan>();

    // State Read says only that the bytes were read; these three make no record, so the plan is to
    // remove the file that holds them.
    RecordSeen junk{RecordState::Read, kCommitRecord, 0, 3, "VLx", 3};
    plan_recovery(junk, disk, false, *plan);
    EXPECT_EQ(plan->kind, PlanKind::Junk);
    ASSERT_EQ(plan->count, 1u);
    EXPECT_EQ(described(plan->actions[0]), "unlink maptemp.commit");

    CommitFiles files = pair_record();
    // All three names change together, so the record still agrees with itself and only its target,
    // a file outside the set, is wrong. That file does exist on the disk.
    std::snprintf(files[0].target, PATH_MAX, "victim");
    std::snprintf(files[0].temp, PATH_MAX, "victim.vlsave-AAAAAA");
    std::snprintf(files[0].keep, PATH_MAX, "victim.vlsave-AAAAAA.keep");
    RecordSeen other{RecordState::Read, kUndoRecord, 0, 0, bytes, commit_record_bytes(files, bytes)};
    // The plan still holds the removal from above, so the count of 0 also shows that plan_recovery
    // starts afresh. Asking for a sweep adds no step either.
    plan_recovery(other, disk, true, *plan);
    EXPECT_EQ(plan->kind, PlanKind::Refused);
    EXPECT_EQ(plan->count, 0u);
}

}  // namespace
}  // namespace vellori
