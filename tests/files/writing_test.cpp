// Writing files: into a file of the program's own only (never through a link, never another
// user's), beside a name and renamed into place, and with no more permission than the map files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "files/beside_file.h"
#include "files/own_file.h"
#include "files/set_names.h"
#include "tests/files/scratch.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string, so the
// caller's comparison fails instead of throwing.
std::string text_of(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat looks at the name itself and not at a link's target; the mask drops the file type and
// keeps the permission bits.
mode_t mode_of(const char* path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path, &info), 0) << path;
    return info.st_mode & 07777;
}

// What may stand at a name the program writes into, and what opening it for writing does.
struct OwnCase {
    const char* name;
    std::function<void()> plant;  // puts it at "name" (a file "precious" stands beside it)
    NotOwn why;                   // None: opened
    bool root_only = false;
};

// Every case runs in its own scratch directory, so "name" is free until plant fills it.
class OwnFile : public test::InScratch, public ::testing::WithParamInterface<OwnCase> {};

TEST_P(OwnFile, IsOpenedOnlyWhenItIsOurs) {
    const OwnCase& c = GetParam();
    // Checked before anything is planted, since the chown in that case would fail for an ordinary
    // user.
    if (c.root_only && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    std::ofstream("precious") << "precious bytes";
    ::chmod("precious", 0644);
    c.plant();
    // Starts at something other than None, so a successful open has to set it.
    NotOwn why = NotOwn::SymbolicLink;
    const int fd = open_own_file("name", O_RDWR | O_CREAT, 0600, why);
    EXPECT_EQ(why, c.why);
    if (c.why == NotOwn::None) {
        ASSERT_GE(fd, 0) << std::strerror(errno);
        // Writing through the descriptor shows that it was opened for writing and not merely
        // found.
        EXPECT_EQ(::write(fd, "ours", 4), 4);
        ::close(fd);
    } else {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, EEXIST);
    }
    // Checked in every case, refused or opened: a link followed by mistake would show here as
    // changed bytes or, below, as a changed mode.
    EXPECT_EQ(text_of("precious"), "precious bytes") << "written through a link";
    EXPECT_EQ(mode_of("precious"), 0644u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnFile,
    ::testing::Values(OwnCase{"nothing", [] {}, NotOwn::None},
                      OwnCase{"own file", [] { std::ofstream("name") << "old"; }, NotOwn::None},
                      OwnCase{"hard link", [] { fs::create_hard_link("precious", "name"); }, NotOwn::HardLink},
                      OwnCase{"symbolic link", [] { fs::create_symlink("precious", "name"); }, NotOwn::SymbolicLink},
                      OwnCase{"dangling link", [] { fs::create_symlink("made", "name"); }, NotOwn::SymbolicLink},
                      OwnCase{"fifo", [] { ::mkfifo("name", 0600); }, NotOwn::NotRegular},
                      OwnCase{"directory", [] { fs::create_directory("name"); }, NotOwn::NotRegular},
                      OwnCase{"another user's",
                              [] {
                                  std::ofstream("name") << "theirs";
                                  // Run as root, so the file starts as root's own and only this
                                  // call makes it another user's.
                                  EXPECT_EQ(::chown("name", 65534, 65534), 0);
                              },
                              NotOwn::OtherUser, true}),
    [](const ::testing::TestParamInfo<OwnCase>& param) {
        std::string name = param.param.name;
        // Test names may not hold spaces or apostrophes, so "another user's" becomes
        // another_user_s. The cast is needed because isalnum is undefined for negative char
        // values.
        for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

using OwnFileOpen = test::InScratch;

// The file is never emptied by the open, and one that O_EXCL finds is only refused.
TEST_F(OwnFileOpen, NeverTruncatesAndKeepsExclusiveCreation) {
    std::ofstream("name") << "kept";
    NotOwn why = NotOwn::HardLink;
    // O_TRUNC is asked for on purpose: the old bytes have to survive even then.
    int fd = open_own_file("name", O_RDWR | O_CREAT | O_TRUNC, 0600, why);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(text_of("name"), "kept");
    fd = open_own_file("name", O_RDWR | O_CREAT | O_EXCL, 0600, why);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EEXIST);
    // errno is EEXIST here just as for a refused link, so why is what tells the two apart: None
    // means the file is our own and only O_EXCL stopped the open.
    EXPECT_EQ(why, NotOwn::None);
    EXPECT_FALSE(fs::exists("made"));
    fs::create_symlink("made", "link");
    // With O_CREAT a plain open would follow the dangling link and create "made".
    EXPECT_EQ(open_own_file("link", O_RDWR | O_CREAT, 0600, why), -1);
    EXPECT_FALSE(fs::exists("made")) << "a dangling link made its target";
}

using SetFileMode = test::InScratch;

// The result is the permission bits common to the map files that exist, with owner read and write
// added: 0640 and 0660 give 0640, while 0400 and 0400 give 0600. A missing file takes nothing
// away, so with neither there it stays 0666.
TEST_F(SetFileMode, GivesNoMoreThanBothMapFilesGive) {
    struct Case {
        int map, head;  // -1: not there
        mode_t mode;
    };
    const Case cases[] = {
        {-1, -1, 0666},     {0644, 0644, 0644}, {0600, 0644, 0600},
        {0640, 0660, 0640}, {0400, 0400, 0600},  // the owner may always write what the program makes
        {0666, -1, 0666},   {-1, 0604, 0604},
    };
    for (const Case& c : cases) {
        // Both files go first, so a row with -1 doesn't find the one an earlier row made.
        fs::remove(kSetMapPath);
        fs::remove(kSetHeadPath);
        for (auto [path, mode] : {std::pair{kSetMapPath, c.map}, std::pair{kSetHeadPath, c.head}}) {
            if (mode < 0) continue;
            // The stream creates the file with a mode narrowed by the umask, so the exact mode is
            // set afterwards.
            std::ofstream(path) << "x";
            ::chmod(path, static_cast<mode_t>(mode));
        }
        EXPECT_EQ(set_file_mode(), c.mode) << std::oct << c.map << " " << c.head;
    }
}

using Beside = test::InScratch;

// Whatever has the name is replaced by the new file, never written through; the file a link
// led to keeps its bytes.
TEST_F(Beside, ReplacesTheNameNeverItsLinksTarget) {
    FileCalls calls;
    for (const char* planted : {"symbolic link", "hard link", "dangling link", "file", "nothing"}) {
        // Removes the last round's result before "precious" is rewritten; a link is removed
        // itself, not its target.
        fs::remove("out");
        std::ofstream("precious") << "precious bytes";
        const std::string kind = planted;
        if (kind == "symbolic link") fs::create_symlink("precious", "out");
        if (kind == "hard link") fs::create_hard_link("precious", "out");
        if (kind == "dangling link") fs::create_symlink("made", "out");
        if (kind == "file") std::ofstream("out") << "old";
        BesideFile file(calls);
        ASSERT_TRUE(file.create("out")) << planted;
        EXPECT_EQ(mode_of(file.temp()), 0600u) << "nobody else reads it while it is written";
        // The order matters: mode and bytes are complete before the rename makes the file visible
        // as "out". The chain stops at the first step that fails.
        ASSERT_TRUE(file.set_mode(0640) && file.write("new", 3) && file.finish() && file.put_in_place()) << planted;
        EXPECT_EQ(text_of("out"), "new") << planted;
        EXPECT_FALSE(fs::is_symlink("out")) << planted;
        EXPECT_EQ(mode_of("out"), 0640u) << planted;
        EXPECT_EQ(text_of("precious"), "precious bytes") << planted;
        EXPECT_FALSE(fs::exists("made")) << planted;
    }
    // Counts what all five rounds left, so a forgotten temporary would raise the number.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2) << "only out and precious";
}

TEST_F(Beside, OneNotPutInPlaceLeavesNothing) {
    std::ofstream("out") << "old";
    FileCalls calls;
    {
        // Leaving this block without put_in_place destroys the object, and its temporary has to go
        // with it while "out" keeps the old bytes.
        BesideFile file(calls);
        ASSERT_TRUE(file.create("out"));
        ASSERT_TRUE(file.write("new", 3));
    }
    EXPECT_EQ(text_of("out"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "a temporary was left";
    BesideFile file(calls);
    // Four bytes short of PATH_MAX leave no room for a suffix such as .vlsave-a1B2c3, so create
    // fails and gives the reason in errno.
    EXPECT_FALSE(file.create((std::string(PATH_MAX - 4, 'n')).c_str()));
    EXPECT_EQ(errno, ENAMETOOLONG);
}

}  // namespace
}  // namespace vellori
