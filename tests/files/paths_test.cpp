// Paths in fixed buffers and opening regular files: directories, links, temporaries' names, and
// what is refused.
#include "files/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/regular_file.h"
#include "tests/files/scratch.h"

namespace vellori {
namespace {

namespace fs = std::filesystem;

// The length counts the last slash itself: in "a/b/c" it stands at index 3, so the length is 4 and
// the directory "a/b/". Without a slash the length is 0 and directory_of gives "." instead of an
// empty path.
TEST(DirectoryOf, IsThePartUpToTheLastSlash) {
    struct Case {
        std::string path;
        std::size_t length;
        std::string directory;
    };
    const Case cases[] = {
        {"maptemp.wl1", 0, "."},
        {"sets/maptemp.wl1", 5, "sets/"},
        {"/maptemp.wl1", 1, "/"},
        {"a/b/c", 4, "a/b/"},
        {std::string(PATH_MAX, 'x') + "/name", PATH_MAX + 1, "."},  // no room: the current directory
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directory_length(c.path.c_str()), c.length) << c.path;
        char out[PATH_MAX];
        directory_of(c.path.c_str(), out);
        // The trace is cut to 20 characters because the last row's path is longer than PATH_MAX.
        EXPECT_EQ(std::string(out), c.directory) << c.path.substr(0, 20);
    }
}

TEST(TempName, IsTheBaseTheSuffixAndTheTail) {
    struct Case {
        const char* name;
        const char* tail;
        bool is_temp;
    };
    // A match has to use up the whole name: the base, ".vlsave-", six letters or digits, then
    // exactly the tail asked for. So the name ending in .keep matches with the tail ".keep" but
    // not with an empty one.
    const Case cases[] = {
        {"maptemp.wl1.vlsave-a1B2c3", "", true},       {"maptemp.wl1.vlsave-a1B2c3.keep", ".keep", true},
        {"maptemp.wl1.vlsave-a1B2c3.keep", "", false}, {"maptemp.wl1.vlsave-a1B2c", "", false},  // five unique letters
        {"maptemp.wl1.vlsave-a1B2c.", "", false},  // not a letter or digit
        {"maphead.wl1.vlsave-a1B2c3", "", false},  // another base
    };
    for (const Case& c : cases) EXPECT_EQ(is_temp_name(c.name, "maptemp.wl1", c.tail), c.is_temp) << c.name;
}

using ResolveLinks = test::InScratch;

// The chain runs maptemp.wl1 to real/link to deep/map. The last step is read from real/, where
// that link stands, which gives real/deep/map.
TEST_F(ResolveLinks, FollowsAChainFromEachLinksDirectory) {
    fs::create_directories("real/deep");
    std::ofstream("real/deep/map") << "m";
    fs::create_symlink("deep/map", "real/link");  // relative to real/
    fs::create_symlink("real/link", "maptemp.wl1");
    fs::create_symlink("nowhere", "dangling");
    // A link to itself never reaches a file, so resolving it has to give up and return false.
    fs::create_symlink("loop", "loop");

    char out[PATH_MAX];
    ASSERT_TRUE(resolve_links("maptemp.wl1", out));
    EXPECT_STREQ(out, "real/deep/map");
    ASSERT_TRUE(resolve_links("dangling", out)) << "a dangling link names the file to make";
    EXPECT_STREQ(out, "nowhere");
    EXPECT_FALSE(resolve_links("loop", out));
    // A name that is no link comes back unchanged, even though no such file exists.
    ASSERT_TRUE(resolve_links("plain", out));
    EXPECT_STREQ(out, "plain");
    // A link counts as existing by its own name, whether or not its target does.
    EXPECT_TRUE(path_exists("dangling"));
    EXPECT_FALSE(path_exists("nowhere"));
}

using OpenRegular = test::InScratch;

TEST_F(OpenRegular, RefusesAllButRegularFilesAtOnce) {
    std::ofstream("file") << "x";
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    fs::create_directory("dir");
    // Starts as true, so the successful open has to clear it.
    bool not_regular = true;
    std::FILE* file = open_regular_file("file", not_regular);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(not_regular);
    EXPECT_EQ(std::fgetc(file), 'x');
    std::fclose(file);
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so a
    // wrong open would hang the test.
    for (const char* name : {"fifo", "dir"}) {
        EXPECT_EQ(open_regular_fd(name, not_regular), -1) << name;
        EXPECT_TRUE(not_regular) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    // The flag is still true from the directory, so this also shows that a missing file resets it
    // and is told apart by ENOENT.
    EXPECT_EQ(open_regular_file("missing", not_regular), nullptr);
    EXPECT_FALSE(not_regular);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace vellori
